// The daily report on a dispenser's printer while the hall works: it is a print job of its own, so a
// customer who presses the key meanwhile gets a whole ticket as soon as the table being printed is whole,
// not after the whole report, and the counters keep being polled.
#include "FakeHall.h"

#include "reports/DailyReport.h"
#include "reports/Statistics.h"

#include <gtest/gtest.h>

TEST(DailyReportOnTheLine, AKeyPressDuringTheReportGetsItsTicketWholeAfterTheTableUnderWay)
{
    FakeHall h;
    // A morning's work at counter 1: 60 served numbers, about 300 pieces of report.
    auto& q = h.hall.queues.TableQueue[1];
    for (int n = 1; n <= 60; ++n) {
        const int slot = q.append(QByteArray::number(500 + n).rightJustified(4, '0'));
        q.State[slot] = QueueRecord::Done;
        q.setCallTime(slot, "08:30:00    04/12/26");
        q.setServiceSeconds(slot, "0120");
    }
    const QList<QByteArray> report = DailyReport::PrintNumberTexts(h.hall.queues);
    ASSERT_TRUE(h.start());
    h.clock.advance(2s);

    Statistics stats(h.hall, h.clock, DataDir(h.dir.path()), h.settings);
    stats.reportPrinter().setOutlets({&h.link->sink(), [&h] { return h.link->comm().IsRunning(); }, &h.lpt});
    std::vector<QString> told;
    QObject::connect(&stats.reportPrinter(), &DailyReportPrinter::statusChanged,
                     [&](const QString& text) { told.push_back(text); });

    auto counterPolls = [&h] { return h.sim.polls(1) + h.sim.polls(2) + h.sim.polls(3) + h.sim.polls(4); };
    // The idle hall's rate of counter polls, for comparison.
    const int idleStart = counterPolls();
    h.clock.advance(10s);
    const double idlePerSecond = (counterPolls() - idleStart) / 10.0;
    const int pollsBefore = counterPolls();
    const qint64 start = h.clock.elapsedMs();
    ASSERT_TRUE(stats.reportPrinter().PrintNumber(ReportOutlet::Printer254));
    h.clock.advance(1500ms);
    h.sim.pressDispenserKey(255, 1);                                           // while the report prints
    EXPECT_FALSE(stats.reportPrinter().PrintNumber(ReportOutlet::Printer254)); // one report at a time
    for (int i = 0; i < 600 && stats.reportPrinter().underway(); ++i)
        h.clock.advance(1s);
    ASSERT_FALSE(stats.reportPrinter().underway());
    const qint64 reportMs = h.clock.elapsedMs() - start;
    const int pollsDuring = counterPolls() - pollsBefore;
    h.clock.advance(10s);

    // At printer 254: table 1's printout, whole, then the customer's ticket, whole, then the other three
    // tables, whole: the ticket waited for one table, not for the report.
    std::vector<HallDevices::Ticket> at254;
    for (const auto& t : h.sim.devices().tickets())
        if (t.printer == HallDevices::kPrinter1)
            at254.push_back(t);
    ASSERT_EQ(at254.size(), 5u);
    for (size_t i : {0u, 2u, 3u, 4u}) {
        EXPECT_TRUE(at254[i].complete) << i;
        EXPECT_EQ(at254[i].raw, report[i == 0 ? 0 : qsizetype(i) - 1]) << i;
    }
    EXPECT_TRUE(at254[1].complete);
    EXPECT_EQ(at254[1].number, "0001");
    EXPECT_GT(at254[1].atMs, at254[0].atMs);
    EXPECT_LT(at254[1].atMs, at254[2].atMs);

    // The counters were polled all along, at no less than a third of the idle hall's rate.
    const double duringPerSecond = pollsDuring * 1000.0 / double(reportMs);
    EXPECT_GE(duringPerSecond, idlePerSecond / 3) << "report took " << reportMs << " ms";
    RecordProperty("counter_polls_per_second_idle", QString::number(idlePerSecond).toStdString());
    RecordProperty("counter_polls_per_second_during_report", QString::number(duringPerSecond).toStdString());
    RecordProperty("report_ms", std::to_string(reportMs));
    ASSERT_FALSE(told.empty());
    EXPECT_TRUE(
        std::any_of(told.begin(), told.end(), [](const QString& s) { return s.contains("pieces sent"); }));
    EXPECT_TRUE(told.back().contains(QStringLiteral("printed on printer 254")));
}
