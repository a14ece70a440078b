/*
 * Host bytes arrive from the pseudo-terminal through onReadable() or directly through
 * receiveFromHost(); they are cut into STX…ETX frames, parsed, recorded and handed to HallDevices.
 * Each poll ("EE") is answered with the unit's oldest queued key event or a report, and every
 * other valid frame with an "XC" acknowledgement of the unit polled last. Fault flags and key
 * presses wait in each Unit until its next poll consumes them. Counter state moves Idle → Asking
 * when an "02" answer goes out, Asking → Serving on the host's "E5", and back to Idle after a "04"
 * or "03" answer. All output passes through write(), which adds flood frames and goes to the
 * attached callback or the pseudo-terminal.
 */
#include "HallSimulator.h"

#include "platform/Logging.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {
// A frame that grows past this many bytes without an ETX is dropped, and bytes up to the next STX
// are ignored.
constexpr int kMaxHostFrame = 512;
constexpr int kDispensers[] = {255, 170};
constexpr int kCounters = 4;
// The staff: how long they wait for an answer.
constexpr qint64 kAskTimeoutMs = 5000;
// Without the waiting mark on the display, an idle counter asks anyway now and then.
constexpr qint64 kIdleAskMs = 15000;

bool isCounter(int unit)
{
    return unit >= 1 && unit <= kCounters;
}

// Two upper-case hex digits, e.g. 3 → "03", 12 → "0C".
QByteArray hex2(int v)
{
    return QByteArray::number(v, 16).toUpper().rightJustified(2, '0');
}
} // namespace

// A fixed seed makes customers, serve times and faults repeat run to run until setRandomFaults()
// reseeds.
HallSimulator::HallSimulator(QObject* parent) : QObject(parent), m_random(1)
{
    m_customers.setInterval(700);
    connect(&m_customers, &QTimer::timeout, this, &HallSimulator::lookRound);
    m_devices.onEvent = [this](const QString& text) { emit hallEvent(text); };
}

HallSimulator::~HallSimulator()
{
    hangUp();
}

bool HallSimulator::start()
{
    char name[256] = {};
    if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        qCWarning(lcSim) << "openpty failed:" << strerror(errno);
        return false;
    }
    // Raw mode keeps the line discipline from echoing or rewriting the framing bytes.
    termios tio{};
    if (::tcgetattr(m_slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(m_slave, TCSANOW, &tio);
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    m_device = QString::fromLocal8Bit(name);
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &HallSimulator::onReadable);
    // Record and Answer times count from here.
    m_since.start();
    return true;
}

void HallSimulator::hangUp()
{
    // hangUp() only acts on an open pseudo-terminal, so a second call or the attach() mode does
    // not emit hungUp().
    if (m_master < 0)
        return;
    // The notifier goes before its descriptor is closed.
    delete m_notifier;
    m_notifier = nullptr;
    ::close(m_master);
    ::close(m_slave);
    m_master = m_slave = -1;
    m_customers.stop();
    emit hungUp();
}

void HallSimulator::onReadable()
{
    char buf[512];
    for (;;) {
        // The master is non-blocking, so the loop ends on EAGAIN once the host's bytes are
        // drained.
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0)
            return;
        receiveFromHost(QByteArray(buf, n));
    }
}

// write() prefers m_toHost over the pseudo-terminal; the clock restarts so times count from the
// attachment.
void HallSimulator::attach(std::function<void(const QByteArray&)> toHost)
{
    m_toHost = std::move(toHost);
    m_since.start();
}

void HallSimulator::receiveFromHost(const QByteArray& bytes)
{
    // Every frame starting in this chunk gets the chunk's read time as its STX time.
    const qint64 readNs = m_since.nsecsElapsed();
    for (const char c : bytes) {
        // An STX always opens a new frame, discarding any unfinished one.
        if (c == SimCodec::kStx) {
            m_partial = QByteArray(1, c);
            m_inFrame = true;
            m_partialNs = readNs;
        } else if (m_inFrame) {
            m_partial.append(c);
            if (c == SimCodec::kEtx) {
                m_inFrame = false;
                onFrame(m_partial, m_partialNs);
            } else if (m_partial.size() > kMaxHostFrame) {
                m_inFrame = false;
            }
        }
    }
}

void HallSimulator::setRecordLimit(size_t n)
{
    m_recordLimit = n;
    m_devices.setTicketLimit(n);
}

void HallSimulator::keep(Record record)
{
    m_received.push_back(std::move(record));
    if (m_recordLimit > 0 && m_received.size() > m_recordLimit)
        m_received.pop_front();
}

