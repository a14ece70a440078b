/*
 * Reads wave headers for a file's length or its PCM samples, and implements two devices that play
 * without sound. TimedAudioDevice ends each play after the file's length, using a Clock timer.
 * FakeAudioDevice records each command and ends a play only when finish is called. On both, a play
 * with no open file reports done(false) through a queued call. Both header readers walk RIFF
 * chunks the same way: a 12-byte RIFF/WAVE preamble, then chunks of a 4-byte id and a 4-byte
 * little-endian size, padded to an even length.
 */
#include "platform/AudioDevice.h"

#include "platform/Clock.h"
#include "platform/Logging.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <chrono>

using namespace std::chrono_literals;

namespace {
// A file whose header gives no length still takes a moment, as a real device would.
constexpr auto kUnknownLength = 1000ms;
// Only this much of the file is read for its length. If the data chunk starts later, the length is
// unknown and open falls back to kUnknownLength.
constexpr qint64 kHeaderBytes = 4096;

// The caller must guarantee four bytes at the offset. The chunk loops check pos + 8 and body + 16
// against the size before they read.
quint32 le32(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(b.constData() + at));
}

void completeLater(AudioDevice* device)
{
    // Queued, so a chain of failures never recurses through the completion handler.
    QMetaObject::invokeMethod(
        device, [device] { emit device->done(false); }, Qt::QueuedConnection);
}
} // namespace

// The byte rate comes from the fmt chunk, at offset 8 of its body. With a byte rate of 16000 and a
// data chunk of 48000 bytes, the result is 3000 ms. If the file ends 40000 bytes after the data
// body starts, the size is capped to 40000 and the result is 2500 ms.
std::optional<qint64> WavInfo::durationMs(const QByteArray& h, qint64 fileSize)
{
    if (h.size() < 12 || !h.startsWith("RIFF") || h.mid(8, 4) != "WAVE")
        return std::nullopt;
    quint32 byteRate = 0;
    qsizetype pos = 12;
    while (pos + 8 <= h.size()) {
        const QByteArray id = h.mid(pos, 4);
        const quint32 size = le32(h, pos + 4);
        const qsizetype body = pos + 8;
        if (id == "fmt " && body + 16 <= h.size()) {
            byteRate = le32(h, body + 8);
        } else if (id == "data") {
            // A data chunk that comes before any fmt chunk gives no length.
            if (byteRate == 0)
                return std::nullopt;
            // A file cut short (or a header written before its length was known) plays what is there.
            qint64 bytes = size;
            if (fileSize >= 0)
                bytes = std::min<qint64>(bytes, std::max<qint64>(0, fileSize - body));
            return bytes * 1000 / byteRate;
        }
        // Chunks are padded to an even size.
        const qint64 next = qint64(body) + size + (size & 1);
        // A chunk that runs past the bytes read ends the search, and the result is no length.
        if (next > h.size())
            break;
        pos = qsizetype(next);
    }
    return std::nullopt;
}

std::optional<qint64> WavInfo::fileDurationMs(const QString& path)
{
    // A FIFO named like a sound file must not hold the hall: only a regular file is opened.
    QByteArray head;
    qint64 size = 0;
    // Any result other than Read, such as a missing file, gives no length. The size reported by
    // readHead is what caps the data chunk.
    if (RegularFile::readHead(path, &head, kHeaderBytes, &size) != RegularFile::Result::Read)
        return std::nullopt;
    return durationMs(head, size);
}

std::optional<WavInfo::Pcm> WavInfo::readPcm(const QString& path, qint64 maxBytes)
{
    // The whole file is read, up to maxBytes, because the samples themselves are returned.
    QByteArray h;
    if (RegularFile::read(path, &h, maxBytes) != RegularFile::Result::Read)
        return std::nullopt;
    if (h.size() < 12 || !h.startsWith("RIFF") || h.mid(8, 4) != "WAVE")
        return std::nullopt;
    Pcm pcm;
    bool haveFormat = false;
    qsizetype pos = 12;
    while (pos + 8 <= h.size()) {
        const QByteArray id = h.mid(pos, 4);
        const quint32 size = le32(h, pos + 4);
        const qsizetype body = pos + 8;
        if (id == "fmt " && body + 16 <= h.size()) {
            // The fmt body is laid out as format tag at 0, channels at 2, sample rate at 4 and
            // bits per sample at 14.
            const quint16 tag =
                qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(h.constData() + body));
            pcm.channels =
                qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(h.constData() + body + 2));
            pcm.sampleRate = int(le32(h, body + 4));
            pcm.bitsPerSample =
                qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(h.constData() + body + 14));
            // 1 PCM, 3 float, 0xFFFE extensible (taken as PCM of the stated width).
            if (tag != 1 && tag != 3 && tag != 0xFFFE)
                return std::nullopt;
            pcm.floatSamples = tag == 3;
            haveFormat = true;
        } else if (id == "data") {
            // Rejects data with no fmt chunk before it, more than 8 channels, or a rate outside
            // 1000 to 192000 Hz.
            if (!haveFormat || pcm.channels < 1 || pcm.channels > 8 || pcm.sampleRate < 1000 ||
                pcm.sampleRate > 192000)
                return std::nullopt;
            const bool known = pcm.floatSamples ? pcm.bitsPerSample == 32
                                                : (pcm.bitsPerSample == 8 || pcm.bitsPerSample == 16 ||
                                                   pcm.bitsPerSample == 32);
            if (!known)
                return std::nullopt;
            // The stated size is capped to the bytes actually read. It is then cut to whole
            // frames: for 16-bit stereo a frame is 4 bytes, so 1001 bytes become 1000.
            const qint64 bytes = std::min<qint64>(size, h.size() - body);
            const int frame = pcm.channels * pcm.bitsPerSample / 8;
            pcm.data = h.mid(body, qsizetype(bytes - bytes % frame));
            return pcm;
        }
        const qint64 next = qint64(body) + size + (size & 1);
        if (next > h.size())
            break;
        pos = qsizetype(next);
    }
    return std::nullopt;
}

