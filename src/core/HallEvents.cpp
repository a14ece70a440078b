#include "core/HallEvents.h"

#include "core/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Logging.h"

#include <algorithm>

namespace {
// The file holds one bare number and CR LF; more than this is not a sequence file.
constexpr qint64 kMaxFileBytes = 64;
} // namespace

HallEvents::HallEvents(Clock& clock, QString seqPath) : m_clock(clock), m_path(std::move(seqPath))
{
    if (m_path.isEmpty())
        return;
    QByteArray content;
    QString why;
    switch (AtomicFile::readWhole(m_path, &content, kMaxFileBytes, &why)) {
    case AtomicFile::ReadResult::Missing:
        break;
    case AtomicFile::ReadResult::Unreadable:
        qCWarning(lcEvents).noquote() << "the event sequence file" << m_path << "cannot be read (" << why
                                      << "); the numbers start again at 1";
        break;
    case AtomicFile::ReadResult::Read: {
        bool ok = false;
        const quint64 value = content.trimmed().toULongLong(&ok);
        if (ok && value > 0)
            m_next = value;
        else
            qCWarning(lcEvents).noquote()
                << "the event sequence file" << m_path << "holds no number; the numbers start again at 1";
        break;
    }
    }
    m_reservedTo = m_next;
}

HallEvents::~HallEvents() = default;

bool HallEvents::writeSeq(quint64 value)
{
    if (m_path.isEmpty())
        return true;
    QString error;
    if (!AtomicFile::write(m_path, QByteArray::number(value) + "\r\n", &error)) {
        // Events go on being numbered; only a restart after this could number some of them again.
        if (!m_writeFailed)
            qCWarning(lcEvents).noquote()
                << "the event sequence file" << m_path << "cannot be written:" << error;
        m_writeFailed = true;
        return false;
    }
    m_writeFailed = false;
    return true;
}

void HallEvents::onHallEvent(const HallEvent& event)
{
    if (m_next >= m_reservedTo) {
        // The file says a block ahead before any number of it is handed out: a kill from here on
        // restarts past the block.
        m_reservedTo = m_next + kReserve;
        writeSeq(m_reservedTo);
    }
    HallEvent stamped = event;
    stamped.seq = m_next++;
    stamped.time = m_clock.now();
    m_pending.push_back(std::move(stamped));
    if (m_delivering)
        return;
    m_delivering = true;
    while (!m_pending.empty()) {
        const HallEvent next = std::move(m_pending.front());
        m_pending.pop_front();
        // By index, as a subscriber may subscribe while it is called; one that unsubscribes meanwhile
        // leaves a gap until the delivery ends, so the others keep their places and none is skipped.
        for (size_t i = 0; i < m_sinks.size(); ++i)
            if (HallEventSink* sink = m_sinks[i])
                sink->onHallEvent(next);
    }
    m_delivering = false;
    m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), nullptr), m_sinks.end());
}

void HallEvents::subscribe(HallEventSink& sink)
{
    if (std::find(m_sinks.begin(), m_sinks.end(), &sink) == m_sinks.end())
        m_sinks.push_back(&sink);
}

void HallEvents::unsubscribe(HallEventSink& sink)
{
    if (m_delivering)
        std::replace(m_sinks.begin(), m_sinks.end(), &sink, static_cast<HallEventSink*>(nullptr));
    else
        m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), &sink), m_sinks.end());
}

bool HallEvents::close()
{
    if (!writeSeq(m_next))
        return false;
    m_reservedTo = m_next;
    return true;
}

void HallEventLog::onHallEvent(const HallEvent& event)
{
    qCInfo(lcEvents).noquote() << event.toText();
}
