// Whether a unit answers, as the web page shows it: a unit whose poll is on the line has its mark off
// for that moment, but has not stopped answering.
#include "FakeHall.h"
#include "link/Poller.h"

#include <gtest/gtest.h>

TEST(Answering, AUnitStopsAnsweringWhenAPollGoesUnansweredNotWhileItIsPolled)
{
    FakeHall h;
    ASSERT_TRUE(h.start());
    h.clock.advance(2s);
    ASSERT_TRUE(h.branch.answering(Poller::kDispenser1));

    // Step to the moment the dispenser's poll is on the line.
    Link& link = h.link->link();
    for (int i = 0; i < 1000 && link.awaitedUnit() != Poller::kDispenser1; ++i)
        h.clock.advance(1ms);
    ASSERT_EQ(link.awaitedUnit(), Poller::kDispenser1);
    EXPECT_FALSE(h.branch.present(Poller::kDispenser1)) << "its mark is off while it is polled";
    EXPECT_TRUE(h.branch.answering(Poller::kDispenser1));
    h.clock.advance(5ms);
    EXPECT_TRUE(h.branch.present(Poller::kDispenser1));

    h.sim.silence(Poller::kDispenser1, 1000);
    h.clock.advance(2s);
    for (int i = 0; i < 1000 && link.awaitedUnit() == Poller::kDispenser1; ++i)
        h.clock.advance(1ms);
    EXPECT_FALSE(h.branch.answering(Poller::kDispenser1));
}
