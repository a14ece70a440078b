// The road of a customer through the real program, against the simulated hall on a pseudo-terminal:
// tickets printed by the dispenser's printer, a counter's next-number request answered with "E5", the
// counter display, the three boards, the finish with its service time, and the day file written at the
// stop signal. The road is the same with the main window (offscreen) and without any window (--headless),
// which loads no widget library.
#include "BinDir.h"
#include "HallHost.h"
#include "ProcessCpu.h"
#include "core/AtomicFile.h"
#include "core/DayFile.h"
#include "printing/Ticket.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {
using HallHost::commands;
using HallHost::runUntil;

// The shared libraries mapped into a running process, by file name.
QList<QByteArray> mappedLibraries(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QList<QByteArray> names;
    if (!maps.open(QIODevice::ReadOnly))
        return names;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QByteArray name = line.mid(line.lastIndexOf('/') + 1);
        if (line.contains(".so") && !names.contains(name))
            names << name;
    }
    return names;
}

class HallRoad : public ::testing::TestWithParam<const char*>
{
};
} // namespace

INSTANTIATE_TEST_SUITE_P(Launch, HallRoad, ::testing::Values("window", "headless"));

TEST_P(HallRoad, TicketCallBoardsFinishAndDayFile)
{
    const bool headless = QByteArray(GetParam()) == "headless";
    HallSimulator sim;
    if (!sim.start())
        GTEST_SKIP() << "no pseudo-terminal on this machine";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(HallHost::prepareData(data));
    // Three customers at key 1 of dispenser 255; one press per poll, as a real keypad reports them.
    for (int i = 0; i < 3; ++i)
        sim.pressDispenserKey(255, 1);

    HallHost::Program host(kBin, dir, sim.devicePath(),
                           headless ? HallHost::kHeadless : HallHost::kOffscreen);
    ASSERT_TRUE(host.process.waitForStarted(5000));
    const auto& tickets = sim.devices().tickets();
    ASSERT_TRUE(runUntil([&] { return tickets.size() >= 3 || host.process.state() != QProcess::Running; },
                         20000 * sanitizerPatience()))
        << "tickets printed: " << tickets.size() << "\n"
        << host.log().right(3000).constData();

    // Each ticket is the whole controller ticket of its number, byte for byte, assembled from its pieces
    // at printer 254 (beside dispenser 255), and the dispenser got its "F3" for each press.
    const TicketTitle title{"NGAN HANG QUVEL", "CHI NHANH TRUNG TAM", "XIN CAM ON QUY KHACH", "THANK YOU"};
    for (int i = 0; i < 3; ++i) {
        const auto& t = tickets[size_t(i)];
        const QByteArray number = QByteArray::number(i + 1).rightJustified(4, '0');
        EXPECT_EQ(t.printer, 254);
        EXPECT_TRUE(t.complete);
        EXPECT_EQ(t.number, number);
        const QDateTime printed = QDateTime::fromString(QString::fromLatin1(t.date + ' ' + t.time),
                                                        QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        ASSERT_TRUE(printed.isValid()) << t.date.constData() << ' ' << t.time.constData();
        EXPECT_LT(std::abs(printed.secsTo(QDateTime::currentDateTime())), 60);
        EXPECT_EQ(t.raw, Ticket::Build_Print_Char(number, title, printed)) << "ticket " << i + 1;
    }
    EXPECT_EQ(sim.devices().badPieces(), 0);
    const QList<QByteArray> libraries = mappedLibraries(host.process.processId());
    ASSERT_FALSE(libraries.isEmpty());
    const bool widgets = std::any_of(libraries.begin(), libraries.end(),
                                     [](const QByteArray& name) { return name.startsWith("libQt6Widgets"); });
    EXPECT_EQ(widgets, !headless) << libraries.join(' ').constData();
    ASSERT_TRUE(runUntil([&] { return commands(sim, 255, "F3").size() >= 3; }, 3000));
    for (const auto& f : commands(sim, 255, "F3"))
        EXPECT_EQ(f.data, QByteArray("000000000"));

    // Counters 1 and 2 ask for their next number: key 1 feeds both; each gets "E5" with its number, its
    // display shows it, and the boards show the newest call first.
    sim.pressCounterKey(1, "02");
    ASSERT_TRUE(runUntil([&] { return !commands(sim, 1, "E5").empty(); }, 5000))
        << host.log().right(3000).constData();
    sim.pressCounterKey(2, "02");
    ASSERT_TRUE(runUntil([&] { return !commands(sim, 2, "E5").empty(); }, 5000));
    EXPECT_EQ(commands(sim, 1, "E5").front().data, QByteArray("000000001"));
    EXPECT_EQ(commands(sim, 2, "E5").front().data, QByteArray("000000002"));
    ASSERT_TRUE(runUntil([&] { return sim.devices().displayText(2) == "0002"; }, 3000));
    EXPECT_EQ(sim.devices().displayText(1), QByteArray("0001"));

    // Counter 1 serves 0001 for at least two seconds, finishes it (its display goes idle), and calls the
    // next waiting number.
    QElapsedTimer served;
    served.start();
    runUntil([&] { return served.elapsed() >= 2200; }, 3000);
    sim.pressCounterKey(1, "04", "000000001");
    ASSERT_TRUE(runUntil([&] { return !commands(sim, 1, "E3").empty(); }, 5000));
    const qint64 servedMs = served.elapsed();
    EXPECT_EQ(sim.devices().displayText(1), QByteArray("\x1B   ")) << "the idle mark";
    sim.pressCounterKey(1, "02");
    ASSERT_TRUE(runUntil([&] { return commands(sim, 1, "E5").size() >= 2; }, 5000));
    EXPECT_EQ(commands(sim, 1, "E5")[1].data, QByteArray("000000003"));
    ASSERT_TRUE(runUntil(
        [&] { return sim.devices().board(4).raw.size() > 0 && sim.devices().displayText(1) == "0003"; },
        5000));

    // Boards 2 and 3 show the two newest calls as sent; board 4 the oldest, in its coloured characters
    // with three NULs at the end.
    EXPECT_EQ(sim.devices().board(2).raw, QByteArray("003 1"));
    EXPECT_EQ(sim.devices().board(3).raw, QByteArray("002 2"));
    const HallDevices::Board b4 = sim.devices().board(4);
    EXPECT_TRUE(b4.wellFormed) << b4.raw.toHex(' ').constData();
    EXPECT_EQ(b4.shown(), QStringLiteral("001 1"));
    EXPECT_EQ(b4.trailingNuls, 3);
    for (const auto& r : sim.received())
        EXPECT_NE(r.frame.kind, SimCodec::HostFrame::Kind::Malformed) << r.frame.raw.toHex(' ').constData();

    // The stop signal saves the day: 0001 done at counter 1 with its service time, 0003 called there,
    // 0002 called at counter 2, and keypad 1 has handed all three on.
    host.process.terminate();
    ASSERT_TRUE(host.process.waitForFinished(10000));
    EXPECT_EQ(host.process.exitCode(), 0);
    QByteArray content;
    const QDate today = QDate::currentDate();
    ASSERT_TRUE(AtomicFile::read(QDir(data).filePath(DayFile::fileName(today)), &content));
    auto queues = std::make_unique<QueueState>();
    KeyLocks locks;
    EXPECT_EQ(DayFile::parse(content, today, *queues, locks), DayFile::DayKey::Matches);
    const QueueRecord& t1 = queues->TableQueue[1];
    ASSERT_EQ(t1.number(1), QByteArray("0001"));
    EXPECT_EQ(t1.State[1], QueueRecord::Done);
    const int seconds = t1.serviceSeconds(1).toInt();
    EXPECT_GE(seconds, int(servedMs / 1000) - 1) << t1.serviceSeconds(1).constData();
    EXPECT_LE(seconds, int(servedMs / 1000) + 2) << t1.serviceSeconds(1).constData();
    EXPECT_EQ(t1.number(2), QByteArray("0003"));
    EXPECT_EQ(t1.State[2], QueueRecord::CalledByHandler);
    EXPECT_EQ(queues->TableQueue[2].number(1), QByteArray("0002"));
    for (int slot = 1; slot <= 3; ++slot)
        EXPECT_EQ(queues->KeyQueue[1].State[slot], QueueRecord::Done) << slot;
}
