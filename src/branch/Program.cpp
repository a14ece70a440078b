#include "branch/Program.h"

#include "branch/SettingsWatch.h"

#include "platform/LogPrompter.h"
#include "platform/Logging.h"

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
    if (!m_branch->Form_Load())
        return false;
    m_settingsWatch =
        std::make_unique<SettingsWatch>(m_branch->options().dataDir, Branch::settingsFileNames());
    if (!m_settingsWatch->watching())
        qCWarning(lcCore) << "cannot watch" << m_branch->options().dataDir
                          << "for changed settings; systemctl reload (SIGHUP) takes them";
    QObject::connect(m_settingsWatch.get(), &SettingsWatch::changed, m_branch.get(),
                     [this](const QStringList& names) { m_branch->reloadSettings(names); });
    return true;
}
