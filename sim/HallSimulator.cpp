#include "HallSimulator.h"

#include "platform/Logging.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {
constexpr int kMaxHostFrame = 512;
constexpr int kDispensers[] = {255, 170};

bool isCounter(int unit)
{
    return unit >= 1 && unit <= 4;
}
} // namespace

HallSimulator::HallSimulator(QObject* parent) : QObject(parent), m_random(1)
{
    m_customers.setInterval(700);
    connect(&m_customers, &QTimer::timeout, this, &HallSimulator::customerTick);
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
    m_since.start();
    return true;
}

void HallSimulator::hangUp()
{
    if (m_master < 0)
        return;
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
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                return;
            return;
        }
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buf[i];
            if (c == SimCodec::kStx) {
                m_partial = QByteArray(1, c);
                m_inFrame = true;
            } else if (m_inFrame) {
                m_partial.append(c);
                if (c == SimCodec::kEtx) {
                    m_inFrame = false;
                    onFrame(m_partial);
                } else if (m_partial.size() > kMaxHostFrame) {
                    m_inFrame = false;
                }
            }
        }
    }
}

void HallSimulator::onFrame(const QByteArray& raw)
{
    Record record{m_since.elapsed(), SimCodec::parse(raw)};
    const auto& f = record.frame;
    m_received.push_back(record);
    emit frameReceived(record);
    using Kind = SimCodec::HostFrame::Kind;
    switch (f.kind) {
    case Kind::Malformed:
        qCWarning(lcSim) << "malformed frame from the host:" << raw.toHex(' ');
        return; // a real controller ignores it: no answer
    case Kind::DirectText:
        m_display[f.address] = f.text;
        break;
    case Kind::BoardText:
        m_boards[f.boardAddress] = f.text;
        break;
    case Kind::Command:
        if (f.code == "EE") {
            m_lastPolled = f.address;
            ++m_polls[f.address];
            answerPoll(f.address);
            return;
        }
        if (f.code == "E5" && isCounter(f.address)) {
            Unit& u = m_units[f.address];
            u.serving = true;
            u.number = f.data.right(4);
            u.servingSince = m_since.elapsed();
        }
        break;
    }
    // Everything else is acknowledged with a frame of the unit the host polled last.
    write(SimCodec::unitFrame(m_lastPolled, "XC", "000000000"));
}

void HallSimulator::answerPoll(int address)
{
    Unit& u = m_units[address];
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
            sendRaw(QByteArray("\x7f\x03garbage\x02") + QByteArray(20, 'Z'));
            break;
        }
    }
    if (u.silent > 0) {
        --u.silent;
        return;
    }
    QByteArray code;
    QByteArray data;
    if (!u.pending.empty()) {
        std::tie(code, data) = u.pending.front();
        u.pending.pop_front();
        if (isCounter(address) && (code == "03" || code == "04"))
            u.serving = false;
    } else if (isCounter(address)) {
        code = u.serving ? "XV" : "00";
    } else {
        code = "0B"; // no key pressed
    }
    QByteArray frame = SimCodec::unitFrame(address, code, data);
    if (u.corrupt)
        frame = SimCodec::withBadChecksum(frame);
    if (u.tooLong)
        frame.insert(frame.size() - 3, '0');
    // A unit whose report went out garbled reports the same event again at its next poll.
    if ((u.corrupt || u.tooLong) && code != "00" && code != "XV" && !(code == "0B" && data.isEmpty())) {
        u.pending.emplace_front(code, data);
        if (code == "03" || code == "04")
            u.serving = true;
    }
    u.corrupt = u.tooLong = false;
    if (u.lateMs > 0) {
        QTimer::singleShot(u.lateMs, this, [this, frame] { write(frame); });
        u.lateMs = 0;
        return;
    }
    write(frame);
}

void HallSimulator::write(const QByteArray& bytes)
{
    if (m_master < 0)
        return;
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0) {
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

void HallSimulator::silence(int unit, int polls)
{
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
    m_random.seed(seed);
}

void HallSimulator::setRandomCustomers(bool on)
{
    if (on)
        m_customers.start();
    else
        m_customers.stop();
}

void HallSimulator::customerTick()
{
    if (m_random.bounded(3) == 0)
        pressDispenserKey(kDispensers[m_random.bounded(2)], 1 + int(m_random.bounded(2)));
    const int unit = 1 + int(m_random.bounded(4));
    Unit& u = m_units[unit];
    if (!u.pending.empty())
        return;
    if (!u.serving)
        pressCounterKey(unit, "02");
    else if (m_since.elapsed() - u.servingSince > 4000)
        pressCounterKey(unit, "04", "00000" + u.number);
}

QByteArray HallSimulator::boardText(const QByteArray& boardAddress) const
{
    auto it = m_boards.find(boardAddress);
    return it == m_boards.end() ? QByteArray() : it->second;
}

std::vector<QByteArray> HallSimulator::printerFrames(int printer) const
{
    std::vector<QByteArray> out;
    for (const auto& r : m_received)
        if (r.frame.kind == SimCodec::HostFrame::Kind::Command && r.frame.address == printer)
            out.push_back(r.frame.raw);
    return out;
}