void HallSimulator::onFrame(const QByteArray& raw, qint64 firstByteNs)
{
    // The frame is recorded and signalled before anything else, so malformed frames show up in
    // received() too.
    Record record{nowMs(), SimCodec::parse(raw), firstByteNs};
    const SimCodec::HostFrame f = record.frame;
    keep(record);
    emit frameReceived(record);
    using Kind = SimCodec::HostFrame::Kind;
    if (f.kind == Kind::Malformed) {
        qCWarning(lcSim) << "malformed frame from the host:" << raw.toHex(' ');
        return; // a real controller ignores it: no answer
    }
    if (f.kind == Kind::BoardText)
        m_boards[f.boardAddress] = f.text;
    // Polls never reach HallDevices and get a unit answer instead of an acknowledgement.
    if (f.kind == Kind::Command && f.code == "EE") {
        m_lastPolled = f.address;
        ++m_polls[f.address];
        answerPoll(f.address);
        return;
    }
    m_devices.onHostFrame(f, record.atMs);
    if (f.kind == Kind::Command && isCounter(f.address)) {
        Unit& u = m_units[f.address];
        if (f.code == "E5") {
            u.desk = Desk::Serving;
            // The last four data characters are the number, 'F' meaning blank: "FF12" → "  12".
            u.number = f.data.right(4);
            u.number.replace('F', ' ');
            u.deskSinceMs = record.atMs;
            // With kDemoPace this is 15000 plus 0 to 29999 ms.
            u.serveForMs = m_pace.serveMinMs + qint64(m_random.bounded(int(m_pace.serveSpreadMs)));
        } else if (f.code == "E1" && u.desk == Desk::Asking) {
            u.desk = Desk::Idle;
            u.deskSinceMs = record.atMs;
            emit hallEvent(QStringLiteral("counter %1: nobody is waiting").arg(f.address));
        }
    }
    // Everything else is acknowledged with a frame of the unit the host polled last.
    if (m_keysOnAcks && (m_lastPolled == 255 || m_lastPolled == 170)) {
        Unit& d = m_units[m_lastPolled];
        // Only a key press at the queue's front jumps to the acknowledgement; other pending events
        // wait for a poll.
        if (!d.pending.empty() && d.pending.front().first == "0B") {
            const auto [code, data] = d.pending.front();
            d.pending.pop_front();
            write(SimCodec::unitFrame(m_lastPolled, code, data));
            onAnswerSent(m_lastPolled, code, data.leftJustified(9, '0', true));
            return;
        }
    }
    // Before any poll m_lastPolled is 0, so the acknowledgement carries address 0.
    write(SimCodec::unitFrame(m_lastPolled, "XC", "000000000"));
}

void HallSimulator::answerPoll(int address)
{
    Unit& u = m_units[address];
    // A fault picked here applies to this very answer, since the flags are checked below.
    if (m_faultOneIn > 0 && m_random.bounded(m_faultOneIn) == 0) {
        switch (m_random.bounded(5)) {
        case 0:
            u.silent = 1;
            break;
        case 1:
            u.lateMs = 400;
            break;
        case 2:
            u.corrupt = true;
            break;
        case 3:
            u.tooLong = true;
            break;
        default:
            // Garbage goes out ahead of the real answer.
            sendRaw(QByteArray("\x7f\x03garbage\x02") + QByteArray(20, 'Z'));
            break;
        }
    }
    // A silent poll leaves the pending queue untouched.
    if (u.silent > 0) {
        --u.silent;
        return;
    }
    QByteArray code;
    QByteArray data;
    if (!u.pending.empty()) {
        std::tie(code, data) = u.pending.front();
        u.pending.pop_front();
    } else if (isCounter(address)) {
        // A counter that serves someone has nothing to report; an idle one asks whether work waits.
        code = u.desk == Desk::Serving ? "XV" : "00";
    } else {
        code = "0B"; // no key pressed
    }
    const QByteArray sentCode = code;
    // Data is padded or cut to nine characters: empty → "000000000".
    const QByteArray sentData = data.leftJustified(9, '0', true);
    QByteArray frame = SimCodec::unitFrame(address, code, data);
    if (u.corrupt)
        frame = SimCodec::withBadChecksum(frame);
    // One '0' goes in three bytes before the frame's end.
    if (u.tooLong)
        frame.insert(frame.size() - 3, '0');
    // A unit whose report went out garbled reports the same event again at its next poll.
    const bool garbled = u.corrupt || u.tooLong;
    // Reports and the empty "0B" are not queued again, since a fresh one is produced at every poll
    // anyway.
    if (garbled && code != "00" && code != "XV" && !(code == "0B" && data.isEmpty()))
        u.pending.emplace_front(code, data);
    // Fault flags are one-shot.
    u.corrupt = u.tooLong = false;
    if (u.lateMs > 0) {
        // The answer is already taken off the queue, so the unit's state only changes when the
        // delayed frame is written.
        QTimer::singleShot(u.lateMs, this, [this, frame, address, sentCode, sentData, garbled] {
            write(frame);
            if (!garbled)
                onAnswerSent(address, sentCode, sentData);
        });
        u.lateMs = 0;
        return;
    }
    write(frame);
    if (!garbled)
        onAnswerSent(address, sentCode, sentData);
}

