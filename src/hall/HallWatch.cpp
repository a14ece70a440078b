/*
 * Keeps a watcher's picture of the hall: counters, dispensers, printers, boards and the line. It
 * is fed from three places: hall events through a subscription, send reports from the link, and a
 * periodic tick that re-reads the program's queues. start() needs a link, a clock and an event
 * source. It resets every view, seeds it from the queues, then reads state. Changes collect
 * through noteChange and flush turns them into a single changed signal after re-reading state.
 * Printer frames are pieced together into slips kept newest first. stop() undoes the subscriptions
 * and the destructor calls it.
 */
#include "hall/HallWatch.h"

#include "boardtext/VniCodec.h"
#include "boardtext/VniText.h"
#include "core/HallEvents.h"
#include "core/HallState.h"
#include "core/Units.h"
#include "link/ControllerLink.h"
#include "link/SendReport.h"
#include "platform/Clock.h"
#include "printing/Ticket.h"
#include "queue/Displays.h"
#include "queue/QueueEngine.h"

#include <QRegularExpression>

#include <utility>

namespace {
constexpr char ESC = 0x1B;
constexpr char GS = 0x1D;
// How many earlier texts a board remembers, newest first.
constexpr int kBoardHistory = 3;

// Index 0 and 1 of the dispenser and printer views; each printer's address is derived from its
// dispenser's.
const quint8 kDispenserAddress[2] = {Poller::kDispenser1, Poller::kDispenser2};

// Drops the first and last byte, the box sides, then trims, e.g. "| abc |" gives "abc". readTicket
// only passes lines of at least two bytes.
QByteArray boxedText(const QByteArray& line)
{
    return line.mid(1, line.size() - 2).trimmed();
}

// Lines starting with either of the two byte values or with "|==" count as box borders, and
// readTicket drops them.
bool isBorder(const QByteArray& line)
{
    if (line.isEmpty())
        return false;
    const auto c = quint8(line.front());
    return c == 0xD6 || c == 0xD3 || line.startsWith("|==");
}

// A code at or above kFirstCode is used through the table only when it decodes to one printable
// character. Otherwise printable ASCII is shown as itself and anything else as "?".
QString glyphOf(quint8 code, const VniTable& table)
{
    if (code >= VniTable::kFirstCode) {
        const QString s = VniCodec::decode(table.entry(code));
        if (s.size() == 1 && s.at(0).isPrint())
            return s;
    }
    if (code >= 0x20 && code < 0x7F)
        return QString(QChar(code));
    return QStringLiteral("?");
}
} // namespace

// The joined glyphs are what showBoard compares and stores in the history.
QString HallWatch::BoardView::text() const
{
    QString s;
    for (const BoardCell& c : cells)
        s += c.glyph;
    return s;
}

// Counters need no address because their address is their index plus one. Dispensers and printers
// get theirs here so that unitAt and the printer lookup can find them.
HallWatch::HallWatch(HallViewSources sources, QObject* parent)
    : QObject(parent), m_sources(std::move(sources))
{
    for (int i = 0; i < 2; ++i) {
        m_dispensers[size_t(i)].address = kDispenserAddress[i];
        m_printers[size_t(i)].address = Units::printerOfDispenser(kDispenserAddress[i]);
    }
}

HallWatch::~HallWatch()
{
    stop();
}

QDateTime HallWatch::now() const
{
    return m_sources.clock ? m_sources.clock->now() : QDateTime::currentDateTime();
}

void HallWatch::start()
{
    // Does nothing when already watching or when the link, clock or event source is missing. The
    // hall and the character table are optional.
    if (watching() || !m_sources.link || !m_sources.clock || !m_sources.events)
        return;
    m_watching = true;
    m_sources.events->subscribe(*this);
    // The connection is kept so stop() can undo it. The timer's connection goes away when the
    // timer is destroyed.
    m_connections << connect(&m_sources.link->link(), &Link::sendReported, this, &HallWatch::onSendReport);
    m_tick = std::make_unique<ClockTimer>(*m_sources.clock);
    m_tick->setInterval(kTick);
    m_tick->setCoarse(true);
    connect(m_tick.get(), &ClockTimer::timeout, this, &HallWatch::tick);
    m_tick->start();
    // Reset comes first, so the known flags are cleared and readState can refill the displays and
    // boards from the queues.
    takeProgramState();
    readState();
    emit changed();
}

