// The media back end behind the announcements runs on a thread of its own. The freeze that stopped a
// hall: the back end reported the end of a play from inside a signal, the player opened the next file
// from inside that signal, and the back end's open waited for the signal to return. These back ends
// reproduce that pattern, and one that hangs for good.
#include "LoopWatch.h"
#include "VoiceFixture.h"
#include "platform/Clock.h"
#include "platform/ThreadedAudioDevice.h"
#include "WaitUntil.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <mutex>

using namespace std::chrono_literals;

namespace {
struct Counters
{
    std::atomic<int> made{0};
    std::atomic<int> opens{0};
    std::atomic<int> plays{0};
    std::atomic<int> frozen{0}; // opens that waited for a signal that could not return
    std::atomic<int> destroyed{0};
};

// Ends each play from inside its done signal; open waits until that signal has returned. Called from
// inside the signal, on the same thread, the wait can never end by itself: it gives up after a bound
// and counts a freeze.
class SelfWaitingDevice : public AudioDevice
{
public:
    SelfWaitingDevice(std::shared_ptr<Counters> c, std::chrono::milliseconds bound)
        : m_c(std::move(c)), m_bound(bound)
    {
        ++m_c->made;
    }
    ~SelfWaitingDevice() override { ++m_c->destroyed; }
    bool open(const QString& path) override
    {
        ++m_c->opens;
        std::unique_lock lock(m_mutex);
        if (!m_wake.wait_for(lock, m_bound, [this] { return !m_inSignal; }))
            ++m_c->frozen;
        m_file = path;
        m_mode = Mode::Stopped;
        return true;
    }
    void play() override
    {
        ++m_c->plays;
        m_mode = Mode::Playing;
        QTimer::singleShot(10ms, this, [this] {
            if (m_mode != Mode::Playing)
                return;
            m_mode = Mode::Stopped;
            setInSignal(true);
            emit done(true);
            setInSignal(false);
        });
    }
    void pause() override { m_mode = Mode::Paused; }
    void stop() override { m_mode = Mode::Stopped; }
    void prev() override {}
    void close() override { m_mode = Mode::NotOpen; }
    Mode mode() const override { return m_mode; }
    QString fileName() const override { return m_file; }
    void setVolume(double) override {}

private:
    void setInSignal(bool on)
    {
        {
            std::lock_guard lock(m_mutex);
            m_inSignal = on;
        }
        m_wake.notify_all();
    }
    std::shared_ptr<Counters> m_c;
    std::chrono::milliseconds m_bound;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_inSignal = false;
    QString m_file;
    Mode m_mode = Mode::NotOpen;
};

// A back end whose open never returns until the test lets it go.
class HangingDevice : public SelfWaitingDevice
{
public:
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable cv;
        bool open = false;
        void release()
        {
            {
                std::lock_guard lock(mutex);
                open = true;
            }
            cv.notify_all();
        }
    };
    HangingDevice(std::shared_ptr<Counters> c, std::shared_ptr<Gate> gate)
        : SelfWaitingDevice(std::move(c), 10ms), m_gate(std::move(gate))
    {
    }
    bool open(const QString& path) override
    {
        std::unique_lock lock(m_gate->mutex);
        m_gate->cv.wait(lock, [this] { return m_gate->open; });
        return SelfWaitingDevice::open(path);
    }

private:
    std::shared_ptr<Gate> m_gate;
};

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    return waitUntil(done, limit);
}

// A call from counter 2 for number 0017 in Vietnamese: the chime and seven words.
constexpr int kFilesOfCall = 8;

class ThreadedDevice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.filePath(QStringLiteral("t0")));
        for (int k = 0; k < SoundQueue::kEntries; ++k)
            ASSERT_TRUE(writeWave(dir.filePath(QStringLiteral("t0/%1.wav").arg(k)), 40));
    }
    void makeVoice(ThreadedAudioDevice::Backend backend, ThreadedAudioDevice::Limits limits = {})
    {
        voice = std::make_unique<VoiceSystem>(
            DataDir(dir.path()), hall, [&, backend, limits](const QString& name) {
                auto d = std::make_unique<ThreadedAudioDevice>(clock, name, backend,
                                                               ThreadedAudioDevice::Probe{}, limits);
                if (name == QLatin1String("mci"))
                    mci = d.get();
                return d;
            });
        auto& s = voice->settings();
        for (int k = 0; k < SoundQueue::kEntries; ++k)
            s.lstSpeaKer[0].append(QStringLiteral("t0/%1.wav").arg(k).toUtf8());
        voice->buildSoundTables();
        voice->Snd_init();
        QObject::connect(mci, &AudioDevice::done, [this](bool ok) { ok ? ++endedOk : ++failed; });
        QObject::connect(voice.get(), &VoiceSystem::soundStatusChanged,
                         [this](const QString& text) { statuses << text; });
    }
    void announceCall()
    {
        voice->announcer().PlayFormatNewNotify(" 20017", 0);
        voice->announcer().PlayCallNewModify(" 20017   ", 0);
    }

    QTemporaryDir dir;
    SystemClock clock;
    HallState hall;
    std::unique_ptr<VoiceSystem> voice;
    ThreadedAudioDevice* mci = nullptr;
    int endedOk = 0;
    int failed = 0;
    QStringList statuses;
};
} // namespace

