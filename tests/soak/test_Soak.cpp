// The hall must never stop. Two soaks, each checking what must hold all along rather than recorded
// bytes: the event loop answers every second, every announcement item is played or reported (never lost
// silently), resident memory stays flat and the processor is not kept busy.
//
// - FakeClockDay: the program's own branch (link, queue engine, printing, ledger, schedule and voice),
//   against the simulated hall with the demo's random customers, on the fake clock for QC_SOAK_HOURS
//   simulated hours (8 in scripts/soak). The sound devices are the program's own, on a machine without
//   an audio output: their plays are timed on the clock.
// - RealTimeDemo: the program itself (mMain, its window, its sound back end) in this process as --demo
//   runs it, the simulator on a pseudo-terminal, the generated demo voices, for QC_SOAK_SECONDS real
//   seconds; QC_SOAK_SOUND=none runs it where no sound server answers, null-sink starts a sound server
//   with a null sink for it. QC_SOAK_VERBOSE=1 prints every message of the program with its time.
#include "FakeHall.h"
#include "HallSimulator.h"
#include "LoopWatch.h"
#include "ProcessCpu.h"
#include "SimLine.h"
#include "app/mMain.h"
#include "boardtext/VniText.h"
#include "branch/DemoData.h"
#include "config/Configuration.h"
#include "core/HallState.h"
#include "core/NumberLedger.h"
#include "link/ControllerLink.h"
#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/LinePrinter.h"
#include "platform/Prompter.h"
#include "platform/SerialLine.h"
#include "platform/SettingsStore.h"
#include "platform/ThreadedAudioDevice.h"
#include "printing/TicketPrinter.h"
#include "queue/QueueEngine.h"
#include "voice/DemoVoices.h"
#include "voice/SoundSettings.h"
#include "voice/VoiceSystem.h"
#include "windows/main/frmMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {
double envNumber(const char* name, double fallback)
{
    bool ok = false;
    const double v = qEnvironmentVariable(name).toDouble(&ok);
    return ok && v > 0 ? v : fallback;
}

// Every item the composer queued is accounted for: dropped from a full ring (and reported), skipped for
// want of a file (and reported), started on the device, or still waiting.
void expectEveryItemAccountedFor(VoiceSystem& voice, int ended, int failed)
{
    SoundQueue& q = voice.queue();
    quint64 pending = 0;
    for (int i = 1; i <= SoundQueue::kSlots; ++i)
        pending += q.slot(i).pending != 0;
    const SoundPlayer& p = voice.player();
    EXPECT_EQ(q.appended, q.dropped + p.started() + p.skipped() + pending)
        << "appended " << q.appended << " dropped " << q.dropped << " started " << p.started() << " skipped "
        << p.skipped() << " pending " << pending;
    // Each started play ended (played, or failed and said so), but the one playing now.
    EXPECT_LE(p.started() - quint64(ended + failed), 1u)
        << "started " << p.started() << " ended " << ended << " failed " << failed;
}

// Speaker list 0 of synthetic words, 200 to 700 ms long, as long as spoken digits are.
void writeSyntheticVoices(const QString& dir)
{
    QDir().mkpath(dir + QStringLiteral("/words"));
    SoundSettings sound;
    sound.chkVersion = 1;
    sound.chkLanguage = {1, 0, 0};
    for (int k = 0; k < SoundQueue::kEntries; ++k) {
        const QString rel = QStringLiteral("words/%1.wav").arg(k);
        const int ms = 200 + (k * 97) % 500;
        const quint32 dataBytes = quint32(ms) * 16;
        QByteArray h("RIFF");
        auto le32 = [&h](quint32 v) { h.append(reinterpret_cast<const char*>(&v), 4); };
        auto le16 = [&h](quint16 v) { h.append(reinterpret_cast<const char*>(&v), 2); };
        le32(36 + dataBytes);
        h += "WAVEfmt ";
        le32(16);
        le16(1);
        le16(1);
        le32(8000);
        le32(16000);
        le16(2);
        le16(16);
        h += "data";
        le32(dataBytes);
        h += QByteArray(qsizetype(dataBytes), '\0');
        QFile f(dir + QLatin1Char('/') + rel);
        if (f.open(QIODevice::WriteOnly))
            f.write(h);
        sound.lstSpeaKer[0].append(rel.toUtf8());
    }
    sound.save(QDir(dir).filePath(QStringLiteral("sound.txt")));
}
} // namespace

