/*
 * Runs the real program against the simulator binary over a pseudo-terminal, with faults and a
 * hang-up at 40 s, and checks the program keeps running and stays idle afterwards. The simulator's
 * recording is then parsed into frames and its poll commands are replayed against the expected
 * pass order: FF, then AA with the same counts, then at most one counter from 1 to 4. Passes must
 * also be at least about 0.1 s apart.
 */
#include "BinDir.h"
#include "ProcessCpu.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <unistd.h>

namespace {
struct Frame
{
    qint64 atMs;
    QByteArray kind;
    QByteArray body; // between STX and ETX
};

// Each line is "time kind raw". Raw is everything after the first two fields, so spaces inside a
// frame survive. Lines with fewer than three fields, such as the trailing empty one, are skipped,
// and a missing file gives an empty vector.
std::vector<Frame> readRecord(const QString& path)
{
    std::vector<Frame> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() < 3)
            continue;
        QByteArray raw = line.mid(parts[0].size() + parts[1].size() + 2);
        // The "<STX>" and "<ETX>" tags are five characters each, so the body is what lies between
        // them. Frames without both tags keep their tags.
        if (raw.startsWith("<STX>") && raw.endsWith("<ETX>"))
            raw = raw.mid(5, raw.size() - 10);
        out.push_back({parts[0].toLongLong(), parts[1], raw});
    }
    return out;
}

// CPU seconds (user + system) of a process so far.
void waitFor(const std::function<bool()>& done, int ms)
{
    // Polls the condition every 50 ms on the calling thread and returns once it holds or the time
    // runs out, without reporting which happened.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QThread::msleep(50);
}
} // namespace

// A few hundred passes with faults on the line (silence, late and corrupt answers, garbage, a frame too
// long), then the line hangs up: the frames must follow the polling order throughout, and the program
// must survive the hang-up without spinning.
TEST(LinkAgainstSim, PollsThroughFaultsAndSurvivesHangUp)
{
    if (!QFile::exists(kBin + QStringLiteral("/quvelcall-sim")))
        GTEST_SKIP() << "no simulator in this build";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.filePath(QStringLiteral("cfg/VARNETT")));
    {
        QFile conf(dir.filePath(QStringLiteral("cfg/VARNETT/QuvelCall.conf")));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        // The program reads its settings from this file, because XDG_CONFIG_HOME is pointed at the
        // cfg directory below.
        conf.write("[STARTUP]\nPORTSPEED=7\n");
    }
    const QString record = dir.filePath(QStringLiteral("record.txt"));

    QProcess sim;
    QElapsedTimer sinceSim;
    sinceSim.start();
    sim.start(kBin + QStringLiteral("/quvelcall-sim"),
              {QStringLiteral("--record"), record, QStringLiteral("--faults"), QStringLiteral("12"),
               QStringLiteral("--seed"), QStringLiteral("3"), QStringLiteral("--customers"),
               QStringLiteral("--hangup-after"), QStringLiteral("40000")});
    ASSERT_TRUE(sim.waitForReadyRead(5000));
    // The simulator's first line of output names the pseudo-terminal the program must open.
    const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
    ASSERT_TRUE(device.startsWith(QStringLiteral("/dev/"))) << device.toStdString();

    QProcess host;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("cfg")));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qc.*.debug=false"));
    host.setProcessEnvironment(env);
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(kBin + QStringLiteral("/quvelcall"),
               {QStringLiteral("--serial-device"), device, QStringLiteral("--data-dir"),
                dir.filePath(QStringLiteral("data")), QStringLiteral("-platform"),
                QStringLiteral("offscreen")});
    ASSERT_TRUE(host.waitForStarted(5000));

    // Wait for the hang-up, then watch the program for two seconds.
    waitFor([&] { return sinceSim.elapsed() > 40500 || host.state() != QProcess::Running; }, 50000);
    ASSERT_EQ(host.state(), QProcess::Running) << "the program ended when the line hung up";
    const double cpuBefore = processCpuSeconds(host.processId());
    QThread::msleep(2000);
    const double cpuAfter = processCpuSeconds(host.processId());
    // Less than 0.1 CPU seconds over two seconds of wall time means the program is waiting, not
    // retrying in a tight loop.
    EXPECT_LT(cpuAfter - cpuBefore, 0.1) << "the program spins on the dead line";
    sim.terminate();
    sim.waitForFinished(5000);
    host.terminate();
    ASSERT_TRUE(host.waitForFinished(10000));
    const QByteArray log = host.readAll();
    EXPECT_EQ(host.exitCode(), 0) << log.right(2000).constData();
    EXPECT_TRUE(log.contains("lost")) << log.right(2000).constData();

    const std::vector<Frame> frames = readRecord(record);
    std::vector<const Frame*> polls;
    for (const auto& f : frames) {
        EXPECT_NE(f.kind, QByteArray("malformed")) << f.body.constData();
        // Only command frames with "EE" in characters 2–3 count as polls. Their first two
        // characters name the address: FF, AA or a two-digit counter.
        if (f.kind == "command" && f.body.mid(2, 2) == "EE")
            polls.push_back(&f);
    }
    // Passes: FF, AA, then at most one counter, which goes round 1, 2, 3, 4 (skipping silent ones).
    int passes = 0;
    std::array<int, 8> counterPolls{};
    QByteArray lastKeypad;
    std::vector<qint64> starts;
    for (size_t i = 0; i < polls.size();) {
        // ASSERT stops the whole test at the first poll out of order, since every later index
        // would be misaligned.
        ASSERT_EQ(polls[i]->body.left(2), QByteArray("FF")) << "poll " << i;
        if (i + 1 == polls.size())
            break; // the line hung up in mid-pass
        ASSERT_EQ(polls[i + 1]->body.left(2), QByteArray("AA")) << "poll " << i + 1;
        // Characters 4–12 carry the counts sent with the poll; character 6 is the keypad's count,
        // which must change from one pass to the next.
        EXPECT_EQ(polls[i]->body.mid(4, 9), polls[i + 1]->body.mid(4, 9))
            << "both dispensers get the same counts";
        const QByteArray keypad = polls[i]->body.mid(6, 1);
        EXPECT_NE(keypad, lastKeypad) << "keypad counts alternate";
        lastKeypad = keypad;
        starts.push_back(polls[i]->atMs);
        ++passes;
        i += 2;
        // A third poll in the pass is only taken when it does not start a new pass with FF.
        if (i < polls.size() && polls[i]->body.left(2) != "FF") {
            const int counter = polls[i]->body.left(2).toInt();
            EXPECT_GE(counter, 1);
            EXPECT_LE(counter, 4);
            EXPECT_EQ(polls[i]->body.mid(4, 9), QByteArray("000000000"));
            // Masking with 7 keeps the index inside the eight-slot array even if the address
            // parses outside 1–4.
            ++counterPolls[counter & 7];
            ++i;
        }
    }
    // The customers' tickets (pieces with their pauses) and calls share the line with the polls.
#ifndef QC_UNDER_ASAN
    EXPECT_GE(passes, 120);
#else
    std::printf(
        "the number of passes is not checked under the sanitizers: it measures the program's speed\n");
#endif
    std::printf("%d passes, %zu frames on the line\n", passes, frames.size());
    for (int u = 1; u <= 4; ++u)
        EXPECT_GT(counterPolls[u], 0) << "counter " << u;
    for (size_t i = 1; i < starts.size(); ++i)
        EXPECT_GE(starts[i] - starts[i - 1], 100 - 5) << "the 0.1 s pause between passes";
}
