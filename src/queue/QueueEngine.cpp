/*
 * Handles the controller's frames for the hall. Dispenser key presses become tickets, counter
 * polls and requests move numbers through the key and table queues in the shared HallState, and
 * finishes and transfers close or reroute them. Each handler writes commands and pauses to the
 * LinkSink in order, updates displays and boards through Displays, and raises HallEvents to the
 * optional sink. Issuing a ticket writes a slot, makes it durable through the optional
 * NumberLedger and then prints, undoing the slot on a refusal. m_refusing and m_refusingUnsaved
 * persist between presses, so each trouble is warned once.
 */
#include "queue/QueueEngine.h"

#include "boardtext/VniText.h"
#include "config/Configuration.h"
#include "core/HallEvent.h"
#include "core/HallState.h"
#include "core/LinkSink.h"
#include "core/NumberLedger.h"
#include "core/RecordFile.h"
#include "core/Units.h"
#include "groups/Routing.h"
#include "link/Frame.h"
#include "platform/Clock.h"
#include "platform/Logging.h"
#include "printing/Ticket.h"
#include "printing/TicketPrinter.h"
#include "queue/Displays.h"
#include "voice/Announcer.h"

#include <cstring>

using namespace std::chrono_literals;

namespace {
constexpr auto kPrinterGap = 150ms;
// Ten keys: the low mask byte carries keys 1 to 8, and the two low bits of the high byte carry
// keys 9 and 10.
constexpr int kKeys = 10;

bool hasDisplay(int k)
{
    return Units::isCounter(k);
}

// Besides the counters, the units whose request for a number goes on to the call step (their queue
// is empty, so it ends there): the dispensers, the second printer and address 252.
constexpr quint8 kOtherCallingUnit = 252;
bool goesOnToCall(quint8 k)
{
    return hasDisplay(k) || Units::isDispenser(k) || k == Units::kPrinter2 || k == kOtherCallingUnit;
}
} // namespace

QueueEngine::QueueEngine(Services services) : m_s(std::move(services)) {}

void QueueEngine::OnDispenserKeys(const Frame& frame)
{
    const int low = frame.keyMaskLow();
    const int high = frame.keyMaskHigh() & 0x03;
    // With no key pressed, the frame neither marks the day changed nor gets the F3 answer.
    if (low == 0 && high == 0)
        return;
    m_s.hall.dayChanged();
    for (int key = 1; key <= kKeys; ++key) {
        // Example: low 0x05 marks keys 1 and 3, and high 0x02 marks key 10.
        const bool pressed = key <= 8 ? (low >> (key - 1)) & 1 : (high >> (key - 9)) & 1;
        if (!pressed)
            continue;
        if (m_s.hall.locks.keyLocked(key))
            raise(HallEvent::pressRefused(frame.address, key, HallEvent::Refusal::KeyLocked));
        else
            IssueTicket(key, frame.address);
    }
    // The F3 answer goes once per frame, after all pressed keys, whether each press was served or
    // refused.
    m_s.link.SendCommand(frame.address, "F3", "0000");
}

