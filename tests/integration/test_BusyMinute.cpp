// A busy minute of the real program on a pseudo-terminal: both dispensers and all four counters at
// high rates, key presses riding on acknowledgements, garbled answers; then the stop signal. Checked as
// invariants: whole tickets in press order, every call was waiting, the day file agrees with the hall.
#include "BinDir.h"
#include "../hall/HallWitness.h"
#include "HallHost.h"
#include "ProcessCpu.h"
#include "core/AtomicFile.h"
#include "core/DayFile.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {
using HallHost::runUntil;

TEST(BusyMinute, RealProgramKeepsEveryTicketWholeAndTheDayFileTrue)
{
    HallSimulator sim;
    if (!sim.start())
        GTEST_SKIP() << "no pseudo-terminal on this machine";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(HallHost::prepareData(data));
    // Key presses also ride on acknowledgements here, not only on answers to polls.
    sim.setKeysOnAcks(true);
    // The witness watches the simulator from before the program starts, so its presses and
    // finishes cover the whole run and give the expected tickets checked below.
    HallWitness seen;
    seen.watch(sim);

    // A fixed seed gives the same sequence of presses and corruptions on every run.
    QRandomGenerator random(5);
    QTimer customers;
    QObject::connect(&customers, &QTimer::timeout, &sim, [&] {
        sim.pressDispenserKey(random.bounded(2) ? 170 : 255, 1 + int(random.bounded(2)));
        static const int units[] = {255, 170, 1, 2, 3, 4};
        // About one tick in eight garbles the next answer of one of the six units: both dispensers
        // and the four counters.
        if (random.bounded(8) == 0)
            sim.corruptNextAnswer(units[random.bounded(6)]);
    });
    QTimer staff;
    QObject::connect(&staff, &QTimer::timeout, &sim, &HallSimulator::serveCounters);

    HallHost::Program host(kBin, dir, sim.devicePath());
    ASSERT_TRUE(host.process.waitForStarted(5000));
    customers.start(1500);
    staff.start(700);
    // Runs the hall for up to a minute; it ends sooner only if the program exits, which the
    // assertion after the drain reports with the tail of its log.
    runUntil([&] { return host.process.state() != QProcess::Running; }, 60000);
    customers.stop();
    // True while printer 254 or 253 still has text pending or either dispenser still has a press
    // waiting.
    auto printing = [&] {
        return !sim.devices().pendingText(254).isEmpty() || !sim.devices().pendingText(253).isEmpty() ||
               sim.pending(255) + sim.pending(170) > 0;
    };
    runUntil([&] { return !printing(); }, 20000 * sanitizerPatience());
    // The predicate is never true, so this runs the loop for three more seconds while the staff
    // timer keeps serving, letting the last calls and finishes go out.
    runUntil([] { return false; }, 3000);
    staff.stop();
    ASSERT_EQ(host.process.state(), QProcess::Running) << host.log().right(2000).constData();
    host.process.terminate();
    ASSERT_TRUE(host.process.waitForFinished(10000));

    ASSERT_GT(seen.presses.size(), 30u);
    EXPECT_EQ(sim.devices().badPieces(), 0);
    std::map<int, std::vector<QByteArray>> printed;
    for (const auto& t : sim.devices().tickets()) {
        EXPECT_TRUE(t.complete) << "torn ticket at printer " << t.printer;
        printed[t.printer].push_back(t.number);
    }
    const auto expected = seen.expectedTickets();
    EXPECT_EQ(printed[254], expected.at(254));
    EXPECT_EQ(printed[253], expected.at(253));
    EXPECT_TRUE(seen.calledNotWaiting.empty());

    QByteArray content;
    const QDate today = QDate::currentDate();
    ASSERT_TRUE(AtomicFile::read(QDir(data).filePath(DayFile::fileName(today)), &content));
    auto disk = std::make_unique<QueueState>();
    KeyLocks locks;
    ASSERT_EQ(DayFile::parse(content, today, *disk, locks), DayFile::DayKey::Matches);
    // Next slot per key: index 0 is unused and keys 1 and 2 start at slot 1, so the third press at
    // key 2 lands in slot 3 and must carry that slot's four-digit number.
    std::array<int, 3> n{0, 1, 1};
    for (const Press& p : seen.presses) {
        const int slot = n[size_t(p.key)]++;
        EXPECT_EQ(disk->KeyQueue[size_t(p.key)].number(slot), RecordText::fourDigits(slot));
    }
    // Each finish must be stored at its counter: some slot with the same number, state Done and a
    // non-blank service time; the search stops at the first match.
    for (const auto& f : seen.finishes) {
        const QueueRecord& table = disk->TableQueue[size_t(f.counter)];
        bool stored = false;
        for (int slot = 1; slot <= QueueRecord::kSlots && !stored; ++slot)
            stored = table.number(slot) == f.number && table.State[size_t(slot)] == QueueRecord::Done &&
                     !table.serviceSeconds(slot).trimmed().isEmpty();
        EXPECT_TRUE(stored) << "finish of " << f.number.constData() << " at counter " << f.counter;
    }
}

} // namespace
