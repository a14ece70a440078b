#include "app/mMain.h"

#include "app/WireLink.h"
#include "app/WirePrint.h"
#include "core/AtomicFile.h"
#include "config/Configuration.h"
#include "core/NumberLedger.h"
#include "core/PasswordGate.h"
#include "core/gui/frmMain.h"
#include "platform/Clock.h"
#include "platform/Logging.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"
#include "platform/gui/SystemPrinter.h"
#include "queue/QueueEngine.h"
#include "reports/Statistics.h"
#include "voice/DemoVoices.h"
#include "voice/VoiceSystem.h"

namespace {
// The files this program writes into the data directory (the day files and the settings files).
const QString kOwnFiles = QStringLiteral("[0-9]{6}num\\.txt|groups\\.txt|Secgroups\\.txt|stair\\.txt|"
                                         "time1?\\.tmr|title\\.txt|sound\\.txt|VNICode\\.mdx");
} // namespace

mMain::mMain(CommandLine options, Clock& clock, SettingsStore& settings, Prompter& prompter)
    : m_options(std::move(options)), m_clock(clock), m_settings(settings), m_prompter(prompter)
{
    m_ledger = std::make_unique<NumberLedger>(m_hall, m_clock, DataDir(m_options.dataDir));
    m_ledger->holdSavesUntilLoaded();
    m_ctx = std::unique_ptr<AppContext>(
        new AppContext{m_clock, m_settings, m_prompter, DataDir(m_options.dataDir), m_hall, *m_ledger, {}});
    wireHooks();
}

mMain::~mMain() = default;

void mMain::wireHooks()
{
    // One call per subsystem, each defined in src/app/Wire<Subsystem>.cpp.
    wireDemo();
    wirePrint();
    wireConfigHooks();
    wireVoiceHooks();
    m_linkWiring = std::make_unique<LinkWiring>(*m_ctx, m_options);
    wireEngineHooks();
    wireReportsHooks();
}

void mMain::wireWindow()
{
    // One call per subsystem, each defined in src/app/Wire<Subsystem>.cpp.
    wirePrintWindow();
    wireConfigWindows();
    wireVoiceWindow();
    m_linkWiring->wireWindow(*m_frmMain);
    wireEngineWindow();
    wireReportsWindow();
}

bool mMain::Main()
{
    m_hall.StartReady = false;
    LoadSettings(m_settings, m_hall.port);
    qCInfo(lcCore) << "data directory" << m_options.dataDir << "port COM" << m_hall.port.portNumber()
                   << "speed" << m_hall.port.baudRate();

    // Opening the port first creates and loads the main window.
    m_frmMain = std::make_unique<frmMain>(*m_ctx);
    wireWindow();
    if (!m_frmMain->Form_Load())
        return false;
    tidyAtStart();
    connect(m_frmMain.get(), &frmMain::unloaded, this, &mMain::finished);
    if (m_ctx->hooks.openPort)
        m_ctx->hooks.openPort();
    if (m_ctx->hooks.initLinkDefaults)
        m_ctx->hooks.initLinkDefaults();
    m_frmMain->show();
    // The start delay runs from the load of the window; then Start is pressed as the operator would.
    connect(m_frmMain.get(), &frmMain::startDelayElapsed, m_frmMain.get(), &frmMain::Command4_Click);
    m_started = true;
    return true;
}

void mMain::tidyAtStart()
{
    const QStringList removed = AtomicFile::removeLeftovers(m_options.dataDir, kOwnFiles);
    if (!removed.isEmpty())
        qCInfo(lcCore) << "removed what interrupted saves left behind:" << removed;
    // A plain-text password left in the store is replaced by its hash now, not at the first prompt.
    m_frmMain->password().isSet();
    m_settings.sync();
    m_config->checkAtStart();
}

int mMain::exitCode() const
{
    return (m_frmMain && m_frmMain->exitSaveFailed()) || m_configSaveFailed ? 1 : 0;
}
