// The statistics' windows: the daily and monthly views and the period report.
#include "app/mMain.h"
#include "core/gui/frmMain.h"
#include "platform/gui/SystemPrinter.h"
#include "reports/Statistics.h"
#include "reports/gui/frmPrintP.h"
#include "reports/gui/frmViewMonth.h"
#include "reports/gui/frmViewNum.h"

void mMain::wireReportsWindows()
{
    ReportServices services{m_branch->statistics(), m_prompter, *m_systemPrinter};
    WindowRegistry& windows = m_frmMain->windows();
    windows.add(QStringLiteral("frmViewNum"),
                [services](QWidget* parent) { return new frmViewNum(services, parent); });
    windows.add(QStringLiteral("frmViewMonth"),
                [services](QWidget* parent) { return new frmViewMonth(services, parent); });
    windows.add(QStringLiteral("frmPrintP"),
                [services](QWidget* parent) { return new frmPrintP(services, parent); });
}
