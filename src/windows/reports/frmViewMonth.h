#pragma once

#include "reports/ServedHistory.h"
#include "windows/reports/ReportWindow.h"

#include <array>

// The monthly view "Enumeration for Month": per counter table, the numbers that entered its queue in
// the chosen month and in the whole of the chosen year.
class frmViewMonth : public ReportWindow
{
    Q_OBJECT
public:
    static constexpr int kRows = 49;

    frmViewMonth(ReportServices services, QWidget* parent = nullptr);

    // Counts the month and the year shown, off the window's thread.
    void recount();
    ServedCounter& counter() { return m_counter; }
    int month() const;
    int year() const;
    void setMonthYear(int month, int year);
    const Reports::TableCounts& monthCounts() const { return m_month; }
    const Reports::TableCounts& yearCounts() const { return m_year; }

    ReportTable table() const override;

protected:
    QString exportName() const override;
    QString printedPeriod() const override;

private:
    void onCounted(quint64 id, const std::vector<Reports::TableCounts>& counts);

    ServedCounter m_counter;
    std::array<QLabel*, kRows + 1> m_lblTable{};
    std::array<QLabel*, kRows + 1> m_lblSo{};
    std::array<QLabel*, kRows + 1> m_lblNam{};
    QSpinBox* m_UDDate = nullptr;
    QSpinBox* m_UdYear = nullptr;
    Reports::TableCounts m_month{};
    Reports::TableCounts m_year{};
    int m_countedMonth = 0;
    int m_countedYear = 0;
    int m_requestedMonth = 0;
    int m_requestedYear = 0;
};
