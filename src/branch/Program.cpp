#include "branch/Program.h"

#include "branch/SettingsWatch.h"
#include "platform/LogPrompter.h"
#include "platform/Logging.h"

#include <utility>

HeadlessProgram::HeadlessProgram(BranchOptions options, Clock& clock, SettingsStore& settings,
                                 VoiceSystem::DeviceFactory makeAudio)
    : m_prompter(std::make_unique<LogPrompter>())
{
    // Nobody is there to press Start: a port that is missing or busy at start is tried until it opens.
    options.retryStart = true;
    options.headless = true;
    m_branch =
        std::make_unique<Branch>(std::move(options), clock, settings, *m_prompter, std::move(makeAudio));
    // Without a window the status line is the log: each part as it changes.
    QObject::connect(m_branch.get(), &Branch::statusChanged, m_branch.get(),
                     [](StatusPart, const QString& text) {
                         if (!text.isEmpty())
                             qCInfo(lcCore).noquote() << "status:" << text;
                     });
}

HeadlessProgram::~HeadlessProgram() = default;

bool HeadlessProgram::Main()
{
    // Watched from before the load reads the files, so a file changed while the branch loads is not
    // missed: what changes before the branch has loaded is taken once it has.
    m_settingsWatch =
        std::make_unique<SettingsWatch>(m_branch->options().dataDir, Branch::settingsFileNames());
    if (!m_settingsWatch->watching())
        qCWarning(lcCore) << "cannot watch" << m_branch->options().dataDir
                          << "for changed settings; systemctl reload (SIGHUP) takes them";
    QObject::connect(m_settingsWatch.get(), &SettingsWatch::changed, m_branch.get(),
                     [this](const QStringList& names) {
                         if (!m_branch->loaded()) {
                             for (const QString& name : names) {
                                 if (!m_changedWhileLoading.contains(name))
                                     m_changedWhileLoading << name;
                             }
                             return;
                         }
                         m_branch->reloadSettings(names);
                     });
    if (!m_branch->Form_Load())
        return false;
    if (!m_changedWhileLoading.isEmpty())
        m_branch->reloadSettings(std::exchange(m_changedWhileLoading, {}));
    return true;
}
