// Every event about a ticket names the ticket by its id, whatever its number: the id it got at its issue,
// through the pulls into a counter's queue, transfers and the sort of a keypad's queue.
#include "EngineDay.h"
#include "EventRecorder.h"
#include "boardtext/VniText.h"
#include "config/Configuration.h"
#include "core/HallEvent.h"
#include "core/HallState.h"
#include "core/LinkSink.h"
#include "groups/Routing.h"
#include "link/Frame.h"
#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/LinePrinter.h"
#include "printing/TicketPrinter.h"
#include "queue/QueueEngine.h"
#include "voice/VoiceSystem.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// A link that acknowledges every frame of a tracked batch, or none of them.
class AnsweringLink : public RecordingLinkSink
{
public:
    bool answers = true;
    void SendTracked(const std::function<void()>& queue, std::function<void(int, int)> done) override
    {
        const size_t before = jobs.size();
        queue();
        const int frames = int(jobs.size() - before);
        if (done)
            done(frames, answers ? frames : 0);
    }
};

class TicketIds : public EngineDay<AnsweringLink>
{
protected:
    TicketIds() : EngineDay(true) {}

    // Key 1 ("01") or key 2 ("02") at dispenser 255: the issued event.
    HallEvent press(const char* mask)
    {
        engine.OnDispenserKeys(frame(255, "0B", QByteArray(mask) + "0000000"));
        return events.of(HallEvent::Kind::TicketIssued).back();
    }
    HallEvent call(quint8 counter)
    {
        engine.OnNextNumber(frame(counter, "02", "000000000"));
        return events.of(HallEvent::Kind::NumberCalled).back();
    }
};
} // namespace

TEST_F(TicketIds, IssuedTicketsOfBothKeysGetIdsOfTheirOwn)
{
    hall.queues.nextTicketId = 41;
    const HallEvent one = press("01");
    const HallEvent two = press("02");
    EXPECT_EQ(one.number, "0001");
    EXPECT_EQ(two.number, "0001"); // the same number, not the same ticket
    EXPECT_EQ(one.ticket, 41u);
    EXPECT_EQ(two.ticket, 42u);
    EXPECT_EQ(hall.queues.KeyQueue[1].Ticket[1], 41u);
    EXPECT_EQ(hall.queues.KeyQueue[2].Ticket[1], 42u);
    EXPECT_EQ(hall.queues.nextTicketId, 43u);

    // A press that issues nothing takes no id.
    config.schedule().txtBeginTime[1] = "11:00";
    engine.OnDispenserKeys(frame(255, "0B", "010000000"));
    EXPECT_EQ(hall.queues.nextTicketId, 43u);
    EXPECT_EQ(hall.queues.KeyQueue[1].Ticket[2], 0u);
}

TEST_F(TicketIds, PrintedCarriesTheIssuedId)
{
    const HallEvent issued = press("01");
    ASSERT_EQ(events.of(HallEvent::Kind::TicketPrinted).size(), 1u);
    EXPECT_EQ(events.of(HallEvent::Kind::TicketPrinted)[0].ticket, issued.ticket);

    // The parallel port's printer.
    config.title().chkLPT = 1;
    const HallEvent second = press("01");
    ASSERT_EQ(events.of(HallEvent::Kind::TicketPrinted).size(), 2u);
    EXPECT_EQ(events.of(HallEvent::Kind::TicketPrinted)[1].ticket, second.ticket);
    EXPECT_NE(second.ticket, issued.ticket);
}

TEST_F(TicketIds, CutShortCarriesTheIssuedId)
{
    link.answers = false;
    const HallEvent issued = press("02");
    ASSERT_EQ(events.of(HallEvent::Kind::TicketCutShort).size(), 1u);
    EXPECT_EQ(events.of(HallEvent::Kind::TicketCutShort)[0].ticket, issued.ticket);
    EXPECT_NE(issued.ticket, 0u);
}

TEST_F(TicketIds, CalledCarriesTheIdOfTheTicketPulledFromItsKey)
{
    press("02"); // key 2's 0001 waits for counter 3
    const HallEvent issued = press("01");
    const HallEvent called = call(1);
    EXPECT_EQ(called.number, "0001");
    EXPECT_EQ(called.key, 1);
    EXPECT_EQ(called.ticket, issued.ticket);
    EXPECT_EQ(hall.queues.TableQueue[1].Ticket[1], issued.ticket);
}

