/*
 * Ties the hall's queues, the clock and the settings store to the daily report. It derives today's
 * counts, and it picks and stores the report printer and the export folder under the "Reports"
 * settings section. It also warns when the automatic print falls inside working hours. The two
 * std::function hooks, titleUsesLpt and isWorkingTime, are set from outside; while they are unset,
 * the outlet falls back to printer 254 and no warning is given. Notices from the print-time file
 * and the working-hours warning both leave through the noticed signal. printDailyReport logs and
 * emits that warning before it hands the chosen outlet to the report printer.
 */
#include "reports/Statistics.h"

#include "core/HallState.h"
#include "platform/Clock.h"
#include "platform/Logging.h"
#include "platform/SettingsStore.h"

namespace {
const QString kSection = QStringLiteral("Reports");
const QString kPrinterKey = QStringLiteral("DailyPrinter");
const QString kExportKey = QStringLiteral("ExportFolder");
} // namespace

Statistics::Statistics(HallState& hall, Clock& clock, const DataDir& dir, SettingsStore& settings,
                       QObject* parent)
    : QObject(parent), m_hall(hall), m_clock(clock), m_settings(settings), m_history(dir), m_printTime(dir),
      m_printer(hall.queues)
{
    m_printTime.setNotice([this](const QString& text) { emit noticed(text); });
}

ServedHistory::Today Statistics::today() const
{
    return {m_clock.now().date(), Reports::countQueues(m_hall.queues)};
}

ReportOutlet Statistics::outlet() const
{
    // An absent key reads as an empty string, which matches none of the three stored values and so
    // falls through to the default below.
    const QString chosen = m_settings.value(kSection, kPrinterKey, QString());
    if (chosen == QLatin1String("254"))
        return ReportOutlet::Printer254;
    if (chosen == QLatin1String("253"))
        return ReportOutlet::Printer253;
    if (chosen == QLatin1String("LPT"))
        return ReportOutlet::Parallel;
    // The hook is tested before it is called, so an unset titleUsesLpt gives Printer254 rather
    // than a call on an empty function.
    return titleUsesLpt && titleUsesLpt() ? ReportOutlet::Parallel : ReportOutlet::Printer254;
}

void Statistics::setOutlet(ReportOutlet outlet)
{
    // Anything other than the two numbered printers is stored as "LPT", the same three strings
    // outlet() reads back, so a stored choice survives the round trip.
    const char* value = outlet == ReportOutlet::Printer254   ? "254"
                        : outlet == ReportOutlet::Printer253 ? "253"
                                                             : "LPT";
    m_settings.setValue(kSection, kPrinterKey, QLatin1String(value));
}

QString Statistics::exportFolder() const
{
    const QString chosen = m_settings.value(kSection, kExportKey, QString());
    // An empty stored folder, including one never set, means the data directory's "exports"
    // subfolder, so setting an empty string restores that default.
    return chosen.isEmpty() ? m_history.dir().filePath(QStringLiteral("exports")) : chosen;
}

void Statistics::setExportFolder(const QString& folder)
{
    m_settings.setValue(kSection, kExportKey, folder);
}

QString Statistics::printTimeWarning(const QTime& time, ReportOutlet outlet) const
{
    // 00:00 counts as no print time at all and never warns, and an invalid time or an unset
    // isWorkingTime stays silent as well.
    if (!time.isValid() || (time.hour() == 0 && time.minute() == 0) || !isWorkingTime || !isWorkingTime(time))
        return {};
    const QString at = time.toString(QStringLiteral("HH:mm"));
    if (outlet != ReportOutlet::Parallel)
        return tr("The daily report at %1 falls inside working hours: while it prints on %2, that "
                  "dispenser's tickets wait between the tables' printouts.")
            .arg(at, DailyReportPrinter::describe(outlet));
    // On the parallel port the warning depends on the ticket title using that port too; otherwise
    // a parallel report inside working hours gives no warning.
    if (titleUsesLpt && titleUsesLpt())
        return tr("The daily report at %1 falls inside working hours: while it prints on %2, the tickets "
                  "printed there are refused.")
            .arg(at, DailyReportPrinter::describe(outlet));
    return {};
}

bool Statistics::printDailyReport()
{
    qCInfo(lcReports) << "daily report time";
    const ReportOutlet where = outlet();
    // The warning is judged at the moment of printing, with the same outlet that is then passed to
    // the printer.
    if (const QString warning = printTimeWarning(m_clock.now().time(), where); !warning.isEmpty()) {
        qCWarning(lcReports).noquote() << warning;
        emit noticed(warning);
    }
    return m_printer.PrintNumber(where);
}