// Whatever was seen before the view closed may be stale now: the program's own state says what the
// displays and boards were last sent and what each counter serves. Whether units answer is seen anew.
void HallWatch::takeProgramState()
{
    for (auto& c : m_counters) {
        c.displayKnown = false;
        c.serving.clear();
        c.servingSince = QDateTime();
        c.servingBeforeRestart = false;
        c.unit = UnitWatch();
    }
    for (auto& d : m_dispensers)
        d.unit = UnitWatch();
    for (auto& p : m_printers) {
        p.unit = UnitWatch();
        p.printing = false;
        p.pieces = 0;
        p.pending.clear();
        p.jobNumber.clear();
    }
    for (auto& b : m_boards)
        b = BoardView();
    if (!m_sources.hall)
        return;
    const QueueState& q = m_sources.hall->queues;
    for (int k = 1; k <= kCounters; ++k) {
        CounterView& c = m_counters[size_t(k - 1)];
        const QueueRecord& table = q.TableQueue[size_t(k)];
        // The number called last and not finished or sent on: the newest called slot.
        for (int n = 0, slot = table.WritePos - 1; n < QueueRecord::kSlots; ++n, --slot) {
            if (slot < 1)
                slot = QueueRecord::kSlots;
            const quint8 state = table.State[size_t(slot)];
            if (state != QueueRecord::Called && state != QueueRecord::CalledByHandler)
                continue;
            c.serving = table.number(slot);
            c.servingSince = callTimeOf(table.callTime(slot));
            // True only when both times are valid and the call came before the program started.
            c.servingBeforeRestart =
                m_sources.started.isValid() && c.servingSince.isValid() && c.servingSince < m_sources.started;
            break;
        }
    }
}

// A call time as stamped ("HH:mm:ss    dd/MM/yy"); invalid when it is not one.
QDateTime HallWatch::callTimeOf(const QByteArray& stamp)
{
    // The stamp holds the time in its first 8 bytes and the date at offset 12. Qt reads a
    // two-digit year into 1900..1999, so 100 years are added: "05" becomes 1905, then 2005.
    const QTime time = QTime::fromString(QString::fromLatin1(stamp.left(8)), QStringLiteral("HH:mm:ss"));
    QDate date = QDate::fromString(QString::fromLatin1(stamp.mid(12, 8)), QStringLiteral("dd/MM/yy"));
    if (!time.isValid() || !date.isValid())
        return QDateTime();
    if (date.year() < 2000)
        date = date.addYears(100);
    return QDateTime(date, time);
}

void HallWatch::stop()
{
    if (m_watching && m_sources.events)
        m_sources.events->unsubscribe(*this);
    m_watching = false;
    // as_const keeps the list from detaching while it is iterated.
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_tick.reset();
}

