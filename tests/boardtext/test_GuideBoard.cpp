// The guide board's situations as a state machine, its settings file, and what one frame can carry.
#include "boardtext/GuideBoard.h"
#include "boardtext/VniText.h"

#include <gtest/gtest.h>

namespace {
using namespace std::chrono_literals;
using Hall = GuideSituation::Hall;
// The value the machine shows while the calls are on the board, as opposed to a message number.
constexpr int kCalls = GuideSituation::kCalls;

// Which GuideSituation method a row calls: onTick, onCall, onOperator or onNewDay.
enum class Step
{
    Tick,
    Call,
    Operator,
    NewDay
};
// Only Operator rows read arg, and they ignore hall. expect is what the machine shows after the
// step.
struct Case
{
    const char* what;
    Step step;
    Hall hall;
    int arg; // the operator's message
    int expect;
};

// The first field is the closed flag, then whether nobody waits, then the time since the last
// call, which is empty when there has been no call yet.
Hall open(bool nobodyWaits = false, std::optional<std::chrono::milliseconds> since = std::nullopt)
{
    return Hall{false, nobodyWaits, since};
}
// A closed hall also counts as empty, with no last call.
Hall closed()
{
    return Hall{true, true, std::nullopt};
}

// One day in order: each row is applied to the same machine, and what it then shows is checked.
const Case kDay[] = {
    {"start-up, before anyone is called", Step::Tick, open(), 0, 0},
    {"start-up with nobody waiting: no call yet, so not the empty hall", Step::Tick, open(true), 0, 0},
    {"the operator's own message over start-up", Step::Operator, {}, 2, 2},
    {"it stands while nothing changes", Step::Tick, open(), 0, 2},
    {"a message other than 2 and 4 is not the operator's", Step::Operator, {}, 1, 2},
    {"the first call ends start-up and the operator's message", Step::Call, open(), 0, kCalls},
    {"customers still wait", Step::Tick, open(false, 60s), 0, kCalls},
    {"nobody waits, but the last call is recent", Step::Tick, open(true, 29s), 0, kCalls},
    {"nobody waits and the last call has stood 30 s", Step::Tick, open(true, 30s), 0, 1},
    {"operator's message 4 over the empty hall", Step::Operator, {}, 4, 4},
    {"a customer arrives: the calls again, the operator's message ends", Step::Tick, open(false, 40s), 0,
     kCalls},
    {"a call while the hall is open", Step::Call, open(), 0, kCalls},
    {"closing time", Step::Tick, closed(), 0, 3},
    {"a call after closing keeps the closed message", Step::Call, closed(), 0, 3},
    {"the operator's message stands while closed too", Step::Operator, {}, 4, 4},
    {"still closed: no change of situation", Step::Tick, closed(), 0, 4},
    {"a new day while closed", Step::NewDay, closed(), 0, 3},
    {"opening of the new day: start-up until its first call", Step::Tick, open(true, 500s), 0, 0},
    {"the new day's first call", Step::Call, open(), 0, kCalls},
};
} // namespace

TEST(GuideSituation, FollowsADayStepByStep)
{
    // 30 s before the empty-hall message, the threshold that the 29 s and 30 s rows fall on either
    // side of.
    GuideSituation s(30s);
    for (const Case& c : kDay) {
        int shown = 0;
        switch (c.step) {
        case Step::Tick:
            shown = s.onTick(c.hall);
            break;
        case Step::Call:
            shown = s.onCall(c.hall);
            break;
        case Step::Operator:
            shown = s.onOperator(c.arg);
            break;
        case Step::NewDay:
            shown = s.onNewDay(c.hall);
            break;
        }
        EXPECT_EQ(shown, c.expect) << c.what;
        // The value a step returns and shown() must agree after every step.
        EXPECT_EQ(s.shown(), shown) << c.what;
    }
}

