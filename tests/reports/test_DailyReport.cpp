// The daily report's lists and printout, and its print time in "time1.tmr".
#include "DayFiles.h"
#include "Golden.h"
#include "reports/DailyReport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// GS V 66 5: feed and cut.
const QByteArray kCut("\x1d\x56\x42\x05", 4);

QByteArray golden(const char* name)
{
    return goldenFile("reports", name);
}

QueueRecord& fresh(QueueState& s, int table)
{
    s.InitDefault();
    return s.TableQueue[table];
}
} // namespace

TEST(DailyReport, EntriesShowOnlyTimesGivenToday)
{
    auto s = std::make_unique<QueueState>(); // texts start as NUL characters, as at program start
    QueueRecord& q = fresh(*s, 1);
    // Slot 1: served. Slot 2: being served, with seconds left from an earlier day. Slot 3: waiting, with a
    // call time left from an earlier day. Slot 4: waiting on a first run (NUL texts). Then "0000" and a
    // blank number, which are no entries.
    const char* numbers[] = {"0001", "0002", "0003", "0004", "0000", "    "};
    for (const char* n : numbers)
        q.append(n);
    q.State[1] = QueueRecord::Done;
    q.setCallTime(1, "09:15:02    04/12/26");
    q.setServiceSeconds(1, "0042");
    q.State[2] = QueueRecord::CalledByHandler;
    q.setCallTime(2, "09:20:00    04/12/26");
    q.setServiceSeconds(2, "0311");
    q.State[3] = QueueRecord::Waiting;
    q.setCallTime(3, "16:59:59    03/12/26");
    q.setServiceSeconds(3, "0007");
    const QList<QByteArray> expected = {
        "0001--09:15:02    04/12/26---0042",
        "0002--09:20:00    04/12/26---    ",
        "0003--                    ---    ",
        "0004--                    ---    ",
    };
    EXPECT_EQ(DailyReport::entries(q), expected);
    for (const QByteArray& e : DailyReport::entries(q))
        EXPECT_EQ(e.size(), DailyReport::kEntryLength);
}

// The printout of a table: "| Table t : n" CR LF, "| " and the entries with ";" six to a line, " |" CR LF,
// then the cut and CR LF. 0, 2, 7 and 999 entries.
TEST(DailyReport, PrintoutGoldenBytes)
{
    auto s = std::make_unique<QueueState>();
    auto text = [&](int table, int n) {
        QueueRecord& q = fresh(*s, table);
        for (int i = 1; i <= n; ++i) {
            const int slot = q.append(QByteArray::number(i).rightJustified(4, '0'));
            q.State[slot] = QueueRecord::Done;
            q.setCallTime(slot,
                          "10:" + QByteArray::number(i % 60).rightJustified(2, '0') + ":00    04/12/26");
            q.setServiceSeconds(slot, QByteArray::number(i % 10000).rightJustified(4, '0'));
        }
        return DailyReport::tableText(table, DailyReport::entries(q));
    };
    EXPECT_EQ(text(1, 0), "| Table 1 : 0\r\n|  |\r\n" + kCut + "\r\n");
    EXPECT_EQ(
        text(2, 2),
        "| Table 2 : 2\r\n| 0001--10:01:00    04/12/26---0001;0002--10:02:00    04/12/26---0002; |\r\n" +
            kCut + "\r\n");
    QByteArray seven = "| Table 3 : 7\r\n| ";
    for (int i = 1; i <= 6; ++i)
        seven += "000" + QByteArray::number(i) + "--10:0" + QByteArray::number(i) + ":00    04/12/26---000" +
                 QByteArray::number(i) + ";";
    seven += "\r\n| 0007--10:07:00    04/12/26---0007; |\r\n" + kCut + "\r\n";
    EXPECT_EQ(text(3, 7), seven);
    const QByteArray full = text(4, 999);
    EXPECT_EQ(full, golden("daily_table4_999.bin"));
    EXPECT_EQ(full.count(kCut), 1);
    EXPECT_FALSE(full.contains('\0'));

    // The whole report: one printout per table, from the queues as they are.
    s->InitDefault();
    s->TableQueue[2].append("0005");
    const QList<QByteArray> report = DailyReport::PrintNumberTexts(*s);
    ASSERT_EQ(report.size(), 4);
    EXPECT_TRUE(report[0].startsWith("| Table 1 : 0\r\n"));
    EXPECT_TRUE(report[1].startsWith("| Table 2 : 1\r\n| 0005--                    ---    ; |"));
}

TEST(PrintTime, FileAndValidation)
{
    QTemporaryDir dir;
    PrintTimeFile file{DataDir(dir.path())};
    // Without the file: no text to show, and the clock sees 00:00 (no report).
    EXPECT_FALSE(file.LoadPrintTime());
    EXPECT_EQ(file.printTime(), QTime(0, 0));

    struct Case
    {
        QByteArray typed;
        std::optional<QByteArray> normalized;
    } cases[] = {
        {"17:30", "17:30"}, {"7:05", "07:05"}, {" 7:5 ", "07:05"}, {"00:00", "00:00"}, {"23:59:30", "23:59"},
        {"24:00", {}},      {"12:60", {}},     {"1730", {}},       {"", {}},           {"ab:cd", {}},
        {"7:05:", {}},      {"123:45", {}},    {"7:05 PM", "19:05"}, {"7:05 x", {}},     {"\t7:05\r\n", "07:05"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrintTimeFile::normalize(c.typed), c.normalized) << c.typed.constData();
    // The halves as the working hours read them: the earlier program may have stored "5:30 PM".
    const Case halves[] = {{"5:30 PM", "17:30"},     {"5:30pm", "17:30"}, {"12:00 AM", "00:00"},
                           {"12:15 PM", "12:15"},    {"0:30 AM", {}},     {"13:00 PM", {}},
                           {"11:59:30 PM", "23:59"}, {"5:30 P", {}}};
    for (const Case& c : halves)
        EXPECT_EQ(PrintTimeFile::normalize(c.typed), c.normalized) << c.typed.constData();

    // One quoted line, CR LF.
    ASSERT_TRUE(file.SavePrintTime("7:05"));
    QFile f(file.path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "\"7:05\"\r\n");
    EXPECT_EQ(file.LoadPrintTime(), QByteArray("07:05"));
    EXPECT_EQ(file.printTime(), QTime(7, 5));

    // A stored text that is no time is shown as it stands, and there is no automatic report.
    ASSERT_TRUE(file.SavePrintTime("noon"));
    EXPECT_EQ(file.LoadPrintTime(), QByteArray("noon"));
    EXPECT_EQ(file.printTime(), std::nullopt);
}