// What the program's own state says at once, without waiting for the line: the counts, the displays'
// last texts, the boards' lines and what the counters serve.
void HallWatch::readState()
{
    if (m_sources.link) {
        mComm& comm = m_sources.link->comm();
        m_link.device = comm.currentDevice();
        m_link.speed = comm.lineSpeed();
        m_link.open = comm.isOpen();
        // Polling counts only while the line is also open.
        m_link.polling = comm.IsRunning() && comm.isOpen();
    }
    if (!m_sources.hall)
        return;
    const QueueState& q = m_sources.hall->queues;
    for (int k = 1; k <= kCounters; ++k) {
        CounterView& c = m_counters[size_t(k - 1)];
        c.waiting = q.TableQueue[size_t(k)].countInState(QueueRecord::Waiting);
        // A display is read from the queue only while nothing has been seen since the reset. From
        // then on, send reports set it.
        if (!c.displayKnown && !q.CounterDisplay[size_t(k)].SentText.isEmpty()) {
            c.display = q.CounterDisplay[size_t(k)].SentText;
            c.displayKnown = true;
        }
    }
    // Both dispensers get the same counts from the shared key queues, indexed 1..kKeys.
    for (DispenserView& d : m_dispensers)
        for (int key = 1; key <= QueueState::kKeys; ++key)
            d.waiting[size_t(key)] = q.KeyQueue[size_t(key)].countInState(QueueRecord::Waiting);
    if (m_sources.vni) {
        for (int n = kFirstBoard; n <= kLastBoard; ++n) {
            BoardView& b = m_boards[size_t(n - kFirstBoard)];
            const QByteArray& line = q.boardLines[size_t(n - kFirstBoard)];
            const GuideRoute& guide = m_sources.hall->guide;
            // Board 4 may be the guide board with a running message standing instead of the oldest call.
            const bool message = n == 4 && guide.address == Units::kBoard4Address && guide.showingMessage &&
                                 !guide.messageText.isEmpty();
            // A board already known keeps what send reports gave it. An empty line with no message
            // leaves the board unknown.
            if (b.known || (line.isEmpty() && !message))
                continue;
            // The running message wins over the line. Board 4's line goes through BoardFourText
            // and the other boards show their line as stored.
            const QByteArray text = message  ? guide.messageText
                                    : n == 4 ? Displays::BoardFourText(line, *m_sources.vni)
                                             : line;
            b = readBoard(n, text, *m_sources.vni);
        }
    }
    if (m_sources.link) {
        for (int k = 1; k <= kCounters; ++k) {
            UnitWatch& u = m_counters[size_t(k - 1)].unit;
            // This only raises a counter to LeftOut; only unitAnswered sets it back to Answers.
            if (m_sources.link->unitLeftOut(quint8(k)))
                u.answer = Answer::LeftOut;
        }
    }
}

void HallWatch::tick()
{
    // Snapshots the line state, the counters' waiting counts and dispenser 0's key counts, then
    // compares them after readState. Dispenser 0 stands for both because readState fills them
    // alike.
    const LinkView before = m_link;
    std::array<int, kCounters> counts{};
    for (int k = 0; k < kCounters; ++k)
        counts[size_t(k)] = m_counters[size_t(k)].waiting;
    const auto keys = m_dispensers[0].waiting;
    readState();
    bool same = before.open == m_link.open && before.polling == m_link.polling &&
                before.device == m_link.device && before.speed == m_link.speed &&
                keys == m_dispensers[0].waiting;
    for (int k = 0; k < kCounters; ++k)
        same = same && counts[size_t(k)] == m_counters[size_t(k)].waiting;
    if (!same)
        noteChange();
    flush();
    emit ticked();
}

void HallWatch::flush()
{
    // Any number of noteChange calls between flushes produce one read and one changed signal.
    if (!m_changed)
        return;
    m_changed = false;
    // What changed on the line (a ticket, a call) changed the queues too.
    readState();
    emit changed();
}

HallWatch::UnitWatch* HallWatch::unitAt(int address)
{
    // Addresses 1..kCounters are counters; after that dispensers are searched, then printers. An
    // unknown address gives nullptr and callers ignore it.
    if (address >= 1 && address <= kCounters)
        return &m_counters[size_t(address - 1)].unit;
    for (auto& d : m_dispensers)
        if (d.address == address)
            return &d.unit;
    for (auto& p : m_printers)
        if (p.address == address)
            return &p.unit;
    return nullptr;
}

void HallWatch::unitMissed(int address)
{
    UnitWatch* u = unitAt(address);
    if (!u)
        return;
    // silentSince is stamped on the first miss only. Counters turn LeftOut after kMaxSilence
    // misses in a row, while dispensers and printers stay Missed however many they miss.
    if (u->missed++ == 0)
        u->silentSince = now();
    const bool counter = address >= 1 && address <= kCounters;
    u->answer = counter && u->missed >= Poller::kMaxSilence ? Answer::LeftOut : Answer::Missed;
    noteChange();
}

void HallWatch::unitAnswered(int address)
{
    UnitWatch* u = unitAt(address);
    if (!u)
        return;
    u->lastAnswerAt = now();
    // For a unit already answering, only lastAnswerAt moves.
    if (u->answer == Answer::Answers)
        return; // the usual case: no change worth a repaint
    u->answer = Answer::Answers;
    u->missed = 0;
    u->silentSince = QDateTime();
    noteChange();
}

void HallWatch::noteKey(int counter, const QString& key)
{
    if (counter < 1 || counter > kCounters)
        return;
    CounterView& c = m_counters[size_t(counter - 1)];
    c.lastKey = key;
    c.lastKeyAt = now();
    noteChange();
}