TimedAudioDevice::TimedAudioDevice(Clock& clock, QString name, QObject* parent)
    : AudioDevice(parent), m_clock(clock), m_name(std::move(name))
{
}

TimedAudioDevice::~TimedAudioDevice()
{
    cancelTimer();
}

bool TimedAudioDevice::open(const QString& path)
{
    // Cancelling first keeps the timer of an earlier play from ending the newly opened file.
    cancelTimer();
    m_file = path;
    m_playedMs = 0;
    if (!QFileInfo(path).isFile()) {
        m_mode = Mode::NotOpen;
        return false;
    }
    // A file that exists but has no readable wave length still plays for one second.
    m_lengthMs = WavInfo::fileDurationMs(path).value_or(kUnknownLength.count());
    m_mode = Mode::Stopped;
    return true;
}

void TimedAudioDevice::play()
{
    if (m_mode == Mode::NotOpen) {
        qCWarning(lcVoice) << m_name << "play without an open file";
        completeLater(this);
        return;
    }
    // A second play while playing changes nothing, and no second timer starts.
    if (m_mode == Mode::Playing)
        return;
    m_mode = Mode::Playing;
    m_startedAt = m_clock.elapsedMs();
    // Only the unplayed part is timed: a 3000 ms file paused after 1200 ms resumes with an 1800 ms
    // timer.
    const qint64 left = std::max<qint64>(0, m_lengthMs - m_playedMs);
    m_timer = m_clock.after(std::chrono::milliseconds(left), [this] {
        // Cleared before finish, so a later cancelTimer never cancels a timer that has already
        // fired.
        m_timer = 0;
        finish(true);
    });
}

void TimedAudioDevice::pause()
{
    if (m_mode != Mode::Playing)
        return;
    cancelTimer();
    // Adds the time played since the last play to the position that a resume subtracts from the
    // length.
    m_playedMs += m_clock.elapsedMs() - m_startedAt;
    m_mode = Mode::Paused;
}

void TimedAudioDevice::stop()
{
    cancelTimer();
    m_playedMs = 0;
    // Stopping never emits done, and it does not make an unopened device Stopped.
    if (m_mode != Mode::NotOpen)
        m_mode = Mode::Stopped;
}

void TimedAudioDevice::prev()
{
    // Only the stored position moves. While paused it takes effect at the next play, which then
    // runs the full length.
    m_playedMs = 0;
}

void TimedAudioDevice::close()
{
    cancelTimer();
    m_mode = Mode::NotOpen;
    m_file.clear();
}

void TimedAudioDevice::finish(bool ok)
{
    // State is reset before done is emitted, so a handler that calls play again starts a fresh
    // play of the whole file.
    m_mode = Mode::Stopped;
    m_playedMs = 0;
    emit done(ok);
}

void TimedAudioDevice::cancelTimer()
{
    if (m_timer) {
        m_clock.cancel(m_timer);
        m_timer = 0;
    }
}

bool FakeAudioDevice::open(const QString& path)
{
    commands << QStringLiteral("open ") + path;
    m_file = path;
    m_resumable = false;
    // Whether the open succeeds depends only on the test's missing list, not on the file system.
    m_mode = missing.contains(path) ? Mode::NotOpen : Mode::Stopped;
    return m_mode != Mode::NotOpen;
}

void FakeAudioDevice::play()
{
    commands << QStringLiteral("play");
    if (m_mode == Mode::NotOpen) {
        completeLater(this);
        return;
    }
    if (m_mode == Mode::Playing)
        return;
    // After a pause the next play is a resume and is not added to played; open, stop and close all
    // make the next play count as a new start.
    if (!m_resumable)
        played << m_file;
    m_resumable = false;
    m_mode = Mode::Playing;
}

void FakeAudioDevice::pause()
{
    commands << QStringLiteral("pause");
    if (m_mode == Mode::Playing) {
        m_mode = Mode::Paused;
        m_resumable = true;
    }
}

void FakeAudioDevice::stop()
{
    commands << QStringLiteral("stop");
    m_resumable = false;
    if (m_mode != Mode::NotOpen)
        m_mode = Mode::Stopped;
}

void FakeAudioDevice::close()
{
    commands << QStringLiteral("close");
    m_resumable = false;
    m_mode = Mode::NotOpen;
}

bool FakeAudioDevice::finish(bool ok)
{
    // Returns false without emitting when nothing is playing, so a test can tell whether a play
    // was ended.
    if (m_mode != Mode::Playing)
        return false;
    m_mode = Mode::Stopped;
    emit done(ok);
    return true;
}