TEST_F(TicketIds, RepeatedCarriesTheIdOfTheNumberTheCounterCalls)
{
    const HallEvent first = press("01");
    call(1);
    // A twin of the number waits at the same counter (transferred there), not yet called.
    hall.queues.TableQueue[1].append("0001", 999);
    engine.OnRepeatCall(frame(1, "CA", "000000001"));
    ASSERT_EQ(events.of(HallEvent::Kind::CallRepeated).size(), 1u);
    EXPECT_EQ(events.of(HallEvent::Kind::CallRepeated)[0].ticket, first.ticket);

    engine.OnRepeatCall(frame(2, "CA", "000000001")); // a number counter 2 does not have
    EXPECT_EQ(events.of(HallEvent::Kind::CallRepeated)[1].ticket, 0u);
}

TEST_F(TicketIds, FinishedCarriesTheIdOfTheCalledTicket)
{
    const HallEvent issued = press("01");
    call(2);
    engine.OnFinish(frame(2, "04", "000000001"));
    ASSERT_EQ(events.of(HallEvent::Kind::NumberFinished).size(), 1u);
    EXPECT_EQ(events.of(HallEvent::Kind::NumberFinished)[0].ticket, issued.ticket);
}

TEST_F(TicketIds, TransferredTicketKeepsItsIdToItsNextCallAndFinish)
{
    press("01");
    const HallEvent issued = press("01"); // 0002
    call(1);
    engine.OnFinish(frame(1, "04", "000000001"));
    call(1); // 0002
    engine.OnTransfer(frame(1, "03", "000300002"));
    ASSERT_EQ(events.of(HallEvent::Kind::NumberTransferred).size(), 1u);
    EXPECT_EQ(events.of(HallEvent::Kind::NumberTransferred)[0].ticket, issued.ticket);
    EXPECT_EQ(call(3).ticket, issued.ticket);
    engine.OnFinish(frame(3, "04", "000000002"));
    EXPECT_EQ(events.of(HallEvent::Kind::NumberFinished).back().ticket, issued.ticket);

    // Through a group into a keypad's queue, sorted there: the id stays with its number.
    auto& groups = config.groups();
    groups.chkDirect = 1;
    groups.chkSort = 1;
    groups.txtTable[1] = "4";
    groups.cboDirect[0] = {"04"};
    groups.txtKeyMap[0] = "2";
    const HallEvent later = press("02"); // key 2's 0001
    const HallEvent moved = press("01"); // key 1's 0003
    call(1);
    engine.OnTransfer(frame(1, "03", "000200003")); // group 1 feeds key 2: behind its 0001, sorted
    const QueueRecord& key2 = hall.queues.KeyQueue[2];
    EXPECT_EQ(key2.number(1), "0001");
    EXPECT_EQ(key2.Ticket[1], later.ticket);
    EXPECT_EQ(key2.number(2), "0003");
    EXPECT_EQ(key2.Ticket[2], moved.ticket);
    EXPECT_EQ(events.of(HallEvent::Kind::NumberTransferred).back().ticket, moved.ticket);
}

TEST(TicketIdsRouting, SortMovesIdsWithTheirNumbers)
{
    QueueRecord rec;
    rec.clear();
    rec.append("0007", 7);
    rec.append("0003", 3);
    rec.append("0005", 5);
    rec.State[2] = QueueRecord::Done; // not waiting: stays where it is
    Routing::SortKeyQueue(rec, false);
    EXPECT_EQ(rec.number(1), "0005");
    EXPECT_EQ(rec.Ticket[1], 5u);
    EXPECT_EQ(rec.number(2), "0003");
    EXPECT_EQ(rec.Ticket[2], 3u);
    EXPECT_EQ(rec.number(3), "0007");
    EXPECT_EQ(rec.Ticket[3], 7u);

    rec.clear(); // a reset leaves no id behind
    for (int j = 1; j <= QueueRecord::kSlots; ++j)
        ASSERT_EQ(rec.Ticket[j], 0u) << j;
}
