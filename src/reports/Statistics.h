#pragma once

#include "reports/DailyReport.h"
#include "reports/DailyReportPrinter.h"
#include "reports/ServedHistory.h"

#include <QObject>
#include <QTime>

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

    // The folder the statistics windows export into: the one chosen last (a USB stick, say), else the
    // data directory's "exports" folder.
    QString exportFolder() const;
    void setExportFolder(const QString& folder);

    // Whether a time of today falls inside the working hours; unset: never.
    std::function<bool(const QTime&)> isWorkingTime;
    // What the operator should know about a daily report at this time on this printer: tickets held
    // between its tables, or refused while it prints, when it falls inside working hours. Empty when
    // nothing.
    QString printTimeWarning(const QTime& time, ReportOutlet outlet) const;

    // The clock's automatic print; true when the report went out, or is going out.
    bool printDailyReport();

signals:
    // Something the operator should know about the daily report outside its printing: a print time
    // that is no time of day, a report inside working hours.
    void noticed(const QString& text);

private:
    HallState& m_hall;
    Clock& m_clock;
    SettingsStore& m_settings;
    ServedHistory m_history;
    PrintTimeFile m_printTime;
    DailyReportPrinter m_printer;
};
