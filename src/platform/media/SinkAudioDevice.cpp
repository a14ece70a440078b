/*
 * Plays sounds through a QAudioSink fed from a QBuffer over PCM read by WavInfo::readPcm. Any file
 * that cannot be read that way goes to a QtAudioDevice made on first need, and m_onMedia records
 * which route the last open() chose. A sink play ends at the first of two events: the sink going
 * idle with the buffer read out, or m_endTimer firing kEndTail after the file's length. m_playedMs
 * and m_since carry the played time across pauses. Each ending goes through finish(), which tears
 * the sink down and emits done(ok); reports raised by a sink are deferred to the next event-loop
 * turn and dropped if the sink has since been replaced.
 */
#include "platform/media/SinkAudioDevice.h"

#include "platform/Clock.h"
#include "platform/Logging.h"
#include "platform/ThreadedAudioDevice.h"
#include "platform/media/QtAudioDevice.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QFileInfo>
#include <QMediaDevices>

#include <algorithm>
#include <chrono>
#include <mutex>

using namespace std::chrono_literals;

namespace {
// This is the length of sound the sink buffers ahead, converted to bytes in the file's own format
// in play().
constexpr auto kSinkBuffer = 100ms;
// How long after a file's own length its play is taken as ended, whatever the sound server reports: some
// servers (a null sink) report the end only seconds later.
constexpr auto kEndTail = 250ms;
} // namespace

SinkAudioDevice::SinkAudioDevice(QString name, QObject* parent) : AudioDevice(parent), m_name(std::move(name))
{
    m_endTimer.setSingleShot(true);
    // The end timer is the fallback end: it finishes a sink play as played even when the sink has
    // not yet gone idle.
    connect(&m_endTimer, &QTimer::timeout, this, [this] {
        if (m_sink && m_mode == Mode::Playing)
            finish(true);
    });
}

SinkAudioDevice::~SinkAudioDevice()
{
    endSink();
    delete m_media;
}

QString SinkAudioDevice::probe()
{
    // The statics and call_once make the check and its log run once per process, even if several
    // threads ask at once; every later call returns the same text.
    static std::once_flag once;
    static QString why;
    std::call_once(once, [] {
        if (QMediaDevices::audioOutputs().isEmpty()) {
            why = QStringLiteral("no audio output (no sound server or sound card); announcements keep their "
                                 "timing but are not heard");
            qCWarning(lcVoice).noquote() << "sound:" << why;
            return;
        }
        // Said once, so whoever sets a service up sees where its announcements go.
        const QAudioDevice out = QMediaDevices::defaultAudioOutput();
        const QByteArray server = qgetenv("PULSE_SERVER");
        qCInfo(lcVoice).noquote() << "sound: announcements play on" << out.description()
                                  << QStringLiteral("(%1)").arg(QString::fromUtf8(out.id()))
                                  << (server.isEmpty()
                                          ? QString()
                                          : QStringLiteral("through %1").arg(QString::fromLocal8Bit(server)));
    });
    return why;
}

QtAudioDevice& SinkAudioDevice::media()
{
    if (!m_media) {
        // The media player needs a Clock for its watchdog, so this device owns one, made together
        // with the player.
        m_clock = std::make_unique<SystemClock>();
        m_media = new QtAudioDevice(*m_clock, m_name);
        m_media->setVolume(m_volume);
        // The end is forwarded only while this device is playing on the media route, so an end
        // that arrives after stop or after a switch to the sink route is not reported.
        connect(m_media, &AudioDevice::done, this, [this](bool ok) {
            if (m_onMedia && m_mode == Mode::Playing)
                finish(ok);
        });
    }
    return *m_media;
}

bool SinkAudioDevice::open(const QString& path)
{
    // Whatever was playing on either route is stopped first, and the previous PCM is dropped, so a
    // failed open leaves nothing to play.
    endSink();
    if (m_onMedia && m_media)
        m_media->stop();
    m_file = path;
    m_onMedia = false;
    m_pcm = {};
    if (!QFileInfo(path).isFile()) {
        m_mode = Mode::NotOpen;
        return false;
    }
    // Files readPcm can read go to the sink; anything it does not return goes to the media player.
    if (auto pcm = WavInfo::readPcm(path)) {
        m_pcm = std::move(*pcm);
        m_mode = Mode::Stopped;
        return true;
    }
    m_onMedia = true;
    m_mode = media().open(path) ? Mode::Stopped : Mode::NotOpen;
    return m_mode != Mode::NotOpen;
}

void SinkAudioDevice::play()
{
    if (m_mode == Mode::NotOpen) {
        QMetaObject::invokeMethod(
            this, [this] { emit done(false); }, Qt::QueuedConnection);
        return;
    }
    if (m_mode == Mode::Playing)
        return;
    const bool resume = m_mode == Mode::Paused;
    m_mode = Mode::Playing;
    if (m_onMedia) {
        media().play();
        return;
    }
    // Resuming a paused sink continues where it was suspended, and armEnd counts only the time
    // left after m_playedMs.
    if (resume && m_sink) {
        m_sink->resume();
        armEnd();
        return;
    }
    // A fresh play starts at the beginning of the buffer with no time played.
    endSink();
    m_playedMs = 0;
    QAudioFormat format;
    format.setSampleRate(m_pcm.sampleRate);
    format.setChannelCount(m_pcm.channels);
    // Samples that are not float, 8-bit or 16-bit are taken as 32-bit integers.
    format.setSampleFormat(m_pcm.floatSamples          ? QAudioFormat::Float
                           : m_pcm.bitsPerSample == 8  ? QAudioFormat::UInt8
                           : m_pcm.bitsPerSample == 16 ? QAudioFormat::Int16
                                                       : QAudioFormat::Int32);
    m_sink = new QAudioSink(QMediaDevices::defaultAudioOutput(), format, this);
    m_sink->setVolume(m_volume);
    // A short buffer: the end of a word is reported when the sound server has played it, and a server's
    // default buffer of seconds would stretch every pause between words by as much.
    m_sink->setBufferSize(format.bytesForDuration(qint64(std::chrono::microseconds(kSinkBuffer).count())));
    connect(m_sink, &QAudioSink::stateChanged, this, &SinkAudioDevice::onSinkState);
    m_buffer.close();
    m_buffer.setData(m_pcm.data);
    m_buffer.open(QIODevice::ReadOnly);
    m_sink->start(&m_buffer);
    armEnd();
    // A sink that fails on start still ends the play, on the next turn, so done is not emitted
    // inside play(). The captured pointer drops the report if another play has replaced the sink
    // by then.
    if (m_sink->error() != QAudio::NoError) {
        qCWarning(lcVoice) << m_name << "the audio output refuses" << m_file << "error" << m_sink->error();
        QMetaObject::invokeMethod(
            this,
            [this, sink = m_sink] {
                if (m_sink == sink && m_mode == Mode::Playing)
                    finish(false);
            },
            Qt::QueuedConnection);
    }
}

