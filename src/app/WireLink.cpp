// The controller link in the main window: presence marks, the maintenance boxes and buttons, the port's
// state in the title, and the port dialog.
#include "app/mMain.h"
#include "link/ControllerLink.h"
#include "platform/Clock.h"
#include "platform/Logging.h"
#include "windows/link/frmOptions.h"
#include "windows/main/frmMain.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr auto kPresenceRefresh = std::chrono::milliseconds(250);
} // namespace

void mMain::wireLinkWindows()
{
    frmMain& window = *m_frmMain;
    Branch& branch = *m_branch;
    ControllerLink& link = branch.link();
    HallState& hall = branch.hall();

    // The marks go off before each poll and on again with the answer a moment later. The boxes follow
    // them when a pass ends, when every mark of the pass is settled, so an answering unit's box does not
    // blink; a mark that changes with no pass under way shows within a quarter second. While the hall
    // is polled the pass's end always comes first, so the boxes cost the idle hall no wake-up of their own.
    auto* presenceView = new ClockTimer(branch.context().clock, &window);
    presenceView->setInterval(kPresenceRefresh);
    presenceView->setSingleShot(true);
    auto showPresence = [&window, &branch, presenceView] {
        presenceView->stop();
        for (int u = 1; u <= frmMain::kTables; ++u)
            window.Check1(u)->setChecked(branch.present(quint8(u)));
        window.chkMain(0)->setChecked(branch.present(Poller::kDispenser1));
        window.chkMain(1)->setChecked(branch.present(Poller::kDispenser2));
    };
    connect(presenceView, &ClockTimer::timeout, &window, showPresence);
    connect(&link.link(), &Link::passEnded, &window, showPresence);
    connect(&link, &ControllerLink::presenceChanged, presenceView, [presenceView] {
        if (!presenceView->isEnabled())
            presenceView->start();
    });
    connect(&branch, &Branch::aboutToUnload, presenceView, [presenceView, &link, &window] {
        presenceView->stop();
        presenceView->disconnect();
        QObject::disconnect(&link.link(), &Link::passEnded, &window, nullptr);
    });

    QLineEdit* sendLog = window.textBox(QStringLiteral("Text1"));
    QLineEdit* receiveLog = window.textBox(QStringLiteral("Text3"));
    // The boxes are maintenance controls: kept current only while someone can see them. Each follows its
    // own log, which changes with every frame.
    if (sendLog)
        connect(&link.comm(), &mComm::sendLogChanged, &window, [&link, sendLog] {
            if (!sendLog->isHidden())
                sendLog->setText(QString::fromLatin1(link.comm().sendLog()));
        });
    if (receiveLog)
        connect(&link.link(), &Link::receiveLogChanged, &window, [&link, receiveLog] {
            if (!receiveLog->isHidden())
                receiveLog->setText(QString::fromLatin1(link.receiveLog()));
        });

    if (auto* b = window.button(QStringLiteral("cmdAskCPU"))) {
        connect(b, &QPushButton::clicked, &window, [&branch, &window] {
            bool ok = false;
            const QLineEdit* field = window.textBox(QStringLiteral("Text5"));
            const int address = field ? field->text().trimmed().toInt(&ok) : 0;
            branch.askUnit(ok ? address : -1);
        });
    }
    if (auto* b = window.button(QStringLiteral("cmdPrint1")))
        connect(b, &QPushButton::clicked, &branch, &Branch::emergency);
    QPushButton* testPrinter = window.button(QStringLiteral("cmdSelectCom"));
    if (testPrinter) {
        connect(testPrinter, &QPushButton::clicked, &window, [&branch, &window] {
            const QLineEdit* field = window.textBox(QStringLiteral("Text7"));
            branch.testPrinter(field ? field->text().trimmed().toInt() : 0);
        });
    }

    // "Test Printer" works while the controller is not polled; the title says whether the port is open.
    auto showPortState = [&window, &link, &hall] { SetCommStatu(window, link.comm(), hall.port); };
    connect(&branch, &Branch::linkRunningChanged, &window, [testPrinter](bool running) {
        if (testPrinter)
            testPrinter->setEnabled(!running);
    });
    connect(&link, &ControllerLink::portLost, &window, showPortState);
    connect(&link, &ControllerLink::lineRecovered, &window, showPortState);

    window.windows().add(QStringLiteral("frmOptions"),
                         [this, &link, &hall, showPortState](QWidget* parent) -> QWidget* {
                             return new frmOptions(link.comm(), hall.port, m_prompter, showPortState, parent);
                         });
    // Shutdown closes the port dialog too, which puts back the pair in use before the settings are stored.
    connect(&branch, &Branch::aboutToUnload, &window,
            [&window] { window.windows().close(QStringLiteral("frmOptions")); });
}
