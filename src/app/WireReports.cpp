// Wires the statistics: the three views into the main window's registry, the daily report's print time
// and printing to the clock, and the report's printers.
#include "app/WireLink.h"
#include "app/WirePrint.h"
#include "app/mMain.h"
#include "config/Configuration.h"
#include "core/NumberLedger.h"
#include "core/gui/frmMain.h"
#include "link/ControllerLink.h"
#include "platform/gui/SystemPrinter.h"
#include "reports/Statistics.h"
#include "reports/gui/frmPrintP.h"
#include "reports/gui/frmViewMonth.h"
#include "reports/gui/frmViewNum.h"

void mMain::wireReportsHooks()
{
    m_statistics = std::make_unique<Statistics>(m_hall, m_clock, m_ctx->dataDir, m_settings);
    m_systemPrinter = std::make_unique<QtSystemPrinter>(m_ctx->dataDir);
    Statistics& stats = *m_statistics;
    Configuration* config = m_config.get();
    stats.titleUsesLpt = [config] { return config->title().chkLPT == 1; };
    ControllerLink& link = m_linkWiring->link();
    stats.reportPrinter().setOutlets({&link.sink(),
                                      [&link] { return link.comm().IsRunning && link.comm().isOpen(); },
                                      m_print->lpt.get()});

    auto& hooks = m_ctx->ledger.hooks();
    hooks.reportPrintTime = [&stats] { return stats.printTime().printTime(); };
    hooks.printDailyReport = [&stats] { return stats.printDailyReport(); };
}

void mMain::wireReportsWindow()
{
    frmMain& w = *m_frmMain;
    connect(&m_statistics->reportPrinter(), &DailyReportPrinter::statusChanged, &w, &frmMain::showStatus);
    ReportServices services{*m_statistics, m_prompter, *m_systemPrinter};
    WindowRegistry& windows = w.windows();
    windows.add(QStringLiteral("frmViewNum"),
                [services](QWidget* parent) { return new frmViewNum(services, parent); });
    windows.add(QStringLiteral("frmViewMonth"),
                [services](QWidget* parent) { return new frmViewMonth(services, parent); });
    windows.add(QStringLiteral("frmPrintP"),
                [services](QWidget* parent) { return new frmPrintP(services, parent); });
}
