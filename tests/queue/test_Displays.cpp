// Counter displays sent once per text, and the three LED boards after a run of calls.
#include "Golden.h"
#include "boardtext/VniText.h"
#include "core/LinkSink.h"
#include "queue/Displays.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {
using Kind = RecordingLinkSink::Job::Kind;
using namespace std::chrono_literals;

VniTable defaultTable()
{
    VniTable t;
    EXPECT_TRUE(t.parse(VniTable::defaultFileBytes()));
    return t;
}

void expectBoard(const RecordingLinkSink::Job& job, const char* board, const QByteArray& text)
{
    EXPECT_EQ(job.kind, Kind::BoardText);
    EXPECT_EQ(job.boardAddress, board);
    EXPECT_EQ(job.code, "AD");
    EXPECT_EQ(job.text.toHex(' '), text.toHex(' '));
}

void expectPause(const RecordingLinkSink::Job& job)
{
    EXPECT_EQ(job.kind, Kind::Pause);
    EXPECT_EQ(job.pause, 200ms);
}
} // namespace

TEST(ShowCounterText, SendsATextOnceUntilItChanges)
{
    QueueState state;
    RecordingLinkSink link;
    state.CounterDisplay[2].Text = "0007";
    Displays::ShowCounterText(state, 2, link);
    Displays::ShowCounterText(state, 2, link); // the same text again: no frame
    state.CounterDisplay[2].Text = "0008";
    Displays::ShowCounterText(state, 2, link);
    Displays::ShowCounterText(state, 0, link); // no such counter
    Displays::ShowCounterText(state, 5, link);
    ASSERT_EQ(link.jobs.size(), 2u);
    EXPECT_EQ(link.jobs[0].kind, Kind::DirectText);
    EXPECT_EQ(link.jobs[0].address, 2);
    EXPECT_EQ(link.jobs[0].text, "0007");
    EXPECT_EQ(link.jobs[1].text, "0008");
    EXPECT_EQ(state.CounterDisplay[2].SentText, "0008");
}

TEST(DisplayBoards, ThreeCallsInARowFillTheBoardsNewestFirst)
{
    const VniTable table = defaultTable();
    QueueState state;
    const struct
    {
        QByteArray number;
        int counter;
    } calls[] = {{"0001", 1}, {"0002", 3}, {"0013", 4}};
    std::vector<std::vector<RecordingLinkSink::Job>> batches;
    for (const auto& call : calls) {
        RecordingLinkSink link;
        Displays::PushBoardLine(state, Displays::MakeBoardLine(call.number, call.counter));
        Displays::DisplayBoards(state, 3, table, link);
        batches.push_back(link.jobs);
    }
    // The first call: board 2 only, and both pauses all the same.
    ASSERT_EQ(batches[0].size(), 3u);
    expectBoard(batches[0][0], "0002", "001 1");
    expectPause(batches[0][1]);
    expectPause(batches[0][2]);
    ASSERT_EQ(batches[1].size(), 4u);
    expectBoard(batches[1][0], "0002", "002 3");
    expectBoard(batches[1][2], "0003", "001 1");
    // The third: newest, previous and oldest; board 4 in the boards' character set, ending in three NULs.
    const auto& jobs = batches[2];
    ASSERT_EQ(jobs.size(), 5u);
    expectBoard(jobs[0], "0002", "013 4");
    expectPause(jobs[1]);
    expectBoard(jobs[2], "0003", "002 3");
    expectPause(jobs[3]);
    expectBoard(jobs[4], "0004", goldenFile("printing", "board4_third_call.bin"));

    // Two boards only: board 4 is left alone.
    RecordingLinkSink two;
    Displays::DisplayBoards(state, 2, table, two);
    EXPECT_EQ(two.jobs.size(), 4u);
}

TEST(DisplayBoards, FloorWordOnBoardFourGoesThroughTheTable)
{
    const VniTable table = defaultTable();
    QueueState state;
    state.boardLines[2] = "12 LA\xC0U 3";
    RecordingLinkSink link;
    Displays::DisplayBoards(state, 3, table, link);
    // Boards 2 and 3 have nothing to show but keep their pauses.
    ASSERT_EQ(link.jobs.size(), 3u);
    expectPause(link.jobs[0]);
    expectPause(link.jobs[1]);
    char accented = 0; // the board code of the A with its accent
    for (int c = VniTable::kFirstCode; c <= VniTable::kLastCode; ++c)
        if (table.entry(c) == "A\xC0")
            accented = char(c);
    ASSERT_NE(accented, 0);
    const QByteArray want =
        QByteArray("21121221 21L21") + accented + QByteArray("21U21 213") + QByteArray(3, '\0');
    expectBoard(link.jobs[2], "0004", want);
    // The accented A is one board unit: "12 " and "L?U 3" make eight units.
    EXPECT_EQ(link.jobs[2].text.size(), 8 * 3 + 3);
}

TEST(PushBoardLine, OldestDropsOff)
{
    QueueState state;
    for (const char* line : {"a", "b", "c", "d"})
        Displays::PushBoardLine(state, line);
    EXPECT_EQ(state.boardLines[0], "d");
    EXPECT_EQ(state.boardLines[1], "c");
    EXPECT_EQ(state.boardLines[2], "b");
}

TEST(DisplayBoards, TheOldestCallGoesToTheGuideBoardOnlyWhileItTakesCalls)
{
    const VniTable table = defaultTable();
    QueueState state;
    for (const auto& [number, counter] : {std::pair<QByteArray, int>{"0001", 1}, {"0002", 3}, {"0013", 4}})
        Displays::PushBoardLine(state, Displays::MakeBoardLine(number, counter));
    const QByteArray oldest = Displays::BoardFourText(state.boardLines[2], table);
    const struct
    {
        const char* what;
        GuideRoute route;
        const char* guideBoard; // nullptr: no frame for it
    } cases[] = {
        {"the defaults: board 4, as ever", GuideRoute{}, "0004"},
        {"a guide board elsewhere", GuideRoute{"001A", true, false, {}}, "001A"},
        {"calls not shown between messages", GuideRoute{"0004", false, false, {}}, nullptr},
        {"a message stands", GuideRoute{"0004", true, true, {}}, nullptr},
    };
    for (const auto& c : cases) {
        RecordingLinkSink link;
        Displays::DisplayBoards(state, 3, table, link, c.route);
        // Boards 2 and 3 byte for byte as ever, whatever the guide board does.
        ASSERT_GE(link.jobs.size(), 4u) << c.what;
        expectBoard(link.jobs[0], "0002", "013 4");
        expectPause(link.jobs[1]);
        expectBoard(link.jobs[2], "0003", "002 3");
        expectPause(link.jobs[3]);
        if (c.guideBoard) {
            ASSERT_EQ(link.jobs.size(), 5u) << c.what;
            expectBoard(link.jobs[4], c.guideBoard, oldest);
        } else {
            EXPECT_EQ(link.jobs.size(), 4u) << c.what;
        }
    }
}