void HallWatch::closeNumber(int counter, const QByteArray& number)
{
    if (counter < 1 || counter > kCounters)
        return;
    CounterView& c = m_counters[size_t(counter - 1)];
    // The display keeps the closed number until the next call; the counter serves it no longer.
    if (c.serving.trimmed() == number.trimmed()) {
        c.serving.clear();
        c.servingSince = QDateTime();
        c.servingBeforeRestart = false;
    }
    c.closed = number;
    noteChange();
}

void HallWatch::notePress(int dispenser, int key)
{
    for (DispenserView& d : m_dispensers) {
        if (d.address != dispenser)
            continue;
        d.lastKey = key;
        d.lastPressAt = now();
        noteChange();
    }
}

void HallWatch::onHallEvent(const HallEvent& e)
{
    using Kind = HallEvent::Kind;
    switch (e.kind) {
    case Kind::TicketIssued:
    case Kind::PressRefused:
        notePress(e.dispenser, e.key);
        break;
    case Kind::CounterAsked:
        noteKey(e.counter, tr("asked for the next number"));
        break;
    case Kind::CallRepeated:
        noteKey(e.counter, tr("called %1 again").arg(QString::fromLatin1(e.number)));
        break;
    case Kind::NumberFinished:
        noteKey(e.counter, tr("finished %1").arg(QString::fromLatin1(e.number)));
        closeNumber(e.counter, e.number);
        break;
    case Kind::NumberTransferred:
        noteKey(e.from, tr("sent %1 on to counter %2").arg(QString::fromLatin1(e.number)).arg(e.to));
        closeNumber(e.from, e.number);
        break;
    case Kind::UnitSilent:
        // Left out of polling until it speaks again: it missed its polls before this, but a view opened
        // since has not seen them.
        if (UnitWatch* u = unitAt(e.unit)) {
            if (u->missed == 0)
                u->silentSince = now();
            // missed is raised to at least kMaxSilence, so a later unitMissed keeps a counter
            // LeftOut. silentSince is kept if silence had already begun.
            u->missed = std::max<int>(u->missed, Poller::kMaxSilence);
            u->answer = Answer::LeftOut;
            noteChange();
        }
        break;
    case Kind::UnitAnswering:
        unitAnswered(e.unit);
        break;
    case Kind::LineLost:
        m_link.lastError = e.text;
        m_link.lastErrorAt = now();
        noteChange();
        break;
    case Kind::LineBack:
        m_link.recoveredAt = now();
        noteChange();
        break;
    default:
        break;
    }
    // Flushing after every event means each event emits changed at most once.
    flush();
}

void HallWatch::showBoard(int board, const QByteArray& text)
{
    BoardView& b = m_boards[size_t(board - kFirstBoard)];
    BoardView next = readBoard(board, text, *m_sources.vni);
    // The same text again only refreshes the time; it adds no history entry and no change.
    if (b.known && b.text() == next.text() && b.cells.size() == next.cells.size()) {
        b.at = now();
        return;
    }
    // The previous text goes first in the history, which is capped at kBoardHistory. The first
    // text after a reset adds nothing.
    next.history = b.history;
    if (b.known) {
        next.history.prepend(b.text());
        while (next.history.size() > kBoardHistory)
            next.history.removeLast();
    }
    next.at = now();
    b = next;
    noteChange();
}

