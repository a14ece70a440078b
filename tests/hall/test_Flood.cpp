// A unit that talks more than it is asked (noise, a stuck key, a faulty board) cannot take the hall:
// memory stays flat, every unit keeps being polled, and the hall works normally afterwards.
#include "FakeHall.h"
#include "ProcessCpu.h"

#include "LogCapture.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {


int counterPolls(const HallSimulator& sim)
{
    int n = 0;
    for (int u = 1; u <= 4; ++u)
        n += sim.polls(u);
    return n;
}

void run(FakeHall& h, std::chrono::seconds span)
{
    for (auto t = 0s; t < span; t += 1s)
        h.clock.advance(1000ms);
}

// After a disturbance: a customer at each dispenser gets a whole ticket, and a counter calls one.
void expectHallWorks(FakeHall& h)
{
    const size_t before = h.sim.devices().ticketCount();
    h.sim.pressDispenserKey(170, 2);
    h.sim.pressDispenserKey(255, 2);
    run(h, 20s);
    ASSERT_EQ(h.sim.devices().ticketCount(), before + 2);
    for (auto it = h.sim.devices().tickets().end() - 2; it != h.sim.devices().tickets().end(); ++it)
        EXPECT_TRUE(it->complete);
    h.sim.pressCounterKey(3, "02");
    run(h, 5s);
    EXPECT_FALSE(h.sim.devices().calledNumber(3).isEmpty());
}

TEST(Flood, ValidKeyFramesFor20sChangeNeitherMemoryNorPolling)
{
    FakeHall h;
    ASSERT_TRUE(h.start());
    run(h, 20s); // settle
    const double rssIdle = residentMiB();
    int polls = counterPolls(h.sim);
    run(h, 20s);
    const int idlePolls = counterPolls(h.sim) - polls;

    // Ten extra key frames after everything the dispenser says.
    h.sim.setFlood(255, 10, 1);
    polls = counterPolls(h.sim);
    const size_t written = h.line->framesWritten;
    run(h, 20s);
    const int floodPolls = counterPolls(h.sim) - polls;
    const double rssFlood = residentMiB();
    h.sim.setFlood(255, 0, 0);

    EXPECT_GE(floodPolls, idlePolls * 9 / 10) << "idle " << idlePolls << ", flooded " << floodPolls;
    EXPECT_LE(rssFlood, rssIdle * 1.1 + sanitizerSlackMiB()) << "idle " << rssIdle << " MiB, flooded " << rssFlood << " MiB";
    EXPECT_GT(h.link->receiver().framesIgnored(), 1000u);
    // The host acted on at most one frame per frame it sent.
    EXPECT_LE(h.sim.devices().ticketCount(), h.line->framesWritten - written);
    expectHallWorks(h);
}

TEST(Flood, StuckKeyFillsThePrinterThenPressesAreRefusedOnceWarnedAndCountersStayPolled)
{
    LogCapture log;
    FakeHall h;
    h.sim.setKeysOnAcks(true);
    ASSERT_TRUE(h.start());
    run(h, 5s);

    // Every frame the host sends while dispenser 255 is polled last comes back as a press of key 1.
    ClockTimer stuck(h.clock);
    stuck.setInterval(10ms);
    QObject::connect(&stuck, &ClockTimer::timeout, &h.sim, [&] {
        if (h.sim.pending(255) == 0)
            h.sim.pressDispenserKey(255, 1);
    });
    stuck.setEnabled(true);
    int maxBacklog = 0;
    std::array<int, 5> lastPolls{};
    int longestUnpolled = 0;
    std::array<int, 5> unpolledFor{};
    for (int s = 0; s < 60; ++s) {
        h.clock.advance(1000ms);
        maxBacklog = std::max(maxBacklog, h.link->link().batchesWaitingFor(254));
        for (int u = 1; u <= 4; ++u) {
            unpolledFor[size_t(u)] = h.sim.polls(u) == lastPolls[size_t(u)] ? unpolledFor[size_t(u)] + 1 : 0;
            lastPolls[size_t(u)] = h.sim.polls(u);
            longestUnpolled = std::max(longestUnpolled, unpolledFor[size_t(u)]);
        }
    }
    stuck.setEnabled(false);

    EXPECT_LE(maxBacklog, QueueEngine::kMaxPrinterBacklog + 1);
    // One warning each time the printer fills up, not one per press.
    const auto warnings = log.lines().filter(QStringLiteral("are refused until it catches up")).size();
    EXPECT_GE(warnings, 1);
    EXPECT_LE(warnings, qsizetype(h.sim.devices().ticketCount()) / QueueEngine::kMaxPrinterBacklog + 1);
    // Between two tickets the poller finishes its pass: no counter waits more than a few tickets' time.
    EXPECT_LE(longestUnpolled, 8);

    run(h, 120s); // the printer catches up
    EXPECT_EQ(h.link->link().batchesWaitingFor(254), 0);
    for (const auto& t : h.sim.devices().tickets())
        EXPECT_TRUE(t.complete);
    expectHallWorks(h);
}

} // namespace
