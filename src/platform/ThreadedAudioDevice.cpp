#include "platform/ThreadedAudioDevice.h"

#include "platform/Clock.h"
#include "platform/Logging.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <mutex>
#include <utility>

using namespace std::chrono_literals;

namespace {
// How long closing waits for a back end to finish before leaving its thread behind.
constexpr auto kJoinLimit = 2000ms;
} // namespace

// The way back from the back end's thread. A back end that was given up keeps its channel, whose
// owner is then gone, so nothing it says reaches the device any more.
struct ThreadedAudioDevice::Channel
{
    std::mutex mutex;
    ThreadedAudioDevice* owner = nullptr;
    quint64 generation = 0;

    void send(std::function<void(ThreadedAudioDevice&)> fn)
    {
        std::lock_guard lock(mutex);
        if (!owner)
            return;
        ThreadedAudioDevice* device = owner;
        const quint64 gen = generation;
        QMetaObject::invokeMethod(
            device,
            [device, gen, fn = std::move(fn)] {
                if (device->m_channel && device->m_channel->generation == gen)
                    fn(*device);
            },
            Qt::QueuedConnection);
    }
    void detach()
    {
        std::lock_guard lock(mutex);
        owner = nullptr;
    }
};

struct ThreadedAudioDevice::Worker
{
    QThread thread;
    QObject* host = nullptr;              // lives on thread
    std::unique_ptr<AudioDevice> backend; // made, used and destroyed on thread
    bool made = false;
    quint64 play = 0;
};

ThreadedAudioDevice::ThreadedAudioDevice(Clock& clock, QString name, Backend backend, Probe probe,
                                         QObject* parent)
    : ThreadedAudioDevice(clock, std::move(name), std::move(backend), std::move(probe), Limits{}, parent)
{
}

ThreadedAudioDevice::ThreadedAudioDevice(Clock& clock, QString name, Backend backend, Probe probe,
                                         Limits limits, QObject* parent)
    : AudioDevice(parent), m_clock(clock), m_name(std::move(name)), m_backend(std::move(backend)),
      m_probe(std::move(probe)), m_limits(limits)
{
}

ThreadedAudioDevice::~ThreadedAudioDevice()
{
    cancelWatchdog();
    stopWorker();
}

bool ThreadedAudioDevice::open(const QString& path)
{
    cancelWatchdog();
    ++m_play;
    m_file = path;
    m_playedMs = 0;
    m_openSent = false;
    if (!QFileInfo(path).isFile()) {
        if (m_worker)
            post([](AudioDevice& b, quint64&) { b.stop(); });
        m_mode = Mode::NotOpen;
        return false;
    }
    m_lengthMs = WavInfo::fileDurationMs(path).value_or(-1);
    m_mode = Mode::Stopped;
    return true;
}

void ThreadedAudioDevice::play()
{
    if (m_mode == Mode::NotOpen) {
        qCWarning(lcVoice) << m_name << "play without an open file";
        QMetaObject::invokeMethod(
            this, [this] { emit done(false); }, Qt::QueuedConnection);
        return;
    }
    if (m_mode == Mode::Playing)
        return;
    if (!m_probed) {
        m_probed = true;
        const QString why = m_probe ? m_probe() : QString();
        if (!why.isEmpty())
            goSilent(why);
    }
    const bool resume = m_mode == Mode::Paused;
    m_mode = Mode::Playing;
    m_startedAt = m_clock.elapsedMs();
    if (!m_silent && ensureWorker()) {
        if (!m_openSent) {
            m_openSent = true;
            post([file = m_file](AudioDevice& b, quint64&) { b.open(file); });
        }
        if (!resume)
            ++m_play;
        post([play = m_play](AudioDevice& b, quint64& current) {
            current = play;
            b.play();
        });
    }
    armWatchdog();
}

void ThreadedAudioDevice::pause()
{
    if (m_mode != Mode::Playing)
        return;
    cancelWatchdog();
    m_playedMs += m_clock.elapsedMs() - m_startedAt;
    m_mode = Mode::Paused;
    if (m_worker)
        post([](AudioDevice& b, quint64&) { b.pause(); });
}

void ThreadedAudioDevice::stop()
{
    cancelWatchdog();
    ++m_play;
    m_playedMs = 0;
    if (m_worker)
        post([](AudioDevice& b, quint64&) { b.stop(); });
    if (m_mode != Mode::NotOpen)
        m_mode = Mode::Stopped;
}

void ThreadedAudioDevice::prev()
{
    m_playedMs = 0;
    if (m_worker)
        post([](AudioDevice& b, quint64&) { b.prev(); });
}

void ThreadedAudioDevice::close()
{
    cancelWatchdog();
    ++m_play;
    if (m_worker)
        post([](AudioDevice& b, quint64&) { b.close(); });
    m_mode = Mode::NotOpen;
    m_file.clear();
    m_openSent = false;
}

void ThreadedAudioDevice::setVolume(double level)
{
    m_volume = level;
    if (m_worker)
        post([level](AudioDevice& b, quint64&) { b.setVolume(level); });
}

bool ThreadedAudioDevice::ensureWorker()
{
    if (m_worker)
        return true;
    m_channel = std::make_shared<Channel>();
    m_channel->owner = this;
    m_channel->generation = ++m_generation;
    auto* w = new Worker;
    w->host = new QObject;
    w->host->moveToThread(&w->thread);
    w->thread.setObjectName(QStringLiteral("sound ") + m_name);
    w->thread.start();
    m_worker = w;
    m_sent = 0;
    m_answered = 0;
    m_openSent = false;
    post([level = m_volume](AudioDevice& b, quint64&) { b.setVolume(level); });
    return true;
}

