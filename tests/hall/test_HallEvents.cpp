// The hall's events over a whole working day on the fake clock, against what the simulated hall itself
// saw: every press, ticket, call and finish once and in order, numbered without gaps; and the numbers go
// on when the program's branch starts again on the same data directory.
#include "EventRecorder.h"
#include "FakeHall.h"
#include "HallWitness.h"

#include "branch/Branch.h"
#include "core/HallEvents.h"
#include "platform/Prompter.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

// The program's branch on the fake clock over a data directory, with no controller device there.
struct BranchOn
{
    explicit BranchOn(const QString& dataDir)
        : clock(QDateTime(QDate(2026, 12, 4), QTime(17, 30))),
          branch(options(dataDir), clock, settings, prompter,
                 [this](const QString& name) { return std::make_unique<TimedAudioDevice>(clock, name); })
    {
    }
    static BranchOptions options(const QString& dataDir)
    {
        BranchOptions o;
        o.dataDir = dataDir;
        o.serialDevice = dataDir + QStringLiteral("/no-controller");
        o.lptDevice = dataDir + QStringLiteral("/lp0");
        return o;
    }
    FakeClock clock;
    MemorySettingsStore settings;
    ScriptedPrompter prompter;
    Branch branch;
};

TEST(HallEvents, AWholeDayMatchesTheHallInOrderWithoutGapsAndGoesOnAfterARestart)
{
    EventRecorder seen;
    HallWitness hall;
    std::vector<std::pair<int, QByteArray>> callsOnLine;
    quint64 lastOfDay = 0;
    QString dataDir;
    {
        FakeHall h;
        dataDir = h.dir.path();
        h.dir.setAutoRemove(false);
        h.events->subscribe(seen);
        hall.watch(h.sim);
        QObject::connect(&h.sim, &HallSimulator::frameReceived, &h.sim, [&](const HallSimulator::Record& r) {
            if (r.frame.kind == SimCodec::HostFrame::Kind::Command && r.frame.code == "E5")
                callsOnLine.push_back({r.frame.address, r.frame.data.right(4)});
        });

        ASSERT_TRUE(h.start());
        // An eight-hour day, a customer every 20 s: under 999 tickets per key, so no number comes twice.
        BusyHall busy(h, 22, 20000ms);
        for (int s = 0; s < 8 * 3600; ++s)
            h.clock.advance(1000ms);
        busy.arrivals.setEnabled(false);
        for (int s = 0; s < 600; ++s)
            h.clock.advance(1000ms);
        busy.stop();
        h.link->Stop();
        h.clock.advance(1000ms);
        ASSERT_TRUE(h.events->close());

        // The simulator's record of what the host sent and printed.
        std::map<int, std::vector<QByteArray>> printed;
        for (const auto& t : h.sim.devices().tickets())
            printed[t.printer].push_back(t.number);

        ASSERT_FALSE(seen.events.empty());
        for (size_t i = 0; i < seen.events.size(); ++i)
            ASSERT_EQ(seen.events[i].seq, i + 1)
                << "gap or repeat at " << seen.events[i].toText().toStdString();
        lastOfDay = seen.events.back().seq;

        // Every press once, in the order the dispensers were heard, with the number it was given.
        const auto issued = seen.of(HallEvent::Kind::TicketIssued);
        ASSERT_GT(hall.presses.size(), 1000u);
        ASSERT_EQ(issued.size(), hall.presses.size());
        std::array<int, 3> next{0, 1, 1};
        for (size_t i = 0; i < issued.size(); ++i) {
            const Press& p = hall.presses[i];
            EXPECT_EQ(issued[i].dispenser, p.dispenser) << i;
            EXPECT_EQ(issued[i].key, p.key) << i;
            EXPECT_EQ(issued[i].number, RecordText::fourDigits(next[size_t(p.key)]++)) << i;
        }
        EXPECT_TRUE(seen.of(HallEvent::Kind::PressRefused).empty());

        // Every ticket printed once, in the order each printer printed it; none cut short.
        std::map<int, std::vector<QByteArray>> printedEvents;
        for (const HallEvent& e : seen.of(HallEvent::Kind::TicketPrinted))
            printedEvents[e.printer].push_back(e.number);
        EXPECT_EQ(printedEvents, printed);
        EXPECT_EQ(printedEvents[254].size() + printedEvents[253].size(), hall.presses.size());
        EXPECT_TRUE(seen.of(HallEvent::Kind::TicketCutShort).empty());

        // Every call once, in the order the counters got it.
        std::vector<std::pair<int, QByteArray>> calls;
        for (const HallEvent& e : seen.of(HallEvent::Kind::NumberCalled))
            calls.push_back({e.counter, e.number});
        ASSERT_GT(calls.size(), 1000u);
        EXPECT_EQ(calls, callsOnLine);

        // Every finish once, in the order the counters pressed it.
        const auto finished = seen.of(HallEvent::Kind::NumberFinished);
        ASSERT_EQ(finished.size(), hall.finishes.size());
        for (size_t i = 0; i < finished.size(); ++i) {
            EXPECT_EQ(finished[i].counter, hall.finishes[i].counter) << i;
            EXPECT_EQ(finished[i].number, hall.finishes[i].number) << i;
        }

        // A number is issued before it is printed or called.
        std::multiset<QByteArray> issuedSoFar;
        int early = 0;
        for (const HallEvent& e : seen.events) {
            if (e.kind == HallEvent::Kind::TicketIssued)
                issuedSoFar.insert(e.number);
            else if (e.kind == HallEvent::Kind::TicketPrinted || e.kind == HallEvent::Kind::NumberCalled)
                early += issuedSoFar.count(e.number) == 0;
        }
        EXPECT_EQ(early, 0);
    }

    // The program's branch on the same directory, twice: each run's numbers follow the last one's.
    quint64 last = lastOfDay;
    for (int run = 0; run < 2; ++run) {
        BranchOn b(dataDir);
        EventRecorder after;
        b.branch.events().subscribe(after);
        ASSERT_TRUE(b.branch.Form_Load());
        ASSERT_TRUE(b.branch.reset());
        b.branch.Form_Unload();
        ASSERT_FALSE(after.of(HallEvent::Kind::DayReset).empty());
        ASSERT_EQ(after.events.front().seq, last + 1) << "run " << run;
        for (size_t i = 1; i < after.events.size(); ++i)
            EXPECT_EQ(after.events[i].seq, after.events[i - 1].seq + 1);
        last = after.events.back().seq;
    }
    QDir(dataDir).removeRecursively();
}

} // namespace
