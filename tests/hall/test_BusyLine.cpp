// A busy line on the fake clock: a press about every second for a minute at the two dispensers while the
// four counters serve, so that tickets print most of the time. The counters are still asked often enough
// that a "02" does not wait seconds at the controller, and every ticket comes out whole and in press order.
#include "FakeHall.h"
#include "HallWitness.h"
#include "LineFigures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <vector>

namespace {

TEST(BusyLine, CountersAreAskedWhileTicketsPrintAndTicketsStayWholeInPressOrder)
{
    FakeHall h;
    HallWitness seen;
    seen.watch(h.sim);
    ASSERT_TRUE(h.start());
    h.clock.advance(3000ms);

    // The staff at the four counters ask, serve and finish as people do; a customer presses a key at
    // one dispenser, then at the other, about every second.
    QRandomGenerator random(41);
    ClockTimer presses(h.clock);
    presses.setInterval(1000ms);
    int press = 0;
    QObject::connect(&presses, &ClockTimer::timeout, &h.sim,
                     [&] { h.sim.pressDispenserKey(press++ % 2 ? 170 : 255, 1 + int(random.bounded(2))); });
    ClockTimer staff(h.clock);
    staff.setInterval(700ms);
    QObject::connect(&staff, &ClockTimer::timeout, &h.sim, &HallSimulator::serveCounters);
    const qint64 from = h.clock.elapsedMs();
    presses.start();
    staff.start();
    for (int s = 0; s < 60; ++s)
        h.clock.advance(1000ms);
    presses.stop();
    const qint64 to = h.clock.elapsedMs();
    for (int s = 0; s < 25; ++s)
        h.clock.advance(1000ms);
    const LineFigures f = LineFigures::measure(h.sim, from, to, to + 25000);
    std::printf("%s\n", qPrintable(f.text()));
    for (int s = 0; s < 120; ++s)
        h.clock.advance(1000ms);
    staff.stop();

    EXPECT_GE(f.printingShare, 0.6) << "the line was not busy with tickets";
    EXPECT_GE(f.presses, 55);
    ASSERT_GE(f.pollGapMs.n, 200u);
    EXPECT_LE(f.pollGapMs.p90, 500);
    EXPECT_LE(f.pollGapMs.max, 1000);
    ASSERT_GE(f.askToAnswerMs.n, 15u);
    EXPECT_LE(f.askToAnswerMs.p90, 1500);
    EXPECT_EQ(f.unanswered, 0);

    EXPECT_EQ(h.sim.devices().badPieces(), 0);
    std::map<int, std::vector<QByteArray>> printed;
    for (const auto& t : h.sim.devices().tickets()) {
        EXPECT_TRUE(t.complete) << "torn ticket at printer " << t.printer << ": " << t.raw.toStdString();
        printed[t.printer].push_back(t.number);
    }
    const auto expected = seen.expectedTickets();
    EXPECT_EQ(printed[254], expected.at(254));
    EXPECT_EQ(printed[253], expected.at(253));
    EXPECT_TRUE(seen.calledNotWaiting.empty());
}

} // namespace
