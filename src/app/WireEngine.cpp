// Wires the queue engine: the link's events to its handlers, the maintenance buttons, the schedule's
// timed sounds to the voice.
#include "app/WireLink.h"
#include "app/WirePrint.h"
#include "app/mMain.h"
#include "config/Configuration.h"
#include "core/NumberLedger.h"
#include "core/gui/frmMain.h"
#include "groups/Routing.h"
#include "link/ControllerLink.h"
#include "platform/Logging.h"
#include "queue/QueueEngine.h"
#include "schedule/WorkingHours.h"
#include "voice/VoiceSystem.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>

void mMain::wireEngineHooks()
{
    ControllerLink& link = m_linkWiring->link();
    m_engine = std::make_unique<QueueEngine>(
        QueueEngine::Services{m_hall, link.sink(), m_clock, *m_config, m_print->tickets, m_print->vni,
                              [this]() -> Announcer& { return voice().announcer(); }});
    link.setHandlers(*m_engine);

    m_config->setSoundPlayer(
        [this](const QString& path) { voice().desk().PlaySound_out(QFile::encodeName(path)); });
}

void mMain::wireEngineWindow()
{
    frmMain& w = *m_frmMain;
    m_engine->ticketAbandoned = [&w](const QString& message) { w.showStatus(message); };
    LinkState& state = m_linkWiring->link().state();

    // "Test": a call of the number in Text5 from the counter in its last two characters, then the number
    // into the keypad queue of the first direct group.
    QObject::connect(w.button(QStringLiteral("Command1")), &QPushButton::clicked, &w, [this, &w, &state] {
        const QByteArray text = w.textBox(QStringLiteral("Text5"))->text().toLatin1().trimmed();
        bool ok = false;
        const int address = text.right(2).toInt(&ok);
        state.rxAddress = quint8(ok ? std::clamp(address, 0, 255) : 0);
        const QByteArray number = text.right(4).rightJustified(4, '0');
        voice().announcer().announce(state.rxAddress, number, QByteArray());
        const GroupConfig& groups = m_config->groups();
        const auto key = GroupConfig::keyOfBox(groups.txtKeyMap[0]).value_or(0);
        if (key >= 1 && key <= 255) {
            Routing::AppendToKeyQueue(m_hall.queues, quint8(key), number);
            if (groups.sortOn())
                Routing::SortKeyQueue(m_hall.queues, groups, quint8(key));
        }
    });
    // "New So IN": one ticket for the key typed in Text7.
    QObject::connect(w.button(QStringLiteral("Command2")), &QPushButton::clicked, &w, [this, &w, &state] {
        bool ok = false;
        const int key = w.textBox(QStringLiteral("Text7"))->text().trimmed().toInt(&ok);
        if (ok)
            m_engine->IssueTicket(key, state.rxAddress);
    });
    QObject::connect(w.button(QStringLiteral("cmdTestQB")), &QPushButton::clicked, &w, [this, &state] {
        m_engine->testBoards(m_hall.testCount);
        state.rxAddress = quint8(m_hall.testCount % 22);
    });
}