void SinkAudioDevice::onSinkState()
{
    if (!m_sink || m_mode != Mode::Playing)
        return;
    // The sink is not touched inside its own signal; the play ends on the next turn of the loop.
    auto endLater = [this, sink = m_sink](bool ok) {
        QMetaObject::invokeMethod(
            this,
            [this, sink, ok] {
                if (m_sink == sink && m_mode == Mode::Playing)
                    finish(ok);
            },
            Qt::QueuedConnection);
    };
    switch (m_sink->state()) {
    case QAudio::IdleState:
        // Idle with data left is an underrun; the sink goes on by itself.
        if (m_buffer.atEnd())
            endLater(true);
        break;
    // A stop with no error raises nothing here; the end timer still ends the play.
    case QAudio::StoppedState:
        if (m_sink->error() != QAudio::NoError) {
            qCWarning(lcVoice) << m_name << "audio output error" << m_sink->error() << "playing" << m_file;
            endLater(false);
        }
        break;
    default:
        break;
    }
}

void SinkAudioDevice::pause()
{
    if (m_mode != Mode::Playing)
        return;
    if (m_onMedia)
        media().pause();
    else if (m_sink)
        m_sink->suspend();
    // Time played is added only while the timer runs. For example, a pause 400 ms into a play
    // leaves m_playedMs at 400, so the resume arms only the remainder.
    if (m_endTimer.isActive())
        m_playedMs += m_since.elapsed();
    m_endTimer.stop();
    m_mode = Mode::Paused;
}

void SinkAudioDevice::stop()
{
    if (m_onMedia && m_media)
        m_media->stop();
    endSink();
    if (m_mode != Mode::NotOpen)
        m_mode = Mode::Stopped;
}

void SinkAudioDevice::prev()
{
    if (m_onMedia && m_media)
        m_media->prev();
    else if (m_buffer.isOpen())
        m_buffer.seek(0);
}

void SinkAudioDevice::close()
{
    // stop() runs first, so the sink is torn down and the media player stopped before the file and
    // PCM are forgotten.
    stop();
    if (m_media)
        m_media->close();
    m_mode = Mode::NotOpen;
    m_file.clear();
    m_pcm = {};
    m_onMedia = false;
}

void SinkAudioDevice::setVolume(double level)
{
    m_volume = std::clamp(level, 0.0, 1.0);
    if (m_sink)
        m_sink->setVolume(m_volume);
    if (m_media)
        m_media->setVolume(m_volume);
}

void SinkAudioDevice::armEnd()
{
    // The length comes from the raw PCM size. For example, 88200 bytes at 44100 Hz, one channel,
    // 16 bits gives 1000000 us; with 400 ms already played the timer gets 600 + 250 = 850 ms. A
    // sample rate of 0 gives a length of 0, so the timer waits only the tail.
    const qint64 lengthUs = m_pcm.sampleRate > 0
                                ? qint64(m_pcm.data.size()) * 1000000 /
                                      (qint64(m_pcm.sampleRate) * m_pcm.channels * (m_pcm.bitsPerSample / 8))
                                : 0;
    const qint64 leftMs =
        std::max<qint64>(0, lengthUs / 1000 - m_playedMs) + std::chrono::milliseconds(kEndTail).count();
    m_since.start();
    m_endTimer.start(int(leftMs));
}

void SinkAudioDevice::endSink()
{
    m_endTimer.stop();
    if (!m_sink)
        return;
    QAudioSink* sink = m_sink;
    // m_sink is cleared and the sink disconnected before stop(), so the state change that stopping
    // causes reaches no handler, and a queued end for this sink finds a different m_sink.
    // deleteLater frees it on a later turn rather than here.
    m_sink = nullptr;
    sink->disconnect(this);
    sink->stop();
    sink->deleteLater();
    m_buffer.close();
}

void SinkAudioDevice::finish(bool ok)
{
    endSink();
    m_mode = Mode::Stopped;
    emit done(ok);
}

std::function<std::unique_ptr<AudioDevice>(const QString& name)>
SinkAudioDevice::threadedFactory(Clock& clock)
{
    // The clock is captured by reference, so it must outlive the factory and every device it
    // makes. Each device gets its own maker for a SinkAudioDevice of that name, with probe as its
    // check.
    return [&clock](const QString& name) -> std::unique_ptr<AudioDevice> {
        return std::make_unique<ThreadedAudioDevice>(
            clock, name, [name] { return std::make_unique<SinkAudioDevice>(name); }, &SinkAudioDevice::probe);
    };
}