void QueueEngine::IssueTicket(int key, quint8 dispenser)
{
    // Guards the KeyQueue index: a key beyond QueueState::kKeys is dropped without any event.
    if (key < 1 || key > QueueState::kKeys)
        return;
    const TitleSettings& title = m_s.config.title();
    // The backlog check applies only when tickets go through the dispenser printers. A printer of
    // 0 is never refused by printerBacklogFull.
    if (title.chkLPT != 1 && printerBacklogFull(Units::printerOfDispenser(dispenser))) {
        raise(HallEvent::pressRefused(dispenser, key, HallEvent::Refusal::PrinterBacklog));
        return;
    }
    auto& q = m_s.hall.queues;
    QueueRecord& rec = q.KeyQueue[key];
    const int slot = rec.writeSlot();
    // The ticket number is derived from the slot index itself, so the slot and its number move
    // together.
    const QByteArray number = RecordText::fourDigits(slot);
    // What the slot held, so a ticket that does not leave leaves no trace in the queue.
    const QByteArray oldNumber = rec.number(slot);
    const quint8 oldState = rec.State[slot];
    const quint64 oldTicket = rec.Ticket[slot];
    const qint16 oldIssueCounter = q.IssueCounter;
    rec.setNumber(slot, number);
    // IssueCounter rises before any refusal check, which is why its old value was kept for the
    // rollback below.
    q.IssueCounter = qint16(q.IssueCounter + 1);
    m_s.hall.dayChanged();

    if (title.chkLPT != 1 && !m_s.config.IsWorkingTime()) {
        // Outside working hours the customer gets the closed notice and the number stays for the next press.
        m_s.tickets.PrintDirect(m_s.tickets.Print_OutTime(), dispenser, m_s.link);
        qCInfo(lcQueue) << "key" << key << "pressed outside working hours: closed notice";
        raise(HallEvent::pressRefused(dispenser, key, HallEvent::Refusal::OutsideHours));
        return;
    }
    // The number is on disk before its ticket leaves, or the ticket does not leave: a number printed but
    // not saved would be handed out again after a restart. So is the ticket's id, saved with it: an id
    // that no event has carried yet is only a gap when the ticket does not leave.
    const quint64 ticket = q.takeTicketId();
    rec.Ticket[slot] = ticket;
    rec.commit(slot);
    if (!numberIsDurable(key)) {
        // Every field touched above goes back, WritePos included, so the next press reuses this
        // slot. The ticket id already taken is not given back.
        rec.setNumber(slot, oldNumber);
        rec.Ticket[slot] = oldTicket;
        rec.State[slot] = oldState;
        rec.WritePos = qint16(slot);
        q.IssueCounter = oldIssueCounter;
        raise(HallEvent::pressRefused(dispenser, key, HallEvent::Refusal::NotSaved));
        return;
    }

    const TicketTitle lines{title.txtTitle[0], title.txtTitle[1], title.txtTitle[2], title.txtTitle[3]};
    if (title.chkLPT == 1) {
        if (!m_s.tickets.Print_Char(number, lines)) {
            // Not entered: the slot goes back, and the saved number is only a gap in the numbering.
            rec.State[slot] = oldState;
            rec.Ticket[slot] = oldTicket;
            rec.WritePos = qint16(slot);
            qCWarning(lcQueue) << "ticket" << number << "of key" << key
                               << "abandoned: the ticket printer failed";
            if (ticketAbandoned)
                ticketAbandoned(
                    QStringLiteral("Ticket %1 of key %2 was not issued: the ticket printer did not take it.")
                        .arg(QString::fromLatin1(number))
                        .arg(key));
            raise(HallEvent::pressRefused(dispenser, key, HallEvent::Refusal::PrinterFailed));
            return;
        }
        if (m_s.events) {
            raise(HallEvent::ticketIssued(dispenser, key, number, rec.countInState(QueueRecord::Waiting),
                                          ticket));
            // Print_Char has already succeeded here, so ticketPrinted is raised with success fixed
            // at true.
            raise(HallEvent::ticketPrinted(0, number, true, ticket));
        }
    } else {
        // Issued before its frames are handed over, so that its printing (or cutting short) comes after.
        if (m_s.events)
            raise(HallEvent::ticketIssued(dispenser, key, number, rec.countInState(QueueRecord::Waiting),
                                          ticket));
        const int printer = Units::printerOfDispenser(dispenser);
        // The completion callback copies its values instead of capturing this call's locals by
        // reference, unlike the send callback.
        HallEventSink* events = m_s.events;
        m_s.link.SendTracked(
            [&] {
                // chkPrint not ticked: the whole ticket text is built here and sent to the
                // dispenser. Ticked: only number, date and time go to the printer's stored layout.
                if (title.chkPrint != 1)
                    m_s.tickets.PrintDirect(m_s.tickets.Build_Print_Char(number, lines), dispenser, m_s.link);
                else
                    SendTicketToPrinter(dispenser, number);
            },
            [events, printer, number, ticket](int frames, int acked) {
                // A ticket is printed when every one of its frames was acknowledged.
                if (events && printer != 0)
                    events->onHallEvent(
                        HallEvent::ticketPrinted(printer, number, frames > 0 && acked == frames, ticket));
            });
    }
    qCInfo(lcQueue) << "ticket" << number << "issued at key" << key;
}