TEST(Soak, FakeClockDay)
{
    const double hours = envNumber("QC_SOAK_HOURS", 1);
    QLoggingCategory::setFilterRules(QStringLiteral("qc.*.info=false\nqc.*.debug=false"));
    // The program's own players where no audio output exists: nothing but the clock paces the words.
    FakeHall::Setup setup;
    setup.start = QDateTime(QDate(2026, 12, 4), QTime(8, 0));
    setup.prepare = writeSyntheticVoices;
    setup.audio = [](Clock& clock, const QString& name) -> std::unique_ptr<AudioDevice> {
        return std::make_unique<ThreadedAudioDevice>(
            clock, name, [] { return std::unique_ptr<AudioDevice>(); },
            [] { return QStringLiteral("no audio output on this machine"); });
    };
    FakeHall h(setup);
    FakeClock& clock = h.clock;
    HallSimulator& sim = h.sim;
    VoiceSystem& voice = *h.voice;
    int ended = 0;
    int failed = 0;
    QObject::connect(&voice.device(QStringLiteral("mci")), &AudioDevice::done,
                     [&](bool ok) { ok ? ++ended : ++failed; });

    sim.setRecordLimit(64);
    ASSERT_TRUE(h.start());

    // The demo's customers: the simulator looks round every 0.7 s, a customer comes one time in three.
    ClockTimer customers(clock);
    customers.setInterval(700ms);
    QObject::connect(&customers, &ClockTimer::timeout, &sim, &HallSimulator::lookRound);
    customers.setEnabled(true);
    int calls = 0;
    QObject::connect(&sim, &HallSimulator::hallEvent, &sim,
                     [&](const QString& e) { calls += e.contains(QLatin1String(" is told to call ")); });

    const qint64 endMs = qint64(hours * 3600000.0);
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = processCpuSeconds(getpid());
    double rssWarm = -1;
    qint64 longestSecond = 0;
    while (clock.elapsedMs() < endMs) {
        const qint64 before = wall.elapsed();
        clock.advance(1000ms);
        longestSecond = std::max(longestSecond, wall.elapsed() - before);
        if (rssWarm < 0 && clock.elapsedMs() >= std::min<qint64>(endMs / 4, 3600000))
            rssWarm = residentMiB();
    }
    // The day's last words are said, nobody new comes.
    customers.setEnabled(false);
    clock.advance(120s);
    const double rssEnd = residentMiB();
    const double cpu = processCpuSeconds(getpid()) - cpuStart;
    h.link->Stop();

    const double wallSeconds = double(wall.elapsed()) / 1000.0;
    std::printf(
        "fake-clock day: %.1f simulated hours in %.1f s wall, %.1f s CPU; %d tickets, %d calls; sound "
        "items %llu queued, %llu played, %llu dropped (queue full); longest simulated second %lld "
        "ms; RSS %.1f MiB after warm-up, %.1f MiB at the end\n",
        hours, wallSeconds, cpu, int(sim.devices().ticketCount()), calls,
        static_cast<unsigned long long>(voice.queue().appended), static_cast<unsigned long long>(ended),
        static_cast<unsigned long long>(voice.queue().dropped), static_cast<long long>(longestSecond),
        rssWarm, rssEnd);
    EXPECT_GT(sim.devices().ticketCount(), size_t(hours * 3600 / 0.7 / 3 * 0.5));
    EXPECT_GT(calls, int(hours * 3600 / 0.7 / 3 * 0.5));
    EXPECT_GT(ended, calls) << "the calls were announced";
    expectEveryItemAccountedFor(voice, ended, failed);
    EXPECT_EQ(failed, 0);
    EXPECT_LT(longestSecond, 1000) << "one simulated second took longer than a real one";
    EXPECT_LT(rssEnd - rssWarm, std::max(2.0, rssWarm * 0.05) + sanitizerSlackMiB()) << "resident memory grew over the day";
    // The whole day's work on one core: well under a real second per simulated minute.
    EXPECT_LT(cpu, hours * 60 * 1.0);
}