// What the displays and boards show is what they were sent, once it has gone out: the queue's own
// record changes before the frame leaves.
void HallWatch::onSendReport(const SendReport& r)
{
    if (!r.wentOut())
        return;
    // Direct text to a counter address updates its display; text for any other address changes
    // nothing.
    if (r.kind == SendReport::Kind::DirectText) {
        if (r.address >= 1 && r.address <= kCounters) {
            CounterView& c = m_counters[size_t(r.address - 1)];
            if (!c.displayKnown || c.display != r.text) {
                c.display = r.text;
                c.displayKnown = true;
                noteChange();
            }
        }
        flush();
        return;
    }
    if (r.kind == SendReport::Kind::Board) {
        if (r.board >= kFirstBoard && r.board <= kLastBoard && m_sources.vni)
            showBoard(r.board, r.text);
        flush();
        return;
    }
    PrinterView* printer = nullptr;
    for (PrinterView& p : m_printers)
        if (p.address == r.address)
            printer = &p;
    // Only the answer to a poll (or a printer's to its piece) tells whether the unit is there: the
    // controller itself acknowledges what the host sends to a display.
    if (printer || r.code == "EE") {
        if (r.acknowledged())
            unitAnswered(r.address);
        else
            unitMissed(r.address);
    }
    if (printer)
        onPrinterFrame(*printer, r.code, r.text);
    // A counter serves the number it was given once the number has reached it (the staff works from
    // its display), until it is told the number is done with, finished or sent on.
    if (r.address >= 1 && r.address <= kCounters) {
        CounterView& c = m_counters[size_t(r.address - 1)];
        // The last four bytes are the number, with each 'F' turned into a blank, e.g. "FF12" gives
        // "  12". Starting a new number clears the closed one.
        if (r.code == "E5") {
            QByteArray number = r.text.right(4);
            number.replace('F', ' ');
            c.serving = number;
            c.servingSince = now();
            c.servingBeforeRestart = false;
            c.closed.clear();
            noteChange();
        } else if (r.code == "E3" && !c.serving.isEmpty()) {
            c.serving.clear();
            c.servingSince = QDateTime();
            c.servingBeforeRestart = false;
            noteChange();
        }
    }
    flush();
}

void HallWatch::onPrinterFrame(PrinterView& p, const QByteArray& code, const QByteArray& data)
{
    // data is a digit giving the text length, clamped to 0..8, then the text, e.g. "3ABC" appends
    // "ABC". Text is appended only while pending is under kMaxPrinterText.
    if (code == "F2") {
        if (data.isEmpty())
            return;
        // The leading digit says how many of the eight characters after it are text.
        const int count = qBound(0, int(data.front()) - '0', 8);
        if (!p.printing)
            noteChange();
        p.printing = true;
        ++p.pieces;
        if (p.pending.size() < kMaxPrinterText)
            p.pending.append(data.mid(1, count));
        const qsizetype cut = p.pending.indexOf(QByteArray("\x1D\x56", 2));
        // The cut is GS V plus two bytes, so the slip ends at cut + 4, and it waits until those
        // two bytes have arrived. Bytes after the slip stay pending for the next one.
        if (cut >= 0 && cut + 4 <= p.pending.size()) {
            Slip slip = readTicket(p.pending.left(cut + 4));
            slip.printer = p.address;
            p.printing = false;
            p.pieces = 0;
            p.pending.remove(0, cut + 4);
            p.lastPrintAt = now();
            ++p.printed;
            // Every slip is counted, but only a ticket or one with lines is kept.
            if (slip.isTicket() || !slip.lines.isEmpty()) {
                if (slip.isTicket())
                    p.lastNumber = slip.number;
                keepSlip(std::move(slip));
            }
            noteChange();
        } else if (p.pending.size() >= kMaxPrinterText) {
            // A report, not a ticket: keep only its tail, where the cut command will be.
            p.pending = p.pending.right(8);
        }
        return;
    }
    if (code == "F5") {
        // A new job number clears the date so an older job's date is not used.
        p.jobNumber = data.right(4);
        p.jobDate.clear();
    } else if (code == "F0") {
        p.jobDate = data.right(6);
    } else if (code == "F1" && !p.jobNumber.isEmpty()) {
        Slip slip;
        slip.printer = p.address;
        slip.fromLayout = true;
        slip.number = p.jobNumber;
        const QByteArray d = p.jobDate;
        const QByteArray t = data.right(6);
        // The six date digits become dd/MM/20yy. The time's six digits become hh:mm:ss, e.g.
        // "093015" gives "09:30:15".
        if (d.size() == 6)
            slip.date = d.left(2) + '/' + d.mid(2, 2) + "/20" + d.right(2);
        slip.time = t.left(2) + ':' + t.mid(2, 2) + ':' + t.right(2);
        if (m_sources.title) {
            const TitleSettings title = m_sources.title();
            slip.top << title.txtTitle[0];
            if (!title.txtTitle[1].trimmed().isEmpty())
                slip.top << title.txtTitle[1];
            slip.bottom << title.txtTitle[2];
            if (!title.txtTitle[3].trimmed().isEmpty())
                slip.bottom << title.txtTitle[3];
        }
        p.lastNumber = slip.number;
        p.lastPrintAt = now();
        ++p.printed;
        p.jobNumber.clear();
        keepSlip(std::move(slip));
        noteChange();
    }
}

