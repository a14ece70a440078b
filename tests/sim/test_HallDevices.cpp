// The simulated hall's devices read the host's frames with the simulator's own codec: the host's frame
// builders make the frames here, so a disagreement between the two shows up as a test failure.
#include "Golden.h"
#include "HallDevices.h"
#include "SimCodec.h"
#include "link/FrameCodec.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {
QByteArray golden(const char* name)
{
    return goldenFile("printing", name);
}

void feedCommand(HallDevices& d, quint8 address, const QByteArray& code, const QByteArray& data, qint64 atMs)
{
    const SimCodec::HostFrame f = SimCodec::parse(FrameCodec::BuildCommandFrame(address, code, data));
    ASSERT_EQ(f.kind, SimCodec::HostFrame::Kind::Command);
    d.onHostFrame(f, atMs);
}

// A text in "F2" pieces as a dispenser printer receives it: "8" and eight characters per piece, then the
// rest behind its count, padded with blanks.
void feedText(HallDevices& d, quint8 printer, const QByteArray& text, qint64 atMs)
{
    for (qsizetype at = 0; at < text.size(); at += 8) {
        const QByteArray part = text.mid(at, 8);
        feedCommand(d, printer, "F2", QByteArray::number(part.size()) + part.leftJustified(8, ' '), atMs);
        atMs += 20;
    }
}

void feedBoard(HallDevices& d, const QByteArray& board, const QByteArray& text)
{
    FrameCodec::BoardFields fields;
    fields.address = board;
    const SimCodec::HostFrame f = SimCodec::parse(FrameCodec::BuildBoardFrame(fields, "AD", text));
    ASSERT_EQ(f.kind, SimCodec::HostFrame::Kind::BoardText);
    d.onHostFrame(f, 0);
}
} // namespace