bool QueueEngine::numberIsDurable(int key)
{
    // With no ledger, durability is not checked and every number counts as saved.
    if (!m_s.ledger)
        return true;
    if (m_s.ledger->makeDurable()) {
        if (m_refusingUnsaved) {
            m_refusingUnsaved = false;
            qCInfo(lcQueue) << "the day file is saved again; tickets are issued again";
        }
        return true;
    }
    // The flag makes one message per episode. The first failure warns and calls ticketAbandoned,
    // later failures stay quiet, and the first success afterwards logs the recovery.
    if (!m_refusingUnsaved) {
        m_refusingUnsaved = true;
        const QString message = QStringLiteral("Tickets are refused: the day file cannot be saved, and a number "
                                               "that is not on disk could be handed out twice. They are issued "
                                               "again by themselves once a save succeeds.");
        qCWarning(lcQueue).noquote() << message << "(key" << key << ")";
        if (ticketAbandoned)
            ticketAbandoned(message);
    }
    return false;
}

bool QueueEngine::printerBacklogFull(quint8 printer)
{
    if (printer == 0)
        return false;
    // A refusal ends only when the queue drains to zero, not when it drops below the limit.
    // Example: at 20 waiting, presses are refused and stay refused at 5 waiting, until 0 is
    // reached; at 19 with no refusal running, they are served.
    const int waiting = m_s.link.batchesWaitingFor(printer);
    // Indexed by the printer's 8-bit address, so the 256 entries cover every printer.
    bool& refusing = m_refusing[printer];
    if (refusing && waiting == 0) {
        refusing = false;
        qCInfo(lcQueue) << "printer" << printer << "has caught up; presses are served again";
    }
    if (waiting < kMaxPrinterBacklog)
        return refusing;
    if (!refusing) {
        refusing = true;
        const QString message = QStringLiteral("Printer %1 has %2 tickets waiting: presses at its dispenser "
                                               "are refused until it catches up.")
                                    .arg(printer)
                                    .arg(waiting);
        qCWarning(lcQueue).noquote() << message;
        raise(HallEvent::printerFault(printer, message));
        if (ticketAbandoned)
            ticketAbandoned(message);
    }
    return true;
}

void QueueEngine::SendTicketToPrinter(quint8 dispenser, const QByteArray& number)
{
    const quint8 printer = Units::printerOfDispenser(dispenser);
    if (printer == 0)
        return;
    // The time is read once, so the date and time frames come from the same instant. Number, date
    // as ddMMyy and time as HHmmss follow each other with a gap between.
    const QDateTime now = m_s.clock.now();
    m_s.link.SendCommand(printer, "F5", number);
    m_s.link.WaitSeconds(kPrinterGap);
    m_s.link.SendCommand(printer, "F0", now.toString(QStringLiteral("ddMMyy")).toLatin1());
    m_s.link.WaitSeconds(kPrinterGap);
    m_s.link.SendCommand(printer, "F1", now.toString(QStringLiteral("HHmmss")).toLatin1());
}

void QueueEngine::raise(const HallEvent& event)
{
    if (m_s.events)
        m_s.events->onHallEvent(event);
}

void QueueEngine::showCounter(quint8 k)
{
    auto& display = m_s.hall.queues.CounterDisplay[k];
    // ShowCounterText sends only on a change, so comparing SentText before and after tells whether
    // a send happened; the event follows only an actual send.
    const QByteArray before = display.SentText;
    Displays::ShowCounterText(m_s.hall.queues, k, m_s.link);
    if (m_s.events && display.SentText != before)
        raise(HallEvent::displayChanged(k, display.SentText));
}

qint16 QueueEngine::keyWork(quint8 k) const
{
    const qint16 primary = Routing::PrimaryKeyHasWaiting(m_s.hall.queues, m_s.config.groups(), k);
    // Primary groups come first; secondary routing is consulted only when the primary count is
    // zero.
    return primary ? primary : Routing::SecondaryKeyHasWaiting(m_s.hall.queues, m_s.config.secondary(), k);
}

