#pragma once

#include "core/QueueState.h"
#include "windows/reports/ReportWindow.h"

#include <QDate>

#include <array>

class QComboBox;

// The daily view "Enumeration": every number that entered each counter table today, the daily
// report's print time, and printing the report.
class frmViewNum : public ReportWindow
{
    Q_OBJECT
public:
    static constexpr int kRows = 28;

    frmViewNum(ReportServices services, QWidget* parent = nullptr);

    // Fills the rows of the page from the queues as they are now.
    void fill();
    void cmdNext_Click();
    // Prints the report on the chosen printer, from the queues as they are now.
    void cmdPrint_Click();
    void cmdOK_Click();
    void LoadPrintTime();
    bool SavePrintTime();
    int pageBase() const { return m_base; }

    ReportTable table() const override;

protected:
    void showEvent(QShowEvent* event) override;
    QString exportName() const override;

private:
    // The warning of a report inside working hours for what the box and the printer now say; empty
    // when there is none.
    QString printTimeWarning() const;
    void showPrintTimeWarning();

    std::array<QLabel*, kRows + 1> m_lblTable{};
    std::array<QComboBox*, kRows + 1> m_cboNum{};
    std::array<QLabel*, kRows + 1> m_lblSo{};
    // The entries the visible rows list, and the day they were taken: what the exports write.
    std::array<QList<QByteArray>, QueueState::kTables + 1> m_shown{};
    QDate m_shownDay;
    QPushButton* m_cmdNext = nullptr;
    QLineEdit* m_txtPrint = nullptr;
    QComboBox* m_cboPrinter = nullptr;
    int m_base = 1;
};