void HallSimulator::onAnswerSent(int address, const QByteArray& code, const QByteArray& data)
{
    // Only answers that went out ungarbled reach here, so the desk states follow what the host
    // could read.
    m_answers.push_back({m_since.nsecsElapsed(), address, code, data});
    if (m_recordLimit > 0 && m_answers.size() > m_recordLimit)
        m_answers.pop_front();
    const qint64 now = nowMs();
    if (code == "0B") {
        // Keys 1–8 are bits 0–7 of the first two hex digits and keys 9–10 bits 0–1 of the next
        // two: "0001…" → key 9.
        const int low = data.left(2).toInt(nullptr, 16);
        const int high = data.mid(2, 2).toInt(nullptr, 16);
        for (int key = 1; key <= 10; ++key)
            if (key <= 8 ? (low >> (key - 1)) & 1 : (high >> (key - 9)) & 1)
                emit hallEvent(
                    QStringLiteral("a customer presses key %1 at dispenser %2").arg(key).arg(address));
        return;
    }
    if (!isCounter(address))
        return;
    Unit& u = m_units[address];
    const QString number = QString::fromLatin1(data.right(4));
    if (code == "02") {
        u.desk = Desk::Asking;
        u.deskSinceMs = now;
        emit hallEvent(QStringLiteral("counter %1 asks for the next number").arg(address));
    } else if (code == "04") {
        emit hallEvent(QStringLiteral("counter %1 finishes %2 after %3 s")
                           .arg(address)
                           .arg(number)
                           .arg((now - u.deskSinceMs) / 1000));
        u.desk = Desk::Idle;
        u.deskSinceMs = now;
    } else if (code == "03") {
        emit hallEvent(QStringLiteral("counter %1 sends %2 on to counter %3 after %4 s")
                           .arg(address)
                           .arg(number)
                           .arg(data.mid(2, 2).toInt(nullptr, 16))
                           .arg((now - u.deskSinceMs) / 1000));
        u.desk = Desk::Idle;
        u.deskSinceMs = now;
    }
}

void HallSimulator::setFlood(int unit, int framesPerAnswer, int key)
{
    m_floodUnit = unit;
    m_floodFrames = framesPerAnswer;
    // Only keys 1–8 set a bit; any other key floods frames with no key pressed.
    const int low = key >= 1 && key <= 8 ? 1 << (key - 1) : 0;
    m_floodData = QByteArray::number(low, 16).toUpper().rightJustified(2, '0') + "0000000";
}

void HallSimulator::write(const QByteArray& bytes)
{
    // m_flooding stops the recursive write from flooding again; the extra frames leave in the same
    // write as the answer.
    if (m_floodFrames > 0 && m_lastPolled == m_floodUnit && !m_flooding) {
        m_flooding = true;
        QByteArray all = bytes;
        for (int i = 0; i < m_floodFrames; ++i)
            all += SimCodec::unitFrame(m_floodUnit, "0B", m_floodData);
        write(all);
        m_flooding = false;
        return;
    }
    if (m_toHost) {
        m_toHost(bytes);
        return;
    }
    // With no line open the bytes are lost.
    if (m_master < 0)
        return;
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0) {
            // An interrupted write is retried; a full non-blocking line counts as a failure and
            // the rest is dropped.
            if (n < 0 && errno == EINTR)
                continue;
            qCWarning(lcSim) << "write to the line failed:" << strerror(errno);
            return;
        }
        done += n;
    }
}

void HallSimulator::pressDispenserKey(int dispenser, int key)
{
    int low = 0;
    int high = 0;
    // A key outside 1–10 queues an all-zero press, which onAnswerSent() reports as no key.
    if (key >= 1 && key <= 8)
        low = 1 << (key - 1);
    else if (key == 9 || key == 10)
        high = 1 << (key - 9);
    const QByteArray data = QByteArray::number(low, 16).toUpper().rightJustified(2, '0') +
                            QByteArray::number(high, 16).toUpper().rightJustified(2, '0') + "00000";
    m_units[dispenser].pending.emplace_back("0B", data);
}