namespace {
// A sound server with only a null sink, in a scratch directory, for as long as the object lives.
class NullSinkServer
{
public:
    bool start(const QString& dir, QString* why)
    {
        const QString pulse = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (pulse.isEmpty()) {
            *why = QStringLiteral("pulseaudio is not installed (scripts/setup installs it)");
            return false;
        }
        m_socket = dir + QStringLiteral("/pulse.sock");
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
        env.insert(QStringLiteral("HOME"), dir);
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.start(
            pulse, {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                    QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disable-shm"),
                    QStringLiteral("-L"), QStringLiteral("module-null-sink"), QStringLiteral("-L"),
                    QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(m_socket)});
        if (!m_server.waitForStarted(5000)) {
            *why = QStringLiteral("pulseaudio does not start");
            return false;
        }
        for (int i = 0; i < 100 && !QFile::exists(m_socket); ++i)
            QThread::msleep(50);
        if (!QFile::exists(m_socket)) {
            *why =
                QStringLiteral("pulseaudio opened no socket: ") + QString::fromLocal8Bit(m_server.readAll());
            return false;
        }
        return true;
    }
    QString address() const { return QStringLiteral("unix:") + m_socket; }
    ~NullSinkServer()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(3000))
                m_server.kill();
            m_server.waitForFinished(3000);
        }
    }

private:
    QProcess m_server;
    QString m_socket;
};

QStringList g_messages;
QtMessageHandler g_previous = nullptr;
void keepMessage(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    if (qEnvironmentVariableIsSet("QC_SOAK_VERBOSE"))
        std::fprintf(stderr, "%s %s\n", qPrintable(QTime::currentTime().toString("HH:mm:ss.zzz")),
                     qPrintable(msg));
    if (type >= QtWarningMsg)
        g_messages << QString::fromLatin1(ctx.category ? ctx.category : "") + QStringLiteral(": ") + msg;
    if (g_previous && type >= QtWarningMsg)
        g_previous(type, ctx, msg);
}

bool runFor(std::chrono::milliseconds limit, const std::function<bool()>& done = {})
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done && done())
            loop.quit();
    });
    check.start(20);
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
    return done && done();
}
} // namespace

