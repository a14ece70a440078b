// Ticket layouts byte for byte, the controller path in "F2" pieces, and the parallel-port printer failing
// the ways a real one does.
#include "Golden.h"
#include "LogCapture.h"
#include "core/LinkSink.h"
#include "platform/Clock.h"
#include "platform/LinePrinter.h"
#include "printing/Ticket.h"
#include "printing/TicketPrinter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
using Kind = RecordingLinkSink::Job::Kind;

QByteArray golden(const char* name)
{
    return goldenFile("printing", name);
}

QByteArray hex(const QByteArray& b)
{
    return b.toHex(' ');
}

// The goldens were made from the layout rules, independently of this code: a 15-character header, a
// header with a VNI byte (0xF9) to show titles pass byte for byte, and the two lines under the number.
const TicketTitle kFull{"NGAN HANG QUVEL", "Chi nha\xF9nh 1", "XIN CAM ON QUY KHACH", "THANK YOU"};
// Optional lines made only of spaces leave the box one line shorter each.
const TicketTitle kBlank{"NGAN HANG QUVEL", "   ", "XIN CAM ON QUY KHACH", " "};
const QDateTime kAt(QDate(2026, 12, 4), QTime(9, 5, 7));
} // namespace

TEST(AlignStr, CentresWithHalvesToEven)
{
    struct Case
    {
        QByteArray text;
        int width;
        int left;
        int right;
    } cases[] = {
        {"HELLO", 38, 16, 17},     // room 33: 16.5 -> 16
        {"ABCDEFG", 38, 16, 15},   // room 31: 15.5 -> 16
        {"ABCDEFGHI", 38, 14, 15}, // room 29: 14.5 -> 14
        {"", 38, 19, 19},          // an empty title still prints a boxed line of spaces
        {"  A ", 30, 13, 13},      // not trimmed
        {QByteArray(30, 'x'), 30, 0, 0},
    };
    for (const Case& c : cases) {
        const QByteArray want = "|" + QByteArray(c.left, ' ') + c.text + QByteArray(c.right, ' ') + "|";
        EXPECT_EQ(Ticket::AlignStr(c.text, c.width), want) << c.text.constData();
    }
    // Wider than the box: bars around the whole text, no padding, nothing cut.
    const QByteArray wide(41, 'W');
    EXPECT_EQ(Ticket::AlignStr(wide, 38), "|" + wide + "|");
    EXPECT_EQ(Ticket::AlignStr(QByteArray(39, 'W'), 38), "|" + QByteArray(39, 'W') + "|");
}

TEST(TicketLayout, ControllerTicketMatchesGoldens)
{
    const QByteArray full = Ticket::Build_Print_Char("0007", kFull, kAt);
    const QByteArray blank = Ticket::Build_Print_Char("0007", kBlank, kAt);
    EXPECT_EQ(hex(full), hex(golden("controller_ticket_full.bin")));
    EXPECT_EQ(hex(blank), hex(golden("controller_ticket_blank.bin")));
    EXPECT_EQ(full.size(), 412);
    EXPECT_EQ(blank.size(), 328);
    // Ends with the cut and no line end; never switches back to the first colour.
    EXPECT_TRUE(full.endsWith(QByteArray("\x1D\x56\x42\x05", 4)));
    EXPECT_FALSE(full.contains(QByteArray("\x1B\x72\x00", 3)));
}

TEST(TicketLayout, LptTicketMatchesGoldensWith15And13Lines)
{
    const QByteArray full = Ticket::BuildLptTicket("0007", kFull, kAt);
    const QByteArray blank = Ticket::BuildLptTicket("0007", kBlank, kAt);
    EXPECT_EQ(hex(full), hex(golden("lpt_ticket_full.bin")));
    EXPECT_EQ(hex(blank), hex(golden("lpt_ticket_blank.bin")));
    EXPECT_EQ(full.count("\r\n"), 15);
    EXPECT_EQ(blank.count("\r\n"), 13);
    // The date line carries an extra CR before its line end.
    EXPECT_TRUE(full.contains("09:05:07   |\r\r\n"));
}

