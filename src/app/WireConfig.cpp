// The settings windows of the configuration: groups, secondary lists, floors, working hours, title.
#include "app/mMain.h"
#include "config/Configuration.h"
#include "windows/groups/frmGroups.h"
#include "windows/groups/frmTable.h"
#include "windows/main/frmMain.h"
#include "windows/main/frmStair.h"
#include "windows/printing/frmTitle.h"
#include "windows/schedule/frmTime.h"

namespace {
const char* const kConfigWindows[] = {"frmGroups", "frmTable", "frmStair", "frmTime", "frmTitle"};
} // namespace

void mMain::wireConfigWindows()
{
    WindowRegistry& windows = m_frmMain->windows();
    Configuration& config = m_branch->configuration();
    Prompter& prompter = m_prompter;
    windows.add(QStringLiteral("frmGroups"),
                [&config, &prompter](QWidget* parent) { return new frmGroups(config, prompter, parent); });
    windows.add(QStringLiteral("frmTable"),
                [&config, &prompter](QWidget* parent) { return new frmTable(config, prompter, parent); });
    windows.add(QStringLiteral("frmStair"),
                [&config, &prompter](QWidget* parent) { return new frmStair(config, prompter, parent); });
    windows.add(QStringLiteral("frmTime"),
                [&config, &prompter](QWidget* parent) { return new frmTime(config, prompter, parent); });
    windows.add(QStringLiteral("frmTitle"),
                [&config, &prompter](QWidget* parent) { return new frmTitle(config, prompter, parent); });
    // Each open settings window saves or drops as its own close does, before the branch stores the rest.
    connect(m_branch.get(), &Branch::aboutToUnload, m_frmMain.get(), [w = m_frmMain.get()] {
        for (const char* name : kConfigWindows)
            w->windows().close(QLatin1String(name));
    });
}