void HallSimulator::pressCounterKey(int unit, const QByteArray& code, const QByteArray& data)
{
    m_units[unit].pending.emplace_back(code, data.leftJustified(9, '0', true));
}

void HallSimulator::pressNext(int counter)
{
    Unit& u = m_units[counter];
    // A finish or transfer already queued means a second press must not finish the number again.
    const bool closing = std::any_of(u.pending.begin(), u.pending.end(),
                                     [](const auto& e) { return e.first == "04" || e.first == "03"; });
    if (u.desk == Desk::Serving && !closing)
        pressCounterKey(counter, "04", "00000" + u.number);
    pressCounterKey(counter, "02");
}

void HallSimulator::silence(int unit, int polls)
{
    // Counted in polls, not time.
    m_units[unit].silent = polls;
}

void HallSimulator::answerLate(int unit, int ms)
{
    m_units[unit].lateMs = ms;
}

void HallSimulator::corruptNextAnswer(int unit)
{
    m_units[unit].corrupt = true;
}

void HallSimulator::tooLongNextAnswer(int unit)
{
    m_units[unit].tooLong = true;
}

void HallSimulator::sendRaw(const QByteArray& bytes)
{
    write(bytes);
}

void HallSimulator::setRandomFaults(int oneIn, quint32 seed)
{
    m_faultOneIn = oneIn;
    // The same generator drives customers and serve times, so reseeding changes them as well.
    m_random.seed(seed);
}

void HallSimulator::setRandomCustomers(bool on, int tickMs, Pace pace)
{
    m_pace = pace;
    m_customers.setInterval(tickMs);
    // The doors open with someone waiting: at a calm pace the first call would keep a newcomer waiting.
    if (on && !m_customers.isActive())
        pressDispenserKey(kDispensers[m_random.bounded(2)], 1 + int(m_random.bounded(2)));
    if (on)
        m_customers.start();
    else
        m_customers.stop();
}

qint64 HallSimulator::nowMs() const
{
    return m_timeSource ? m_timeSource() : m_since.elapsed();
}

void HallSimulator::lookRound()
{
    // One chance in customerOneIn per look round: 35 × 700 ms gives one customer every 24.5 s on
    // average.
    if (m_random.bounded(m_pace.customerOneIn) == 0)
        pressDispenserKey(kDispensers[m_random.bounded(2)], 1 + int(m_random.bounded(2)));
    serveCounters();
}

void HallSimulator::serveCounters()
{
    for (int counter = 1; counter <= kCounters; ++counter)
        staffTick(counter);
}

void HallSimulator::staffTick(int counter)
{
    Unit& u = m_units[counter];
    // Staff wait until the host has polled their queued keys, so they never queue the same action
    // twice.
    if (!u.pending.empty())
        return;
    const qint64 now = nowMs();
    const qint64 inState = now - u.deskSinceMs;
    switch (u.desk) {
    case Desk::Idle: {
        // Staff look at their display: the waiting mark means someone waits for them.
        const bool waiting = m_devices.displayText(counter).startsWith('\x1A');
        // An idle counter rests at least restMinMs, then asks at once if the display starts with
        // the waiting mark, otherwise after kIdleAskMs.
        if (inState >= m_pace.restMinMs && (waiting || inState >= kIdleAskMs))
            pressCounterKey(counter, "02");
        break;
    }
    case Desk::Asking:
        // Without an answer in 5 s the desk goes back to Idle and may ask again.
        if (inState >= kAskTimeoutMs) {
            u.desk = Desk::Idle;
            u.deskSinceMs = now;
        }
        break;
    case Desk::Serving:
        if (inState < u.serveForMs)
            break;
        if (m_random.bounded(6) == 0) {
            // The target is never the counter itself: for counter 1 the draw 0–2 gives counters
            // 2–4, for counter 4 counters 1–3.
            const int target = 1 + (counter + int(m_random.bounded(kCounters - 1))) % kCounters;
            pressCounterKey(counter, "03", "00" + hex2(target) + "0" + u.number);
        } else {
            pressCounterKey(counter, "04", "00000" + u.number);
        }
        break;
    }
}

QByteArray HallSimulator::boardText(const QByteArray& boardAddress) const
{
    auto it = m_boards.find(boardAddress);
    return it == m_boards.end() ? QByteArray() : it->second;
}

std::vector<QByteArray> HallSimulator::printerFrames(int printer) const
{
    std::vector<QByteArray> out;
    // Only the kept records are scanned, so a record limit drops older printer frames.
    for (const auto& r : m_received)
        if (r.frame.kind == SimCodec::HostFrame::Kind::Command && r.frame.address == printer)
            out.push_back(r.frame.raw);
    return out;
}
