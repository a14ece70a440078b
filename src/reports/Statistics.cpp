#include "reports/Statistics.h"

#include "core/HallState.h"
#include "platform/Clock.h"
#include "platform/Logging.h"
#include "platform/SettingsStore.h"

namespace {
const QString kSection = QStringLiteral("Reports");
const QString kPrinterKey = QStringLiteral("DailyPrinter");
} // namespace

Statistics::Statistics(HallState& hall, Clock& clock, const DataDir& dir, SettingsStore& settings,
                       QObject* parent)
    : QObject(parent), m_hall(hall), m_clock(clock), m_settings(settings), m_history(dir), m_printTime(dir),
      m_printer(hall.queues)
{
}

ServedHistory::Today Statistics::today() const
{
    return {m_clock.now().date(), Reports::countQueues(m_hall.queues)};
}

ReportOutlet Statistics::outlet() const
{
    const QString chosen = m_settings.value(kSection, kPrinterKey, QString());
    if (chosen == QLatin1String("254"))
        return ReportOutlet::Printer254;
    if (chosen == QLatin1String("253"))
        return ReportOutlet::Printer253;
    if (chosen == QLatin1String("LPT"))
        return ReportOutlet::Parallel;
    return titleUsesLpt && titleUsesLpt() ? ReportOutlet::Parallel : ReportOutlet::Printer254;
}

void Statistics::setOutlet(ReportOutlet outlet)
{
    const char* value = outlet == ReportOutlet::Printer254   ? "254"
                        : outlet == ReportOutlet::Printer253 ? "253"
                                                             : "LPT";
    m_settings.setValue(kSection, kPrinterKey, QLatin1String(value));
}

bool Statistics::printDailyReport()
{
    qCInfo(lcReports) << "daily report time";
    return m_printer.PrintNumber(outlet());
}