TEST(TicketLayout, ClosedNoticeMatchesGolden)
{
    const QDateTime evening(QDate(2026, 12, 4), QTime(18, 30, 59));
    const QByteArray notice =
        Ticket::Print_OutTime(evening, QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_EQ(hex(notice), hex(golden("closed_notice.bin")));
}

TEST(PrintDirect, SendsEightCharacterPiecesWithPauses)
{
    struct Case
    {
        int length;
        quint8 sender;
        quint8 printer;
        int fullPieces;
        QByteArray tail; // data of the last frame, when there is a tail
    } cases[] = {
        {23, 255, 0, 0, {}},            // fewer than 24 characters: nothing
        {24, 255, 254, 3, {}},          // three full pieces, no tail
        {25, 255, 254, 3, "1X       "}, // a tail of one character padded to eight
        {31, 170, 253, 3, "7XXXXXXX "}, // dispenser 170 prints on 253
        {40, 5, 0, 0, {}},              // a counter keypad has no printer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        QByteArray text;
        for (int i = 0; i < c.length; ++i)
            text += i < c.fullPieces * 8 ? char('a' + i % 26) : 'X';
        RecordingLinkSink link;
        const int pieces = Ticket::PrintDirect(text, c.sender, link);
        const int want = c.fullPieces + (c.tail.isEmpty() ? 0 : 1);
        ASSERT_EQ(pieces, want);
        ASSERT_EQ(link.jobs.size(), size_t(2 * want));
        for (int k = 0; k < want; ++k) {
            const auto& frame = link.jobs[2 * k];
            const auto& pause = link.jobs[2 * k + 1];
            EXPECT_EQ(frame.kind, Kind::Command);
            EXPECT_EQ(frame.address, c.printer);
            EXPECT_EQ(frame.code, "F2");
            EXPECT_EQ(frame.text.size(), 9);
            if (k < c.fullPieces)
                EXPECT_EQ(frame.text, "8" + text.mid(8 * k, 8));
            else
                EXPECT_EQ(frame.text, c.tail);
            EXPECT_EQ(pause.kind, Kind::Pause);
            EXPECT_EQ(pause.pause, std::chrono::milliseconds(20));
        }
    }
}

TEST(PrintDirect, PiecesCarryTheWholeTicketUnchanged)
{
    const QByteArray ticket = Ticket::Build_Print_Char("0123", kFull, kAt);
    RecordingLinkSink link;
    ASSERT_EQ(Ticket::PrintDirect(ticket, 255, link), 52);
    QByteArray joined;
    for (const auto& job : link.jobs) {
        if (job.kind != Kind::Command)
            continue;
        const int used = job.text.at(0) - '0';
        joined += job.text.mid(1, used);
    }
    EXPECT_EQ(hex(joined), hex(ticket));
}

TEST(PrintChar, FailingPrinterIsReportedAndNeverPrints)
{
    using R = LinePrinter::Result;
    FakeClock clock(kAt);
    FakeLinePrinter lpt;
    TicketPrinter printer(clock, lpt);
    QStringList failed;
    QObject::connect(&printer, &TicketPrinter::lptFailed,
                     [&failed](const QString& why) { failed.append(why); });

    EXPECT_TRUE(printer.Print_Char("0007", kFull));
    ASSERT_EQ(lpt.jobs.size(), 1u);
    EXPECT_EQ(hex(lpt.jobs[0]), hex(golden("lpt_ticket_full.bin")));
    EXPECT_EQ(failed.count(), 0);

    const struct
    {
        R state;
        const char* says;
    } cases[] = {
        {R::Off, "is off"}, {R::Busy, "busy"}, {R::Missing, "not there"}, {R::PaperOut, "out of paper"}};
    for (const auto& c : cases) {
        LogCapture log;
        lpt.state = c.state;
        EXPECT_FALSE(printer.Print_Char("0008", kFull));
        EXPECT_EQ(printer.lastLptResult(), c.state);
        ASSERT_FALSE(failed.isEmpty());
        const QString why = failed.takeLast();
        EXPECT_TRUE(why.contains(QLatin1String(c.says))) << why.toStdString();
        EXPECT_TRUE(log.contains(why)) << why.toStdString();
    }
    EXPECT_EQ(lpt.jobs.size(), 1u);
}

// The real device path, on stand-ins a test machine has: a file, a pipe nobody reads, a full pipe.
class DeviceLinePrinterTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
};

TEST_F(DeviceLinePrinterTest, WritesTheJobToAFile)
{
    QFile file(path("lp"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    DeviceLinePrinter lpt(path("lp"));
    EXPECT_EQ(lpt.print("ONE"), LinePrinter::Result::Ok);
    EXPECT_EQ(lpt.print("TWO"), LinePrinter::Result::Ok);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "ONETWO");
}

TEST_F(DeviceLinePrinterTest, MissingDeviceFailsAtOnceAndCreatesNothing)
{
    DeviceLinePrinter lpt(path("nolp"));
    EXPECT_EQ(lpt.print("X"), LinePrinter::Result::Missing);
    EXPECT_FALSE(QFile::exists(path("nolp")));
    DeviceLinePrinter noDir(path("none/lp0"));
    EXPECT_EQ(noDir.print("X"), LinePrinter::Result::Missing);
}

TEST_F(DeviceLinePrinterTest, PrinterThatTakesNothingNeverBlocks)
{
    const QByteArray fifo = QFile::encodeName(path("fifo"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // Nobody reading: like a printer that is not there.
    DeviceLinePrinter lpt(path("fifo"), std::chrono::milliseconds(100));
    EXPECT_EQ(lpt.print("X"), LinePrinter::Result::Missing);

    // A reader that never reads, behind a full pipe: like a printer that is off-line or busy.
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int filler = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(filler, 0);
    const QByteArray chunk(4096, 'f');
    while (::write(filler, chunk.constData(), size_t(chunk.size())) > 0) {
    }
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(lpt.print(QByteArray(600, 't')), LinePrinter::Result::Busy);
    EXPECT_LT(t.elapsed(), 1000);

    // The reader goes away while the ticket waits: reported, and the program is not ended by SIGPIPE.
    DeviceLinePrinter patient(path("fifo"), std::chrono::milliseconds(3000));
    std::thread closer([reader] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::close(reader);
    });
    t.restart();
    EXPECT_EQ(patient.print(QByteArray(600, 't')), LinePrinter::Result::Missing);
    EXPECT_LT(t.elapsed(), 2500);
    closer.join();
    ::close(filler);
}