void ThreadedAudioDevice::post(std::function<void(AudioDevice&, quint64&)> command)
{
    Worker* w = m_worker;
    const std::shared_ptr<Channel> ch = m_channel;
    const quint64 n = ++m_sent;
    QMetaObject::invokeMethod(
        w->host,
        [w, ch, n, factory = m_backend, command = std::move(command)] {
            if (!w->made) {
                w->made = true;
                w->backend = factory ? factory() : nullptr;
                if (!w->backend) {
                    ch->send([](ThreadedAudioDevice& d) { d.onNoBackend(); });
                    return;
                }
                // The end of a play goes back through the event loop: whatever the device does next
                // (open the next file) reaches this thread as a new command, never inside this signal.
                QObject::connect(w->backend.get(), &AudioDevice::done, w->host, [w, ch](bool ok) {
                    const quint64 play = w->play;
                    ch->send([play, ok](ThreadedAudioDevice& d) { d.onBackendDone(play, ok); });
                });
            }
            if (!w->backend)
                return;
            command(*w->backend, w->play);
            ch->send([n](ThreadedAudioDevice& d) { d.onAnswered(n); });
        },
        Qt::QueuedConnection);
}

void ThreadedAudioDevice::onAnswered(quint64 command)
{
    m_answered = std::max(m_answered, command);
}

void ThreadedAudioDevice::onBackendDone(quint64 play, bool ok)
{
    if (play != m_play || m_mode != Mode::Playing)
        return;
    if (ok && m_lostReported) {
        m_lostReported = false;
        qCInfo(lcVoice) << m_name << "sound plays again";
        emit soundBack();
    }
    finish(ok);
}

void ThreadedAudioDevice::onNoBackend()
{
    stopWorker();
    goSilent(QStringLiteral("no sound back end can be made"));
}

void ThreadedAudioDevice::giveUp(const QString& why)
{
    ++m_lost;
    qCWarning(lcVoice).noquote() << m_name << why << "- its player is left behind and a new one is made";
    // A thread stuck inside the back end cannot be joined or ended; it is detached and left to finish
    // whenever it comes back.
    m_channel->detach();
    askToClose(m_worker);
    leaveBehind(m_worker);
    m_worker = nullptr;
    m_channel.reset();
    m_openSent = false;
    if (m_lost >= m_limits.maxRebuilds) {
        goSilent(QStringLiteral("the sound back end stopped answering %1 times; sounds stay off until the "
                                "program is restarted")
                     .arg(m_lost));
        return;
    }
    m_lostReported = true;
    emit soundLost(why);
}

void ThreadedAudioDevice::goSilent(const QString& why)
{
    if (m_silent)
        return;
    m_silent = true;
    m_lostReported = true;
    if (m_mode == Mode::Playing)
        armWatchdog();
    emit soundLost(why);
}

void ThreadedAudioDevice::finish(bool ok)
{
    cancelWatchdog();
    m_mode = Mode::Stopped;
    m_playedMs = 0;
    emit done(ok);
}

void ThreadedAudioDevice::armWatchdog()
{
    cancelWatchdog();
    std::chrono::milliseconds left;
    if (m_lengthMs >= 0)
        left = std::chrono::milliseconds(std::max<qint64>(0, m_lengthMs - m_playedMs));
    else
        left = m_silent ? m_limits.silentLength : m_limits.unknownLength;
    if (!m_silent)
        left += m_limits.margin;
    m_watchdog = m_clock.after(left, [this] {
        m_watchdog = 0;
        onWatchdog();
    });
}

void ThreadedAudioDevice::cancelWatchdog()
{
    if (m_watchdog) {
        m_clock.cancel(m_watchdog);
        m_watchdog = 0;
    }
}

void ThreadedAudioDevice::onWatchdog()
{
    if (m_mode != Mode::Playing)
        return;
    if (m_silent) {
        finish(true);
        return;
    }
    if (m_worker && m_answered < m_sent) {
        giveUp(QStringLiteral("the sound back end stopped answering while playing %1").arg(m_file));
        finish(false);
        return;
    }
    qCWarning(lcVoice) << m_name << "no end reported for" << m_file << "; taken as played";
    if (m_worker)
        post([](AudioDevice& b, quint64&) { b.stop(); });
    finish(true);
}

// The worker's thread drops its back end and ends as soon as it is back in its loop.
void ThreadedAudioDevice::askToClose(Worker* w)
{
    QMetaObject::invokeMethod(
        w->host,
        [w] {
            w->backend.reset();
            w->thread.quit();
        },
        Qt::QueuedConnection);
}

// Nobody waits for a thread left behind (asked to close already). When its back end comes back, the thread
// destroys it there and ends, and the worker is freed on the program's thread; a back end that never comes
// back keeps its thread to the end of the program. Neither needs the device, which may be gone by then.
void ThreadedAudioDevice::leaveBehind(Worker* w)
{
    auto freed = std::make_shared<bool>(false);
    auto free = [w, freed] {
        if (std::exchange(*freed, true))
            return;
        w->thread.wait();
        delete w->host;
        delete w;
    };
    QObject::connect(&w->thread, &QThread::finished, QCoreApplication::instance(), free,
                     Qt::QueuedConnection);
    // It may have ended before it could be told.
    if (w->thread.isFinished())
        free();
}

void ThreadedAudioDevice::stopWorker()
{
    Worker* w = m_worker;
    if (!w)
        return;
    m_worker = nullptr;
    m_channel->detach();
    m_channel.reset();
    askToClose(w);
    if (!w->thread.wait(QDeadlineTimer(kJoinLimit))) {
        qCWarning(lcVoice) << m_name << "sound back end does not close; left behind";
        leaveBehind(w);
        return;
    }
    delete w->host;
    delete w;
}
