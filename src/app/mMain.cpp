#include "app/mMain.h"
#include "windows/web/frmWebToken.h"

#include "config/Configuration.h"
#include "platform/Logging.h"
#include "platform/Prompter.h"
#include "platform/gui/SystemPrinter.h"
#include "platform/media/SinkAudioDevice.h"
#include "windows/hall/HallView.h"
#include "windows/main/frmMain.h"

#include <QApplication>
#include <QMessageBox>

#include <algorithm>

mMain::mMain(CommandLine options, Clock& clock, SettingsStore& settings, Prompter& prompter)
    : m_prompter(prompter), m_branch(std::make_unique<Branch>(std::move(options), clock, settings, prompter,
                                                              SinkAudioDevice::threadedFactory(clock)))
{
    connect(m_branch.get(), &Branch::unloaded, this, &mMain::finished);
}

mMain::~mMain()
{
    // The windows go before the branch they show.
    m_frmMain.reset();
}

bool mMain::Main()
{
    m_systemPrinter = std::make_unique<QtSystemPrinter>(m_branch->context().dataDir);
    m_frmMain = std::make_unique<frmMain>(m_branch->context(), m_branch.get());
    wireConfigWindows();
    wirePrintWindows();
    wireVoiceWindows();
    wireLinkWindows();
    wireEngineButtons();
    wireReportsWindows();
    wireHallView();
    wireJournalWindows();
    registerWebWindows(m_frmMain->windows(), m_branch->options().dataDir);
    m_frmMain->prepare();
    if (!m_branch->Form_Load()) {
        // The message that says why stays up until the operator closes it; then the program ends.
        QApplication::setQuitOnLastWindowClosed(true);
        return false;
    }
    m_frmMain->show();
    m_started = true;
    return true;
}

void mMain::requestStop()
{
    qCInfo(lcCore) << "stop signal: closing the main window";
    if (m_frmMain)
        m_frmMain->close();
    else
        m_branch->Form_Unload();
}

bool mMain::waitsForOperator() const
{
    const auto windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* w) {
        return w->isVisible() && qobject_cast<const QMessageBox*>(w);
    });
}

void mMain::wireHallView()
{
    // The hall as a picture (View > The Hall): reads the branch's state, its events and the link's reports
    // of what it sent.
    Branch& b = *m_branch;
    registerHallView(m_frmMain->windows(),
                     HallViewSources{&b.context().clock, &b.events(), &b.link(), &b.hall(), &b.vni(),
                                     [&b] { return b.configuration().title(); }, b.options().hallControls,
                                     &b.waitEstimate(), b.context().clock.now()});
}