void QueueEngine::OnUnitReport(const Frame& frame)
{
    const quint8 k = frame.address;
    auto& q = m_s.hall.queues;
    // Every poll of a counter comes here: only a number actually closed is a change of the day.
    if (Routing::CloseCalledOfTable(q, k) == 0)
        m_s.hall.dayChanged();
    const qint16 work = keyWork(k);
    const qint16 own = Routing::FirstWaitingOfTable(q, k);
    // Every unit but the first dispenser is answered; only the counters have a display to mark.
    if (k != Units::kDispenser1) {
        // Example: a counter with its own waiting number gets E0 and the waiting mark, and with
        // nothing waiting anywhere it gets E1 and the idle mark. Any other unit but the first
        // dispenser gets E1.
        const bool waiting = hasDisplay(k) && (own != 0 || work != 0);
        m_s.link.SendCommand(k, waiting ? "E0" : "E1", "0000");
        if (hasDisplay(k))
            q.CounterDisplay[k].Text = waiting ? waitingMark() : idleMark();
    }
    if (hasDisplay(k))
        showCounter(k);
}

void QueueEngine::OnNextNumber(const Frame& frame)
{
    const quint8 k = frame.address;
    auto& q = m_s.hall.queues;
    raise(HallEvent::counterAsked(k));
    m_s.hall.dayChanged();
    q.callSlot = 1;
    const qint16 work = keyWork(k);
    const qint16 own = Routing::FirstWaitingOfTable(q, k);
    // A counter with nothing to pull gets E1 and stops here; units without a display go on to the
    // pulls.
    if (hasDisplay(k) && work == 0 && own == 0) {
        m_s.link.SendCommand(k, "E1", "0000");
        return;
    }
    // The head of each keypad's queue: the one that is done after the pulls is where the call came from.
    std::array<qint16, QueueState::kKeys + 1> heads{};
    // Heads are recorded only when events are listened to, since they serve only to find the
    // source key of numberCalled.
    if (m_s.events)
        for (int key = 1; key <= QueueState::kKeys; ++key)
            heads[size_t(key)] = Routing::FirstWaitingOfKey(q, quint8(key));
    qint16 moved = 0;
    // Pull order: direct groups when enabled, then primary, then secondary, each only if the one
    // before moved nothing.
    if (m_s.config.groups().directOn())
        moved = Routing::PullForTableDirect(q, m_s.config.groups(), k);
    if (moved == 0)
        moved = Routing::PullForTablePrimary(q, m_s.config.groups(), k);
    if (moved == 0)
        Routing::PullForTableSecondary(q, m_s.config.secondary(), k);

    if (!goesOnToCall(k))
        return;
    q.callSlot = Routing::FirstWaitingOfTable(q, k);
    if (q.callSlot == 0)
        return;
    QueueRecord& rec = q.TableQueue[k];
    const int slot = q.callSlot;
    const QByteArray number = rec.number(slot);
    QByteArray sent = number;
    // Spaces go out as F on the wire. Example: "  12" is sent as "FF12", while the display keeps
    // the spaced text.
    sent.replace(' ', 'F');
    m_s.link.SendCommand(k, "E5", sent);
    q.CounterDisplay[k].Text = number.rightJustified(4, ' ');
    rec.State[slot] = QueueRecord::CalledByHandler;
    rec.setCallTime(slot, m_s.config.NowStamp());
    qCInfo(lcQueue) << "counter" << k << "calls" << number;
    if (m_s.events) {
        int from = 0;
        // The first key whose recorded head is now Done is taken as the source. The result is 0
        // when no head turned Done, as when the number came from the counter's own queue.
        for (int key = 1; key <= QueueState::kKeys && from == 0; ++key) {
            const qint16 head = heads[size_t(key)];
            if (head != 0 && q.KeyQueue[key].State[head] == QueueRecord::Done)
                from = key;
        }
        raise(HallEvent::numberCalled(k, number, from, slot, rec.Ticket[slot]));
    }

    q.nextPressCount = qint16(q.nextPressCount + 1);
    // Example: with the version ticked, the threshold is 1, so every call is shown and announced.
    // Otherwise only every second press gets through, and the count resets after each one that
    // does.
    const int threshold = m_s.announcer().versionTicked() ? 1 : 2;
    // Reached or passed: ticking "Version 2.0" while the count stands between must not silence the hall.
    if (q.nextPressCount < threshold)
        return;
    // Display and boards are refreshed only when the counter's text differs from what it last got,
    // so a repeated number is not pushed onto the boards twice. The announcement still plays.
    if (q.CounterDisplay[k].Text != q.CounterDisplay[k].SentText) {
        showCounter(k);
        Displays::PushBoardLine(q, Displays::MakeBoardLine(number, k));
        Displays::DisplayBoards(q, 3, m_s.vni, m_s.link, m_s.hall.guide);
        raiseBoardLines();
    }
    if (number != "0000")
        announce(k, number);
    q.nextPressCount = 0;
}