// The fake is faithful: wired straight to the player, as the media player was, every next file is
// opened from inside the end signal of the one before, and each such open freezes.
TEST_F(ThreadedDevice, TheFakeBackEndFreezesWhenOpenedFromItsOwnSignal)
{
    auto counters = std::make_shared<Counters>();
    voice = std::make_unique<VoiceSystem>(DataDir(dir.path()), hall, [&](const QString&) {
        return std::make_unique<SelfWaitingDevice>(counters, 100ms);
    });
    auto& s = voice->settings();
    for (int k = 0; k < SoundQueue::kEntries; ++k)
        s.lstSpeaKer[0].append(QStringLiteral("t0/%1.wav").arg(k).toUtf8());
    voice->buildSoundTables();
    voice->Snd_init();
    announceCall();
    ASSERT_TRUE(runUntil([&] { return !voice->player().active(); }, 20s));
    EXPECT_EQ(counters->plays.load(), kFilesOfCall);
    EXPECT_EQ(counters->frozen.load(), kFilesOfCall - 1);
}

// Behind the threaded device the same back end never sees a call from inside its own signal: every
// file plays, no open waits, and the event loop answers all along.
TEST_F(ThreadedDevice, NoBackEndCallIsMadeFromInsideItsOwnSignal)
{
    auto counters = std::make_shared<Counters>();
    makeVoice([counters] { return std::make_unique<SelfWaitingDevice>(counters, 10s); });
    EXPECT_FALSE(mci->hasBackend()) << "nothing is made before the first play";
    EXPECT_EQ(counters->made.load(), 0);
    LoopWatch watch(100ms);
    for (int call = 0; call < 3; ++call)
        announceCall();
    ASSERT_TRUE(
        runUntil([&] { return endedOk + failed >= 3 * kFilesOfCall && !voice->player().active(); }, 30s))
        << endedOk << " ended, " << failed << " failed";
    EXPECT_EQ(endedOk, 3 * kFilesOfCall);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(counters->frozen.load(), 0);
    EXPECT_EQ(counters->made.load(), 1);
    EXPECT_LT(watch.longest(), 2s);
    EXPECT_TRUE(statuses.isEmpty()) << statuses.join('\n').toStdString();
}

// A back end that hangs for good costs one file: its play is ended by the watchdog, the hall's loop
// goes on (a poll timer keeps its pace), the status says the sound stopped, and the next file plays on a
// new back end, after which the status clears.
TEST_F(ThreadedDevice, AHungBackEndIsLeftBehindAndTheHallGoesOn)
{
    auto counters = std::make_shared<Counters>();
    auto gate = std::make_shared<HangingDevice::Gate>();
    auto made = std::make_shared<std::atomic<int>>(0);
    ThreadedAudioDevice::Limits limits;
    limits.margin = 300ms;
    makeVoice(
        [counters, gate, made]() -> std::unique_ptr<AudioDevice> {
            if ((*made)++ == 0)
                return std::make_unique<HangingDevice>(counters, gate);
            return std::make_unique<SelfWaitingDevice>(counters, 10s);
        },
        limits);
    LoopWatch watch(100ms);
    int polls = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] { ++polls; });
    poll.start(100ms);
    QElapsedTimer elapsed;
    elapsed.start();

    announceCall();
    ASSERT_TRUE(runUntil([&] { return endedOk + failed >= kFilesOfCall && !voice->player().active(); }, 30s))
        << endedOk << " ended, " << failed << " failed";
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(endedOk, kFilesOfCall - 1);
    EXPECT_EQ(mci->lostBackends(), 1);
    EXPECT_EQ(made->load(), 2);
    EXPECT_EQ(counters->frozen.load(), 0);
    ASSERT_EQ(statuses.size(), 2) << statuses.join('\n').toStdString();
    EXPECT_TRUE(statuses[0].startsWith(QLatin1String("No sound: the sound back end stopped answering")))
        << statuses[0].toStdString();
    EXPECT_TRUE(statuses[1].isEmpty());
    EXPECT_LT(watch.longest(), 2s);
    EXPECT_GE(polls, int(elapsed.elapsed() / 100) / 2) << "the hall's timer lost its pace";

    // The next call plays on the new back end without a further loss.
    announceCall();
    ASSERT_TRUE(runUntil([&] { return endedOk >= 2 * kFilesOfCall - 1 && !voice->player().active(); }, 30s));
    EXPECT_EQ(mci->lostBackends(), 1);
    voice.reset();
    gate->release();
    EXPECT_TRUE(runUntil([&] { return counters->destroyed == counters->made; }, 10s))
        << counters->destroyed << " of " << counters->made << " back ends destroyed";
}

// A back end that keeps hanging is not rebuilt without end: after the limit the device stays silent,
// timing its plays, and says so once.
TEST_F(ThreadedDevice, AfterTooManyLossesTheDeviceStaysSilentButKeepsThePace)
{
    auto counters = std::make_shared<Counters>();
    auto gate = std::make_shared<HangingDevice::Gate>();
    ThreadedAudioDevice::Limits limits;
    limits.margin = 100ms;
    limits.maxRebuilds = 2;
    makeVoice([counters, gate] { return std::make_unique<HangingDevice>(counters, gate); }, limits);
    announceCall();
    ASSERT_TRUE(runUntil([&] { return endedOk + failed >= kFilesOfCall && !voice->player().active(); }, 30s));
    EXPECT_EQ(failed, 2);
    EXPECT_EQ(endedOk, kFilesOfCall - 2);
    EXPECT_TRUE(mci->silent());
    ASSERT_FALSE(statuses.isEmpty());
    EXPECT_TRUE(statuses.last().contains(QLatin1String("stopped answering 2 times")))
        << statuses.join('\n').toStdString();
    voice.reset();
    gate->release();
    // The back ends left behind come back once let go: each is destroyed and its thread ends.
    EXPECT_TRUE(runUntil([&] { return counters->destroyed == counters->made; }, 10s))
        << counters->destroyed << " of " << counters->made << " back ends destroyed";
}
