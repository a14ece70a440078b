#include "app/WireLink.h"

#include "app/mMain.h"
#include "core/NumberLedger.h"
#include "core/gui/frmMain.h"
#include "link/ControllerLink.h"
#include "link/gui/frmOptions.h"
#include "platform/Clock.h"
#include "platform/Logging.h"
#include "platform/Prompter.h"
#include "platform/SerialLine.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr auto kWatchInterval = std::chrono::milliseconds(2000);
constexpr auto kPresenceRefresh = std::chrono::milliseconds(250);
} // namespace

LinkWiring::LinkWiring(AppContext& ctx, const CommandLine& options)
    : m_ctx(ctx), m_line(std::make_unique<QtSerialLine>())
{
    m_link = std::make_unique<ControllerLink>(ctx.clock, *m_line, ctx.hall.port, ctx.settings,
                                              options.serialDevice);
    auto& comm = m_link->comm();
    ctx.hooks.openPort = [&comm] { return comm.OpenPort(); };
    ctx.hooks.closePort = [&comm] { comm.ClosePort(); };
    ctx.hooks.initLinkDefaults = [this] { m_link->InitLinkDefaults(); };
    ctx.hooks.startLink = [this] { startLink(); };
    ctx.hooks.stopLink = [this] { stopLink(); };
    ctx.ledger.hooks().readmitSilentUnits = [this] { m_link->poller().readmitSilentUnits(); };
    // A ticket's number is on disk before the first frame of its ticket leaves.
    QObject::connect(&m_link->link(), &Link::batchStarting, &ctx.ledger, &NumberLedger::saveIfChanged);
    // Shutdown closes the port dialog too, which puts back the pair in use before the settings are stored.
    auto previous = ctx.hooks.unloadDialogs;
    ctx.hooks.unloadDialogs = [this, previous] {
        if (previous)
            previous();
        if (m_window)
            m_window->windows().close(QStringLiteral("frmOptions"));
    };
}

LinkWiring::~LinkWiring() = default;

void LinkWiring::startLink()
{
    if (!m_link->Start()) {
        qCWarning(lcLink) << "Start: the port cannot be opened";
        if (m_window)
            m_window->setStatus(frmMain::StatusPart::Link,
                                QObject::tr("Stopped: the controller's port cannot be opened."));
        m_ctx.prompter.message(m_window, Prompter::Kind::Information, QStringLiteral("QuvelCall"),
                               QStringLiteral("ComPort can not open! Please select comport and press Start"));
        return;
    }
    if (m_window) {
        if (auto* b = m_window->button(QStringLiteral("cmdSelectCom")))
            b->setEnabled(false);
        m_window->setStatus(frmMain::StatusPart::Link,
                            QObject::tr("Polling the controller on %1.").arg(m_link->comm().currentDevice()));
    }
}

void LinkWiring::stopLink()
{
    m_link->Stop();
    if (!m_window)
        return;
    m_window->setStatus(frmMain::StatusPart::Link, QObject::tr("Stopped: the controller is not polled."));
    m_window->tmrStart()->setInterval(std::chrono::milliseconds(0));
    m_window->tmrStart()->setEnabled(false);
    if (auto* b = m_window->button(QStringLiteral("cmdSelectCom")))
        b->setEnabled(true);
}

void LinkWiring::showPortState()
{
    if (m_window)
        SetCommStatu(*m_window, m_link->comm(), m_ctx.hall.port);
}

