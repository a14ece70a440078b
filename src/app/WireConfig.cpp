#include "app/mMain.h"

#include "config/Configuration.h"
#include "core/NumberLedger.h"
#include "core/gui/frmMain.h"
#include "core/gui/frmStair.h"
#include "groups/gui/frmGroups.h"
#include "groups/gui/frmTable.h"
#include "printing/gui/frmTitle.h"
#include "schedule/gui/frmTime.h"

namespace {
const char* const kConfigWindows[] = {"frmGroups", "frmTable", "frmStair", "frmTime", "frmTitle"};
} // namespace

void mMain::wireConfigHooks()
{
    m_config = std::make_unique<Configuration>(DataDir(m_options.dataDir), m_clock);
    Configuration* config = m_config.get();
    m_ledger->hooks().checkTimePoint = [config](int point, bool done) {
        return config->checkTimePoint(point, done);
    };

    // Shutdown closes every open settings window (each saves or drops as its own close does), then the
    // hidden service groups and secondary lists, which are saved once more.
    auto previous = m_ctx->hooks.unloadDialogs;
    m_ctx->hooks.unloadDialogs = [this, config, previous] {
        if (previous)
            previous();
        if (m_frmMain) {
            for (const char* name : kConfigWindows)
                m_frmMain->windows().close(QLatin1String(name));
        }
        if (!config->shutdown())
            m_configSaveFailed = true;
    };
}

void mMain::wireConfigWindows()
{
    WindowRegistry& windows = m_frmMain->windows();
    Configuration& config = *m_config;
    frmMain* window = m_frmMain.get();
    config.setNotice([window](const QString& message) { window->showStatus(message); });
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
}