// Each golden ticket, sent in pieces, comes out of the printer byte for byte, with its number, date and
// time read back from the printed lines.
TEST(HallDevices, PrintersAssembleTicketsFromPieces)
{
    struct Case
    {
        const char* file;
        QByteArray number;
        bool closed;
        int lines; // printed lines, the empty ones inside the ticket included
    } cases[] = {
        {"controller_ticket_full.bin", "0007", false, 12},
        {"controller_ticket_blank.bin", "0007", false, 10},
        {"closed_notice.bin", "", true, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray text = golden(c.file);
        ASSERT_GE(text.size(), 24);
        HallDevices d;
        QStringList events;
        d.onEvent = [&](const QString& e) { events << e; };
        feedText(d, 253, text, 1000);
        ASSERT_EQ(d.tickets().size(), 1u);
        const auto& t = d.tickets().front();
        EXPECT_EQ(t.printer, 253);
        EXPECT_EQ(t.raw, text);
        EXPECT_TRUE(t.complete);
        EXPECT_EQ(t.number, c.number);
        EXPECT_EQ(t.closedNotice, c.closed);
        EXPECT_EQ(t.lines().size(), c.lines);
        EXPECT_TRUE(d.pendingText(253).isEmpty());
        ASSERT_EQ(events.size(), 1);
        EXPECT_TRUE(events[0].startsWith(QStringLiteral("printer 253 printed"))) << events[0].toStdString();
        if (!c.closed) {
            EXPECT_EQ(t.date.size(), 10);
            EXPECT_EQ(t.time.size(), 8);
        }
    }
}

// Two tickets in a row stay apart; a text without a cut is handed over when the printer has heard
// nothing for a while; a piece whose count is no digit from 1 to 8 is refused.
TEST(HallDevices, TicketBoundariesAndBadPieces)
{
    HallDevices d;
    const QByteArray ticket = golden("controller_ticket_blank.bin");
    feedText(d, 254, ticket, 0);
    feedText(d, 254, ticket, 2000);
    ASSERT_EQ(d.tickets().size(), 2u);
    EXPECT_EQ(d.tickets()[1].raw, ticket);

    feedText(d, 254, "A REPORT WITHOUT A CUT AT ITS END", 5000);
    EXPECT_EQ(d.tickets().size(), 2u);
    EXPECT_EQ(d.pendingText(254), QByteArray("A REPORT WITHOUT A CUT AT ITS END"));
    feedText(d, 254, ticket, 9000);
    ASSERT_EQ(d.tickets().size(), 4u);
    EXPECT_FALSE(d.tickets()[2].complete);
    EXPECT_EQ(d.tickets()[3].raw, ticket);

    feedCommand(d, 254, "F2", "9ABCDEFGH", 20000);
    feedCommand(d, 254, "F2", "0ABCDEFGH", 20000);
    EXPECT_EQ(d.badPieces(), 2);
    EXPECT_TRUE(d.pendingText(254).isEmpty());
}

// A printer that prints from its stored layout gets number, date and time; a date without a number
// first is refused.
TEST(HallDevices, PrinterJobs)
{
    HallDevices d;
    feedCommand(d, 253, "F0", "121226", 0);
    EXPECT_EQ(d.badPieces(), 1);
    feedCommand(d, 254, "F5", "0042", 0);
    feedCommand(d, 254, "F0", "121226", 150);
    EXPECT_TRUE(d.tickets().empty());
    feedCommand(d, 254, "F1", "215003", 300);
    ASSERT_EQ(d.tickets().size(), 1u);
    const auto& t = d.tickets().front();
    EXPECT_EQ(t.kind, HallDevices::Ticket::Kind::Job);
    EXPECT_EQ(t.number, QByteArray("0042"));
    EXPECT_EQ(t.date, QByteArray("121226"));
    EXPECT_EQ(t.time, QByteArray("215003"));
}

TEST(HallDevices, CounterDisplaysAndCalls)
{
    HallDevices d;
    QStringList events;
    d.onEvent = [&](const QString& e) { events << e; };
    for (const QByteArray& text : {QByteArray("\x1A   "), QByteArray("\x1A   "), QByteArray("0012")})
        d.onHostFrame(SimCodec::parse(FrameCodec::BuildDirectTextFrame(2, text)), 0);
    EXPECT_EQ(d.displayText(2), QByteArray("0012"));
    EXPECT_EQ(HallDevices::displayShown("\x1A   "), QStringLiteral("[waiting]"));
    EXPECT_EQ(HallDevices::displayShown("\x1B   "), QStringLiteral("[idle]"));
    EXPECT_EQ(events.size(), 2) << "an unchanged text is no event";

    feedCommand(d, 3, "E5", "0F12", 0);
    EXPECT_EQ(d.calledNumber(3), QByteArray("0 12")) << "a blank travels as F";
}

// Boards 2 and 3 show their line as sent; board 4 reads units of "2", a colour digit and a character,
// bare line breaks, and three NULs at the end.
TEST(HallDevices, BoardsDecodeTheirText)
{
    HallDevices d;
    feedBoard(d, "0002", "012 1");
    EXPECT_EQ(d.board(2).shown(), QStringLiteral("012 1"));
    EXPECT_TRUE(d.board(2).colours.isEmpty());

    feedBoard(d, "0004", golden("board4_third_call.bin"));
    EXPECT_TRUE(d.board(4).wellFormed);
    EXPECT_EQ(d.board(4).shown(), QStringLiteral("001 1"));
    EXPECT_EQ(d.board(4).colours, QByteArray("11111"));
    EXPECT_EQ(d.board(4).trailingNuls, 3);

    // The board's own letters beyond ASCII (code 188 is đ, 255 is Đ, 28 is á) and a line break.
    feedBoard(d, "0004", QByteArray("22\xBC") + "\r\n" + "23\xFF" + "21\x1C" + QByteArray(3, '\0'));
    EXPECT_TRUE(d.board(4).wellFormed);
    EXPECT_EQ(d.board(4).shown(), QStringLiteral("đ\r\nĐá"));
    EXPECT_EQ(d.board(4).colours, QByteArray("231"));

    const QByteArray garbled[] = {QByteArray("210211"), QByteArray("21") + QByteArray(3, '\0'),
                                  QByteArray("2902") + QByteArray(3, '\0'),
                                  QByteArray("210") + QByteArray(2, '\0')};
    for (const QByteArray& text : garbled) {
        feedBoard(d, "0004", text);
        EXPECT_FALSE(d.board(4).wellFormed) << text.toHex().constData();
    }

    // A board frame with a wrong checksum is no board frame.
    FrameCodec::BoardFields fields;
    fields.address = "0003";
    QByteArray frame = FrameCodec::BuildBoardFrame(fields, "AD", "012 1");
    frame[frame.size() - 2] = frame[frame.size() - 2] == '0' ? '1' : '0';
    EXPECT_EQ(SimCodec::parse(frame).kind, SimCodec::HostFrame::Kind::Malformed);
}