void HallWatch::keepSlip(Slip slip)
{
    // Stamped now, added at the front, and trimmed from the back to kSlipsKept.
    slip.at = now();
    m_slips.push_front(std::move(slip));
    while (m_slips.size() > kSlipsKept)
        m_slips.pop_back();
}

HallWatch::Slip HallWatch::readTicket(const QByteArray& text)
{
    // Printer commands out: every ESC command here has one parameter byte, the cut (GS V) two.
    QByteArray plain;
    plain.reserve(text.size());
    // With the loop's ++i, an ESC skips itself and the next two bytes, and a GS skips itself and
    // the next three.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == ESC) {
            i += 2;
            continue;
        }
        if (text[i] == GS) {
            i += 3;
            continue;
        }
        plain.append(text[i]);
    }
    static const QRegularExpression dateTime(
        QStringLiteral("(\\d\\d/\\d\\d/\\d{4})\\s+(\\d\\d:\\d\\d:\\d\\d)"));
    Slip slip;
    bool afterNumber = false;
    // Blank and border lines are dropped. "STT: " gives the number, boxed lines before it go to
    // top and after it to bottom, and a boxed date-time line gives the date and time. Anything
    // else goes to lines, which a ticket discards.
    for (QByteArray line : plain.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        line.replace('\r', "");
        if (line.trimmed().isEmpty() || isBorder(line))
            continue;
        const qsizetype stt = line.indexOf("STT: ");
        if (stt >= 0) {
            slip.number = line.mid(stt + 5).trimmed();
            afterNumber = true;
            continue;
        }
        const auto m = dateTime.match(QString::fromLatin1(line));
        if (m.hasMatch() && line.startsWith('|')) {
            slip.date = m.captured(1).toLatin1();
            slip.time = m.captured(2).toLatin1();
            continue;
        }
        if (line.startsWith('|') && line.endsWith('|') && line.size() >= 2) {
            (afterNumber ? slip.bottom : slip.top) << boxedText(line);
            continue;
        }
        slip.lines << line.trimmed();
    }
    if (slip.isTicket())
        slip.lines.clear();
    return slip;
}

HallWatch::BoardView HallWatch::readBoard(int board, const QByteArray& text, const VniTable& table)
{
    BoardView b;
    b.known = true;
    // Each non-NUL byte is one cell in colour 0, shown as itself when it is printable ASCII and as
    // a blank otherwise.
    if (board != 4) {
        // A plain board shows the line's characters as they are, in its own colour.
        for (const char c : text)
            if (c != '\0')
                b.cells.append(
                    {quint8(c) >= 0x20 && quint8(c) < 0x7F ? QString(QLatin1Char(c)) : QStringLiteral(" "),
                     0});
        return b;
    }
    // Board 4 reads units of three bytes: '2', a colour digit 0..3, then a code shown through
    // glyphOf. A CR gives a blank cell, an LF gives nothing, and a NUL ends the stream.
    qsizetype i = 0;
    while (i < text.size() && text[i] != '\0') {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r')
                b.cells.append({QStringLiteral(" "), 0});
            ++i;
            continue;
        }
        // The check i + 2 < size makes sure the code byte is there before the unit is read.
        if (c == '2' && i + 2 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3') {
            b.cells.append({glyphOf(quint8(text[i + 2]), table), text[i + 1] - '0'});
            i += 3;
            continue;
        }
        ++i; // not a unit of the stream: skipped
    }
    return b;
}

QString HallWatch::displayShown(const QByteArray& text)
{
    // The two marks are compared whole, before unprintable bytes are turned into blanks.
    if (text == QueueEngine::waitingMark())
        return tr("waiting");
    if (text == QueueEngine::idleMark())
        return tr("idle");
    QString s;
    for (const char c : text)
        s += quint8(c) >= 0x20 && quint8(c) < 0x7F ? QLatin1Char(c) : QLatin1Char(' ');
    return s;
}
