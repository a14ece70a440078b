// The day file cannot be saved for a while (a full disk, a directory gone): presses are answered but no
// ticket leaves whose number is not on disk, the operator is told once, and tickets come back by
// themselves with the next number when a save works again.
#include "FakeHall.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(DiskFull, NoTicketLeavesUnsavedAndTicketsComeBackByThemselves)
{
    FakeHall h;
    QStringList told;
    h.engine->ticketAbandoned = [&told](const QString& m) { told << m; };
    ASSERT_TRUE(h.start());
    ClockTimer customers(h.clock);
    customers.setInterval(3s);
    int turn = 0;
    QObject::connect(&customers, &ClockTimer::timeout, &h.sim,
                     [&] { h.sim.pressDispenserKey(++turn % 2 ? 170 : 255, 1); });
    customers.setEnabled(true);
    const auto& tickets = h.sim.devices().tickets();
    const auto pressesAnswered = [&] {
        size_t n = 0;
        for (const auto& r : h.sim.received())
            n += r.frame.kind == SimCodec::HostFrame::Kind::Command && r.frame.code == "F3";
        return n;
    };

    h.clock.advance(60s);
    ASSERT_GE(tickets.size(), 15u);

    // Nothing can be saved: the data directory is out of reach.
    const QString data = h.dir.path(), away = data + QStringLiteral(".away");
    ASSERT_TRUE(QDir().rename(data, away));
    h.clock.advance(5s); // what was under way comes out
    const size_t whenFull = tickets.size();
    const size_t answeredBefore = pressesAnswered();
    h.clock.advance(60s);
    EXPECT_EQ(tickets.size(), whenFull) << "tickets printed while nothing could be saved";
    EXPECT_GE(pressesAnswered() - answeredBefore, 15u) << "the dispensers are still answered";
    ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
    EXPECT_TRUE(told.first().contains(QStringLiteral("Tickets are refused")));

    ASSERT_TRUE(QDir().rename(away, data));
    h.clock.advance(60s);
    EXPECT_GE(tickets.size(), whenFull + 15);
    EXPECT_EQ(told.size(), 1);

    std::set<QByteArray> seen;
    const QueueState onDisk = h.onDisk();
    for (const auto& t : tickets) {
        EXPECT_TRUE(seen.insert(t.number).second) << "number " << t.number.constData() << " printed twice";
        EXPECT_EQ(onDisk.KeyQueue[1].number(t.number.toInt()), t.number) << "printed but not on disk";
    }
}

} // namespace
