#pragma once

#include "reports/DailyReport.h"
#include "reports/DailyReportPrinter.h"
#include "reports/ServedHistory.h"

#include <QObject>

#include <functional>

struct HallState;
class Clock;
class SettingsStore;

// The statistics of the installation: the history of the day files, the daily report's print time and
// its printer. Lives as long as the program; the views read and change it.
class Statistics : public QObject
{
    Q_OBJECT
public:
    Statistics(HallState& hall, Clock& clock, const DataDir& dir, SettingsStore& settings,
               QObject* parent = nullptr);

    ServedHistory& history() { return m_history; }
    PrintTimeFile& printTime() { return m_printTime; }
    DailyReportPrinter& reportPrinter() { return m_printer; }
    const HallState& hall() const { return m_hall; }
    Clock& clock() { return m_clock; }

    // Today's counts from the queues in memory.
    ServedHistory::Today today() const;

    // The printer of the daily report: the operator's choice, else the parallel port where the ticket
    // title settings send tickets there, else printer 254.
    ReportOutlet outlet() const;
    void setOutlet(ReportOutlet outlet);
    std::function<bool()> titleUsesLpt;

    // The clock's automatic print; true when the report went out.
    bool printDailyReport();

private:
    HallState& m_hall;
    Clock& m_clock;
    SettingsStore& m_settings;
    ServedHistory m_history;
    PrintTimeFile m_printTime;
    DailyReportPrinter m_printer;
};
