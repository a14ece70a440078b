// A busy hall's tickets under their ids, with a Reset in the middle: each ticket issued gets an id no
// other has, its print and its calls name that id, a finish names the ticket its counter called last, and
// the tickets after the Reset (whose numbers start again) get ids none before had.
#include "EventRecorder.h"
#include "FakeHall.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

TEST(TicketIdsWholeHall, EveryEventAboutATicketNamesItsOwnIdAcrossAReset)
{
    using K = HallEvent::Kind;
    FakeHall h;
    EventRecorder seen;
    h.events->subscribe(seen);
    ASSERT_TRUE(h.start());
    BusyHall busy(h, 7, 15000ms);
    for (int s = 0; s < 3600; ++s) {
        h.clock.advance(1000ms);
        if (s == 1800) {
            ASSERT_TRUE(h.branch.reset());
        }
    }
    busy.stop();
    h.clock.advance(5000ms);

    std::map<quint64, HallEvent> issued;
    std::map<int, quint64> calledAt; // counter: the id it called last
    quint64 highestBeforeReset = 0;
    bool afterReset = false;
    int calls = 0, finishes = 0, prints = 0, repeatedNumbers = 0;
    std::set<std::pair<int, QByteArray>> numbersSeen;
    for (const HallEvent& e : seen.events) {
        switch (e.kind) {
        case K::TicketIssued:
            ASSERT_NE(e.ticket, 0u);
            ASSERT_EQ(issued.count(e.ticket), 0u) << "id " << e.ticket << " issued twice";
            if (afterReset)
                EXPECT_GT(e.ticket, highestBeforeReset);
            else
                highestBeforeReset = std::max(highestBeforeReset, e.ticket);
            repeatedNumbers += !numbersSeen.insert({e.key, e.number}).second;
            issued[e.ticket] = e;
            break;
        case K::TicketPrinted:
        case K::TicketCutShort:
            ASSERT_EQ(issued.count(e.ticket), 1u) << e.toText().toStdString();
            EXPECT_EQ(issued[e.ticket].number, e.number);
            ++prints;
            break;
        case K::NumberCalled:
            ASSERT_EQ(issued.count(e.ticket), 1u) << e.toText().toStdString();
            EXPECT_EQ(issued[e.ticket].number, e.number);
            if (e.key != 0) {
                EXPECT_EQ(issued[e.ticket].key, e.key);
            }
            calledAt[e.counter] = e.ticket;
            ++calls;
            break;
        case K::NumberFinished:
        case K::CallRepeated:
            ASSERT_NE(e.ticket, 0u) << e.toText().toStdString();
            EXPECT_EQ(calledAt[e.counter], e.ticket) << e.toText().toStdString();
            finishes += e.kind == K::NumberFinished;
            break;
        case K::DayReset:
            afterReset = true;
            break;
        default:
            break;
        }
    }
    EXPECT_TRUE(afterReset);
    EXPECT_GT(issued.size(), 200u);
    EXPECT_GT(repeatedNumbers, 10); // the Reset made numbers come again
    EXPECT_EQ(prints, int(issued.size()));
    EXPECT_GT(calls, 100);
    EXPECT_GT(finishes, 100);
}
