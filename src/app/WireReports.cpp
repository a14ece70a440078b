// The statistics' windows: the daily and monthly views and the period report.
#include "app/mMain.h"
#include "platform/gui/SystemPrinter.h"
#include "reports/Statistics.h"
#include "windows/main/frmMain.h"
#include "windows/reports/frmPrintP.h"
#include "windows/reports/frmViewMonth.h"
#include "windows/reports/frmViewNum.h"

void mMain::wireReportsWindows()
{
    // The services are copied into each factory, so every report window holds its own copy. This
    // dereferences m_systemPrinter, which Main makes before this call.
    ReportServices services{m_branch->statistics(), m_prompter, *m_systemPrinter};
    WindowRegistry& windows = m_frmMain->windows();
    windows.add(QStringLiteral("frmViewNum"),
                [services](QWidget* parent) { return new frmViewNum(services, parent); });
    windows.add(QStringLiteral("frmViewMonth"),
                [services](QWidget* parent) { return new frmViewMonth(services, parent); });
    // The period report gets the same statistics, prompter and printer as the two views.
    windows.add(QStringLiteral("frmPrintP"),
                [services](QWidget* parent) { return new frmPrintP(services, parent); });
}