void LinkWiring::wireWindow(frmMain& window)
{
    m_window = &window;
    ControllerLink& link = *m_link;

    link.poller().pollSecondDispenser = [&window] { return !window.chkMain(1)->isHidden(); };
    // The marks go off before each poll and on again with the answer a moment later; the boxes follow
    // the marks a few times a second, so an answering unit's box does not repaint on every pass.
    QObject::connect(&link, &ControllerLink::presenceChanged, &window,
                     [this](quint8 address, bool present) { m_presence[address] = present; });
    auto* presenceView = new ClockTimer(m_ctx.clock, &window);
    presenceView->setInterval(kPresenceRefresh);
    QObject::connect(presenceView, &ClockTimer::timeout, &window, [this, &window] {
        for (int u = 1; u <= frmMain::kTables; ++u)
            window.Check1(u)->setChecked(m_presence[quint8(u)]);
        window.chkMain(0)->setChecked(m_presence[Poller::kDispenser1]);
        window.chkMain(1)->setChecked(m_presence[Poller::kDispenser2]);
    });
    presenceView->setEnabled(true);

    QLineEdit* sendLog = window.textBox(QStringLiteral("Text1"));
    QLineEdit* receiveLog = window.textBox(QStringLiteral("Text3"));
    QObject::connect(&link, &ControllerLink::logsChanged, &window, [&link, sendLog, receiveLog] {
        // The boxes are maintenance controls: kept current only while someone can see them.
        if (sendLog && !sendLog->isHidden())
            sendLog->setText(QString::fromLatin1(link.comm().sendLog()));
        if (receiveLog && !receiveLog->isHidden())
            receiveLog->setText(QString::fromLatin1(link.state().rxLog));
    });

    ClockTimer* tmrACK = window.tmrACK();
    tmrACK->setInterval(kWatchInterval);
    QObject::connect(tmrACK, &ClockTimer::timeout, &window, [this, tmrACK, &window] {
        tmrACK->setEnabled(false);
        m_link->poller().setKeypadCounts(m_ctx.hall.queues.countKeypads());
        window.refreshCounts();
        if (!window.closing())
            tmrACK->setEnabled(true);
    });
    tmrACK->setEnabled(true);

    if (auto* b = window.button(QStringLiteral("cmdAskCPU"))) {
        QObject::connect(b, &QPushButton::clicked, &window, [&link, &window] {
            bool ok = false;
            const QLineEdit* field = window.textBox(QStringLiteral("Text5"));
            const int address = field ? field->text().trimmed().toInt(&ok) : 0;
            if (!ok || address < 0 || address > 255) {
                window.showStatus(QObject::tr("ASK CPU: type a unit address from 0 to 255."));
                return;
            }
            link.AskCPU(quint8(address));
        });
    }
    if (auto* b = window.button(QStringLiteral("cmdPrint1")))
        QObject::connect(b, &QPushButton::clicked, &window, [&link] { link.Emergy(); });
    if (auto* b = window.button(QStringLiteral("cmdSelectCom"))) {
        QObject::connect(b, &QPushButton::clicked, &window, [&link, &window] {
            const QLineEdit* field = window.textBox(QStringLiteral("Text7"));
            link.TestPrinter(field ? field->text().trimmed().toInt() : 0);
        });
    }

    QObject::connect(&link, &ControllerLink::portLost, &window, [this, &window](const QString& reason) {
        showPortState();
        const bool retrying = m_link->recovery().waiting();
        window.setStatus(frmMain::StatusPart::Link,
                         (retrying ? QObject::tr("Line lost: the controller's port is gone (%1). Polling stopped; "
                                                 "it starts again by itself when the device is back (Start "
                                                 "also connects).")
                                   : QObject::tr("Line lost: the controller's port is gone (%1). Polling stopped; "
                                                 "press Start to connect again."))
                             .arg(reason));
        if (auto* b = window.button(QStringLiteral("cmdSelectCom")))
            b->setEnabled(true);
    });
    QObject::connect(&link, &ControllerLink::lineRecovered, &window, [this, &window](const QString& device) {
        showPortState();
        window.setStatus(frmMain::StatusPart::Link,
                         QObject::tr("Polling the controller on %1 (the port came back by itself).").arg(device));
        if (auto* b = window.button(QStringLiteral("cmdSelectCom")))
            b->setEnabled(false);
    });

    window.windows().add(QStringLiteral("frmOptions"), [this](QWidget* parent) -> QWidget* {
        return new frmOptions(
            m_link->comm(), m_ctx.hall.port, m_ctx.prompter, [this] { showPortState(); }, parent);
    });
}
