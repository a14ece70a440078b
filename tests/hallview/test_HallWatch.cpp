// The hall view's model reads what the printers and boards were sent back into what they show, and keeps
// its picture of the hall from the hall's events.
#include "FakeHall.h"
#include "boardtext/VniText.h"
#include "hall/HallWatch.h"
#include "printing/Ticket.h"
#include "queue/Displays.h"
#include "queue/QueueEngine.h"

#include <gtest/gtest.h>

namespace {
const QDateTime kAt(QDate(2026, 12, 4), QTime(9, 5, 7));

struct TicketCase
{
    const char* name;
    QByteArray header2;
    QByteArray bottom2;
    QList<QByteArray> top;
    QList<QByteArray> bottom;
};

class ReadTicket : public ::testing::TestWithParam<TicketCase>
{
};

// The controller ticket as the program builds it comes back as its title lines, number and date; a blank
// optional line is not on the paper, so not on the slip either.
TEST_P(ReadTicket, TitleNumberAndDateOfTheControllerTicket)
{
    const TicketCase& c = GetParam();
    const QByteArray text = Ticket::Build_Print_Char("0042", "BANK", c.header2, "THANKS", c.bottom2, kAt);
    const HallWatch::Slip slip = HallWatch::readTicket(text);
    EXPECT_EQ(slip.number, "0042");
    EXPECT_EQ(slip.date, "04/12/2026");
    EXPECT_EQ(slip.time, "09:05:07");
    EXPECT_EQ(slip.top, c.top);
    EXPECT_EQ(slip.bottom, c.bottom);
    EXPECT_TRUE(slip.lines.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Titles, ReadTicket,
    ::testing::Values(TicketCase{"all", "BRANCH", "BYE", {"BANK", "BRANCH"}, {"THANKS", "BYE"}},
                      TicketCase{"blank", "   ", "", {"BANK"}, {"THANKS"}},
                      // Title bytes above 0x7F (Vietnamese) and a line longer than the box stay as they are.
                      TicketCase{"long",
                                 "NG\xC2N H\xC0NG " + QByteArray(40, 'X'),
                                 "",
                                 {"BANK", "NG\xC2N H\xC0NG " + QByteArray(40, 'X')},
                                 {"THANKS"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadTicketNotice, TheClosedNoticeHasNoNumberButItsLines)
{
    const HallWatch::Slip slip = HallWatch::readTicket(Ticket::Print_OutTime(kAt, QLocale::c()));
    EXPECT_FALSE(slip.isTicket());
    ASSERT_GE(slip.lines.size(), 3);
    EXPECT_EQ(slip.lines[0], "DA HET GIO GIAO DICH");
    EXPECT_EQ(slip.lines[1], "OUT OFF TIME");
}

// Boards 2 and 3 show the line as sent; board 4 reads the boards' character stream, colours and
// Vietnamese letters included, up to the NULs that end it.
TEST(ReadBoard, PlainBoardsAndTheCharacterStreamOfBoardFour)
{
    VniTable table;
    ASSERT_TRUE(table.parse(VniTable::defaultFileBytes()));

    EXPECT_EQ(HallWatch::readBoard(2, "042 3", table).text(), QStringLiteral("042 3"));
    EXPECT_EQ(HallWatch::readBoard(2, "042 3", table).cells[0].colour, 0);

    const HallWatch::BoardView four = HallWatch::readBoard(4, Displays::BoardFourText("042 3", table), table);
    EXPECT_EQ(four.text(), QStringLiteral("042 3"));
    for (const auto& cell : four.cells)
        EXPECT_EQ(cell.colour, 1);

    // The floor word, green, through the table: it reads as Vietnamese.
    const QByteArray floor = VniText::ConvertVniText(table, Displays::kFloorWord, 2) + QByteArray(3, '\0');
    const HallWatch::BoardView word = HallWatch::readBoard(4, floor, table);
    EXPECT_EQ(word.text(), QStringLiteral("L\u1EA6U"));
    EXPECT_EQ(word.cells[1].colour, 2);

    // Bytes that are no unit of the stream are passed over; nothing after the end mark is read.
    EXPECT_EQ(HallWatch::readBoard(4,
                                   QByteArray("21A9x22B\0"
                                              "21C",
                                              12),
                                   table)
                  .text(),
              QStringLiteral("AB"));
}

TEST(DisplayShown, MarksAndNumbers)
{
    EXPECT_EQ(HallWatch::displayShown(QueueEngine::waitingMark()), QStringLiteral("waiting"));
    EXPECT_EQ(HallWatch::displayShown(QueueEngine::idleMark()), QStringLiteral("idle"));
    EXPECT_EQ(HallWatch::displayShown(" 042"), QStringLiteral(" 042"));
    EXPECT_EQ(HallWatch::displayShown(QByteArray("\x01"
                                                 "42",
                                                 3)),
              QStringLiteral(" 42"));
}

// What people did and what became of the units and the line is taken from the hall's events as they are
// raised; a closed watch takes nothing.
TEST(HallWatchEvents, KeysUnitsAndTheLineComeFromTheHallsEvents)
{
    FakeHall h;
    ASSERT_TRUE(h.start());
    HallWatch watch(
        {&h.clock, h.events.get(), h.link.get(), &h.hall, &h.vni, [&h] { return h.config->title(); }});
    watch.start();
    int changes = 0;
    QObject::connect(&watch, &HallWatch::changed, [&] { ++changes; });

    h.events->raise(HallEvent::pressRefused(170, 2, HallEvent::Refusal::KeyLocked));
    EXPECT_EQ(watch.dispenser(1).lastKey, 2);
    EXPECT_EQ(watch.dispenser(1).lastPressAt, h.clock.now());
    EXPECT_EQ(watch.dispenser(0).lastKey, 0);

    h.events->raise(HallEvent::callRepeated(3, "0007"));
    EXPECT_EQ(watch.counter(3).lastKey, QStringLiteral("called 0007 again"));
    h.events->raise(HallEvent::numberTransferred(2, 4, "0005"));
    EXPECT_EQ(watch.counter(2).lastKey, QStringLiteral("sent 0005 on to counter 4"));
    h.events->raise(HallEvent::counterAsked(4));
    EXPECT_EQ(watch.counter(4).lastKey, QStringLiteral("asked for the next number"));

    h.events->raise(HallEvent::unitSilent(1, true));
    EXPECT_EQ(watch.counter(1).unit.answer, HallWatch::Answer::LeftOut);
    EXPECT_EQ(watch.counter(1).unit.silentSince, h.clock.now());
    h.events->raise(HallEvent::unitSilent(1, false));
    EXPECT_EQ(watch.counter(1).unit.answer, HallWatch::Answer::Answers);

    h.events->raise(HallEvent::lineLost(QStringLiteral("the adapter was pulled")));
    EXPECT_EQ(watch.link().lastError, QStringLiteral("the adapter was pulled"));
    EXPECT_EQ(watch.link().lastErrorAt, h.clock.now());
    EXPECT_EQ(changes, 7);

    watch.stop();
    h.events->raise(HallEvent::callRepeated(3, "0009"));
    EXPECT_EQ(watch.counter(3).lastKey, QStringLiteral("called 0007 again"));
    EXPECT_EQ(changes, 7);
}

} // namespace