TEST(Soak, RealTimeDemo)
{
    const QString sound = qEnvironmentVariable("QC_SOAK_SOUND", QStringLiteral("none"));
    const int seconds = int(envNumber("QC_SOAK_SECONDS", 30));
    for (const char* tool : {"espeak-ng", "sox"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Where no sound server may answer, none does; a null sink gets a server of its own.
    NullSinkServer server;
    if (sound == QLatin1String("null-sink")) {
        QString why;
        if (!server.start(dir.path(), &why))
            GTEST_SKIP() << why.toStdString();
        qputenv("PULSE_SERVER", server.address().toUtf8());
    } else {
        qputenv("PULSE_SERVER", "unix:/nonexistent/quvelcall-soak");
    }
    if (!qEnvironmentVariableIsSet("QC_SOAK_VERBOSE"))
        QLoggingCategory::setFilterRules(QStringLiteral("qc.*.info=false\nqc.*.debug=false"));

    const QString data = dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data));
    DemoData::prepare(data);
    {
        DemoVoices voices;
        bool made = false;
        QString message;
        QObject::connect(&voices, &DemoVoices::finished, [&](bool ok, const QString& text) {
            made = ok;
            message = text;
        });
        voices.start(data, QStringLiteral("100"));
        runFor(180s, [&] { return !voices.running(); });
        ASSERT_TRUE(made) << message.toStdString();
    }

    HallSimulator sim;
    if (!sim.start())
        GTEST_SKIP() << "no pseudo-terminal on this machine";
    sim.setRandomCustomers(true);
    sim.setRecordLimit(1000);
    int calls = 0;
    int tickets = 0;
    QObject::connect(&sim, &HallSimulator::hallEvent, &sim, [&](const QString& e) {
        calls += e.contains(QLatin1String(" is told to call "));
        tickets += e.contains(QLatin1String(" printed ticket "));
    });

    g_messages.clear();
    g_previous = qInstallMessageHandler(keepMessage);
    CommandLine options;
    options.dataDir = data;
    options.serialDevice = sim.devicePath();
    options.demo = true;
    SystemClock clock;
    MemorySettingsStore settings;
    settings.setValue(QStringLiteral("STARTUP"), QStringLiteral("PORTSPEED"), QStringLiteral("7"));
    ScriptedPrompter prompter;
    auto program = std::make_unique<mMain>(options, clock, settings, prompter);
    ASSERT_TRUE(program->Main());
    VoiceSystem& voice = program->voice();
    int ended = 0;
    int failed = 0;
    QObject::connect(&voice.device(QStringLiteral("mci")), &AudioDevice::done,
                     [&](bool ok) { ok ? ++ended : ++failed; });

    LoopWatch watch(1000ms);
    QElapsedTimer wall;
    wall.start();
    runFor(std::chrono::milliseconds(seconds * 250));
    const double rssWarm = residentMiB();
    const double cpuWarm = processCpuSeconds(getpid());
    const qint64 warmAt = wall.elapsed();
    runFor(std::chrono::milliseconds(seconds * 750));
    const double rssEnd = residentMiB();
    const double cpuShare =
        (processCpuSeconds(getpid()) - cpuWarm) / (double(wall.elapsed() - warmAt) / 1000.0);
    const QString status = program->mainWindow()->statusText();

    // The stop signal closes the main window: it must end at once, day saved.
    bool finished = false;
    QObject::connect(program.get(), &mMain::finished, [&] { finished = true; });
    QElapsedTimer closing;
    closing.start();
    program->mainWindow()->close();
    EXPECT_TRUE(runFor(10s, [&] { return finished; }));
    const qint64 closeMs = closing.elapsed();
    expectEveryItemAccountedFor(voice, ended, failed);
    const auto longest = watch.longest();
    // The queue belongs to the program: read what it counted before the program goes.
    const quint64 dropped = voice.queue().dropped;
    program.reset();
    qInstallMessageHandler(g_previous);

    const QStringList noOutput = g_messages.filter(QStringLiteral("no audio output"));
    const QStringList connectLines = g_messages.filter(QStringLiteral("connect"), Qt::CaseInsensitive);
    std::printf(
        "real-time demo (%s): %d s, %d tickets, %d calls, %d sound plays ended, %d failed, %llu items "
        "dropped (queue full); longest event-loop answer %lld ms; RSS %.1f MiB at a quarter, %.1f MiB "
        "at the end; CPU %.0f%% of one core; closed in %lld ms; %lld warnings; status \"%s\"\n",
        qPrintable(sound), seconds, tickets, calls, ended, failed, static_cast<unsigned long long>(dropped),
        static_cast<long long>(longest.count()), rssWarm, rssEnd, cpuShare * 100,
        static_cast<long long>(closeMs), static_cast<long long>(g_messages.size()), qPrintable(status));

    EXPECT_LT(longest, 5s) << "the event loop stopped answering";
    EXPECT_GT(tickets, 0);
    EXPECT_GT(calls, 0);
    EXPECT_GT(ended, 0) << "nothing was announced";
    EXPECT_LT(rssEnd - rssWarm, std::max(4.0, rssWarm * 0.1) + sanitizerSlackMiB()) << "resident memory grew";
    EXPECT_LT(cpuShare, 0.5);
    if (sound == QLatin1String("null-sink")) {
        EXPECT_EQ(failed, 0);
        EXPECT_TRUE(noOutput.isEmpty()) << noOutput.join('\n').toStdString();
        EXPECT_FALSE(status.contains(QLatin1String("No sound"))) << status.toStdString();
    } else {
        // One clear warning, not a line per attempt.
        EXPECT_EQ(noOutput.size(), 1) << g_messages.join('\n').toStdString();
        EXPECT_LE(connectLines.size(), 2) << connectLines.join('\n').toStdString();
        EXPECT_TRUE(status.contains(QLatin1String("No sound: no audio output"))) << status.toStdString();
    }
}