void QueueEngine::announce(int k, const QByteArray& number)
{
    m_s.announcer().announce(k, number, m_s.config.floors().floorOf(k));
}

void QueueEngine::OnCallReport(const Frame& frame)
{
    const quint8 k = frame.address;
    const QByteArray number = frame.number();
    // Only the CA subcode is acknowledged with E4 and announced. Any call report whose number is
    // found marks that table slot as called.
    if (frame.subCode() == "CA") {
        m_s.link.SendCommand(k, "E4", "0000");
        if (number != "0000")
            announce(k, number);
    }
    auto& q = m_s.hall.queues;
    const qint16 slot = Routing::FindNumberOfTable(q, k, number);
    if (slot != 0) {
        q.TableQueue[k].State[slot] = QueueRecord::CalledByHandler;
        m_s.hall.dayChanged();
    }
}

void QueueEngine::OnRepeatCall(const Frame& frame)
{
    const quint8 k = frame.address;
    m_s.hall.queues.callSlot = 1;
    const QByteArray number = frame.number();
    // The event carries the ticket id, looked up by number before anything is sent.
    raise(HallEvent::callRepeated(k, number, calledTicket(k, number)));
    m_s.link.SendCommand(k, "F3", number);
    // The counters' presence boxes carry no tag, so every repeat is announced, with one chime more.
    Announcer& a = m_s.announcer();
    const Announcer::Whole repeat(a);
    // One notification per ticked language code plays before the announcement itself.
    for (quint8 code : a.languageCodes())
        a.PlayFormatNewNotify(Announcer::formatT1(k, number), code);
    announce(k, number);
}

void QueueEngine::OnFinish(const Frame& frame)
{
    const quint8 k = frame.address;
    auto& q = m_s.hall.queues;
    const QByteArray number = frame.number();
    const qint16 slot = Routing::FindNumberOfTable(q, k, number);
    // The display goes idle even when the number is not found in the table, and E3 is answered in
    // every case.
    if (hasDisplay(k)) {
        q.CounterDisplay[k].Text = idleMark();
        showCounter(k);
    }
    if (slot != 0) {
        m_s.hall.dayChanged();
        QueueRecord& rec = q.TableQueue[k];
        rec.State[slot] = QueueRecord::Done;
        rec.setServiceSeconds(slot, m_s.config.SecondsSince(rec.callTime(slot)));
        qCInfo(lcQueue) << "counter" << k << "finished" << number << "after" << rec.serviceSeconds(slot)
                        << "s";
        // serviceSeconds is stored as text, so it is trimmed and parsed for the event.
        raise(HallEvent::numberFinished(k, number, rec.serviceSeconds(slot).trimmed().toInt(),
                                        rec.Ticket[slot]));
    }
    m_s.link.SendCommand(k, "E3", "0000");
}

