#pragma once

#include "reports/ServedHistory.h"
#include "windows/reports/ReportWindow.h"

#include <array>

class QDateEdit;

// The period report "Enumeration for Day": per counter table, the numbers that entered its queue on the
// chosen day, in its year, from 1 January up to that day, and over a period from one date to another.
class frmPrintP : public ReportWindow
{
    Q_OBJECT
public:
    static constexpr int kRows = 28;

    frmPrintP(ReportServices services, QWidget* parent = nullptr);

    void recount();
    void cmdNext_Click();
    ServedCounter& counter() { return m_counter; }
    int pageBase() const { return m_base; }
    QDate chosenDate() const;
    void setChosenDate(const QDate& date);
    void setPeriod(const QDate& from, const QDate& to);

    // Counts of the day, the year, up to the day and the period, of tables 1..4.
    const std::vector<Reports::TableCounts>& counts() const { return m_counts; }

    ReportTable table() const override;

protected:
    QString exportName() const override;
    QString printedPeriod() const override;

private:
    void onCounted(quint64 id, const std::vector<Reports::TableCounts>& counts);
    void showCounts();
    void dateEdited();
    std::vector<Reports::DateRange> ranges() const;

    ServedCounter m_counter;
    std::array<QLabel*, kRows + 1> m_lblTable{};
    std::array<QLabel*, kRows + 1> m_lblSo{};
    std::array<QLabel*, kRows + 1> m_lblNam{};
    std::array<QLabel*, kRows + 1> m_lblDaySum{};
    std::array<QLabel*, kRows + 1> m_lblRange{};
    QSpinBox* m_UDDay = nullptr;
    QSpinBox* m_UDDate = nullptr;
    QSpinBox* m_UdYear = nullptr;
    QDateEdit* m_dtpFrom = nullptr;
    QDateEdit* m_dtpTo = nullptr;
    QPushButton* m_cmdNext = nullptr;
    int m_base = 1;
    bool m_setting = false;
    std::vector<Reports::DateRange> m_requested;
    std::vector<Reports::DateRange> m_counted;
    std::vector<Reports::TableCounts> m_counts;
};