TEST(GuideSituation, TheEmptyHallWaitsForItsOwnTime)
{
    // With 5 s, the calls stay at 4999 ms and message 1 comes at 5 s. Raising the threshold to 60
    // s brings the calls back at 10 s, so each tick reads the current threshold.
    GuideSituation s(5s);
    s.onCall(open());
    EXPECT_EQ(s.onTick(open(true, 4999ms)), kCalls);
    EXPECT_EQ(s.onTick(open(true, 5s)), 1);
    s.setEmptyAfter(60s);
    EXPECT_EQ(s.onTick(open(true, 10s)), kCalls);
}

TEST(GuideSettings, ReadsWhatItWritesAndKeepsDefaultsForWhatDoesNotRead)
{
    GuideSettings g;
    // Defaults survive a write and a read back; empty bytes give the defaults too.
    EXPECT_EQ(GuideSettings::fromBytes(g.toBytes()), g);
    EXPECT_EQ(g.toBytes(), QByteArray("\"0004\"\r\n1\r\n30\r\n\"\"\r\n\"\"\r\n"));
    EXPECT_EQ(GuideSettings::fromBytes({}), GuideSettings()) << "no file: the defaults, as today";

    g.address = "001A";
    g.showCalls = false;
    g.emptySeconds = 90;
    g.runDelay = "5";
    g.stepDelay = "2";
    EXPECT_EQ(GuideSettings::fromBytes(g.toBytes()), g);

    QStringList problems;
    // The address 0003, the flag 7 and 0 seconds fall back to their defaults, while the valid run
    // delay is kept; four problems are reported for this input.
    const GuideSettings bad =
        GuideSettings::fromBytes("\"0003\"\r\n7\r\n0\r\n\"1\"\r\n\"2\"\r\n\"x\"\r\n", &problems);
    EXPECT_EQ(bad.address, "0004");
    EXPECT_TRUE(bad.showCalls);
    EXPECT_EQ(bad.emptySeconds, 30);
    EXPECT_EQ(bad.runDelay, "1");
    EXPECT_EQ(problems.size(), 4) << problems.join(QStringLiteral("; ")).toStdString();
}

TEST(GuideSettings, BoardAddresses)
{
    // Input is trimmed, padded to four hex digits and upper-cased. 2 and 0003 are refused although
    // well-formed, as are empty, five-digit, 0x-prefixed and non-hex input.
    const struct
    {
        const char* typed;
        std::optional<QByteArray> address;
    } cases[] = {
        {"0004", QByteArray("0004")}, {"4", QByteArray("0004")}, {" 1a ", QByteArray("001A")},
        {"FFFF", QByteArray("FFFF")}, {"2", std::nullopt},       {"0003", std::nullopt},
        {"", std::nullopt},           {"12345", std::nullopt},   {"0x04", std::nullopt},
        {"G1", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GuideSettings::boardAddress(c.typed), c.address) << c.typed;
}

TEST(GuideText, OneFrameCarriesEightyCharactersAndAVniLetterIsOne)
{
    VniTable table;
    ASSERT_TRUE(table.parse(VniTable::defaultFileBytes()));
    auto message = [](const QString& text) {
        RichText m;
        for (QChar c : text)
            m.append(c, 255);
        return m;
    };
    // Three bytes a character, three NULs at the end: 80 characters make 243 bytes.
    const struct
    {
        QString text;
        int room;
    } cases[] = {
        {QString(), 240},
        {QString(79, QLatin1Char('x')), 3},
        {QString(80, QLatin1Char('x')), 0},
        {QString(81, QLatin1Char('x')), -3},
        {QString(80, QChar(0x1EC7)), 0}, // ệ: two VNI bytes, one character on the board
        {QString(39, QLatin1Char('x')) + QLatin1Char('\n') + QString(39, QLatin1Char('x')),
         1}, // CR LF bare, then the LF as a space
    };
    // room is bytes left of 243. An empty message leaves 243−3 = 240, and 81 x's need 246, giving
    // −3. 39 x's, a break and 39 x's cost 117+5+117+3 = 242, leaving 1.
    for (const auto& c : cases)
        EXPECT_EQ(GuideText::room(GuideText::stream(table, message(c.text))), c.room) << c.text.size();
}