void QueueEngine::OnTransfer(const Frame& frame)
{
    const quint8 k = frame.address;
    auto& q = m_s.hall.queues;
    int target = frame.transferTarget();
    const QByteArray number = frame.number();
    const qint16 slot = Routing::FindNumberOfTable(q, k, number);
    if (slot != 0) {
        m_s.hall.dayChanged();
        QueueRecord& rec = q.TableQueue[k];
        rec.State[slot] = QueueRecord::Done;
        // The same ticket goes on waiting elsewhere: its id goes with it.
        const quint64 ticket = rec.Ticket[slot];
        const GroupConfig& groups = m_s.config.groups();
        // Only a counter can take a transfer by table. Any other target is logged, and the number
        // is entered nowhere while its slot here is already Done.
        auto toTable = [&](int t) {
            if (hasDisplay(t))
                q.TableQueue[t].append(number, ticket);
            else
                qCWarning(lcQueue) << "transfer of" << number << "to" << t
                                   << ": no such counter; entered nowhere";
        };
        if (!groups.directOn()) {
            toTable(target);
        } else {
            // With direct groups on, targets 1 to 7 name boxes in txtTable, and the box's key
            // replaces the target. A box without a key gives 0.
            if (target >= 1 && target <= 7)
                target = int(GroupConfig::keyOfBox(groups.txtTable[target - 1]).value_or(0));
            const qint16 g = groups.SearchGroups(qint16(target));
            if (g == 0) {
                toTable(target);
            } else {
                // A group with a key appends to that key's queue, sorted when sorting is on.
                // Otherwise the group's print key is used, clamped to 0..255.
                const auto key = GroupConfig::keyOfBox(groups.txtKeyMap[g - 1]).value_or(0);
                if (key > 0) {
                    Routing::AppendToKeyQueue(q, quint8(std::min<qint64>(key, 255)), number, ticket);
                    if (groups.sortOn())
                        Routing::SortKeyQueue(q, groups, quint8(std::min<qint64>(key, 255)));
                } else {
                    const auto printKey = GroupConfig::keyOfBox(groups.txtNumInDirect[g - 1]).value_or(0);
                    Routing::AppendToKeyQueue(q, quint8(std::clamp<qint64>(printKey, 0, 255)), number,
                                              ticket);
                }
            }
        }
        // The service time is recorded for the transferred slot as for a finish. The event carries
        // the target after any remapping above.
        rec.setServiceSeconds(slot, m_s.config.SecondsSince(rec.callTime(slot)));
        qCInfo(lcQueue) << "counter" << k << "transferred" << number << "to" << target;
        raise(HallEvent::numberTransferred(k, target, number, ticket));
    }
    m_s.link.SendCommand(k, "E3", "0000");
}

quint64 QueueEngine::calledTicket(quint8 k, const QByteArray& number) const
{
    // A unit that is not a counter, or a number of the wrong length, gives 0 before any table is
    // indexed.
    if (!Units::isCounter(k) || number.size() != QueueRecord::kNumberLen)
        return 0;
    const QueueRecord& rec = m_s.hall.queues.TableQueue[k];
    // The number the counter calls now, before a twin of it that still waits there.
    for (int j = 1; j <= QueueRecord::kSlots; ++j) {
        const quint8 state = rec.State[j];
        if ((state == QueueRecord::Called || state == QueueRecord::CalledByHandler) &&
            std::memcmp(rec.Number[j].data(), number.constData(), QueueRecord::kNumberLen) == 0)
            return rec.Ticket[j];
    }
    const qint16 slot = Routing::FindNumberOfTable(m_s.hall.queues, k, number);
    return slot != 0 ? rec.Ticket[slot] : 0;
}

void QueueEngine::testBoards(qint16& testCount)
{
    testCount = qint16(testCount + 1);
    // Example: testCount 25 shows its number as a call from counter 3, since 25 % 22 is 3.
    const int address = testCount % 22;
    const QByteArray number = RecordText::fourDigits(testCount);
    Displays::PushBoardLine(m_s.hall.queues, Displays::MakeBoardLine(number, address));
    Displays::DisplayBoards(m_s.hall.queues, 3, m_s.vni, m_s.link, m_s.hall.guide);
    raiseBoardLines();
}

void QueueEngine::raiseBoardLines()
{
    // The three board lines, newest first, are joined with '|' into one event text.
    if (m_s.events)
        raise(HallEvent::boardLinesChanged(m_s.hall.queues.boardLines[0] + '|' +
                                           m_s.hall.queues.boardLines[1] + '|' +
                                           m_s.hall.queues.boardLines[2]));
}
