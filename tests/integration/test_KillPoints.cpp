// The real program killed at the worst moments while customers keep coming: after each SIGKILL and
// restart, no number is issued twice and no issued number is missing from the day file.
#include "BinDir.h"
#include "HallHost.h"
#include "core/AtomicFile.h"
#include "core/DayFile.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <csignal>
#include <set>

namespace {
using HallHost::runUntil;

enum class KillPoint
{
    BeforeFirstSave,  // the program has not polled yet
    BetweenTickets,   // a ticket came out whole and nothing is printing
    MidTicket,        // a printer holds part of a ticket
    DuringClosingSave // SIGTERM, then SIGKILL before the exit has finished
};

TEST(KillPoints, NoNumberTwiceAndNoneMissingAfterEachKill)
{
    HallSimulator sim;
    if (!sim.start())
        GTEST_SKIP() << "no pseudo-terminal on this machine";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(HallHost::prepareData(data));
    sim.setKeysOnAcks(true);

    // Customers at key 1 of both dispensers, one about every 150 ms, whatever the program is doing.
    QRandomGenerator random(11);
    QTimer customers;
    QObject::connect(&customers, &QTimer::timeout, &sim, [&] {
        if (sim.pending(255) + sim.pending(170) < 4)
            sim.pressDispenserKey(random.bounded(2) ? 170 : 255, 1);
    });
    customers.start(150);

    const auto& tickets = sim.devices().tickets();
    auto printing = [&] { return !sim.devices().pendingText(254).isEmpty() || !sim.devices().pendingText(253).isEmpty(); };
    const KillPoint points[] = {KillPoint::BeforeFirstSave, KillPoint::MidTicket, KillPoint::BetweenTickets,
                                KillPoint::MidTicket,       KillPoint::DuringClosingSave, KillPoint::MidTicket};
    for (KillPoint point : points) {
        auto host = std::make_unique<HallHost::Program>(kBin, dir, sim.devicePath());
        ASSERT_TRUE(host->process.waitForStarted(5000));
        const size_t before = tickets.size();
        switch (point) {
        case KillPoint::BeforeFirstSave:
            runUntil([] { return false; }, 300);
            break;
        case KillPoint::BetweenTickets:
            ASSERT_TRUE(runUntil([&] { return tickets.size() >= before + 2 && !printing(); }, 30000));
            break;
        case KillPoint::MidTicket:
            ASSERT_TRUE(runUntil([&] { return tickets.size() >= before + 1 && printing(); }, 30000));
            break;
        case KillPoint::DuringClosingSave:
            ASSERT_TRUE(runUntil([&] { return tickets.size() >= before + 2; }, 30000));
            ::kill(pid_t(host->process.processId()), SIGTERM);
            runUntil([] { return false; }, 2);
            break;
        }
        host->process.kill();
        host->process.waitForFinished(5000);
        // What a printer held when the program died comes out as a torn ticket.
        sim.flushPrinters();
    }

    // A last run that ends as the branch closes.
    auto host = std::make_unique<HallHost::Program>(kBin, dir, sim.devicePath());
    ASSERT_TRUE(host->process.waitForStarted(5000));
    const size_t before = tickets.size();
    ASSERT_TRUE(runUntil([&] { return tickets.size() >= before + 3; }, 30000));
    customers.stop();
    runUntil([&] { return !printing(); }, 5000);
    host->process.terminate();
    ASSERT_TRUE(host->process.waitForFinished(10000));

    QByteArray content;
    const QDate today = QDate::currentDate();
    ASSERT_TRUE(AtomicFile::read(QDir(data).filePath(DayFile::fileName(today)), &content));
    auto queues = std::make_unique<QueueState>();
    KeyLocks locks;
    ASSERT_EQ(DayFile::parse(content, today, *queues, locks), DayFile::DayKey::Matches);

    std::set<QByteArray> seen;
    int torn = 0;
    for (const auto& t : tickets) {
        torn += !t.complete;
        if (t.number.isEmpty())
            continue; // torn before its number line
        EXPECT_TRUE(seen.insert(t.number).second) << "number " << t.number.constData() << " issued twice";
        EXPECT_EQ(queues->KeyQueue[1].number(t.number.toInt()), t.number)
            << "number " << t.number.constData() << " printed but missing from the day file";
    }
    EXPECT_GE(seen.size(), 8u);
    EXPECT_GE(torn, 1) << "no kill landed in the middle of a ticket";
}

} // namespace
