// The daily report on the receipt printer at the parallel port: written until it is whole or the printer
// fails, however slowly the printer takes it; what went out counts as printed, and the clock never starts
// the day's report again from its first line.
#include "DayFiles.h"

#include "branch/BranchClock.h"
#include "config/Configuration.h"
#include "core/HallState.h"
#include "core/NumberLedger.h"
#include "link/ControllerLink.h"
#include "platform/Clock.h"
#include "platform/LinePrinter.h"
#include "platform/SerialLine.h"
#include "platform/SettingsStore.h"
#include "reports/Statistics.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
// A printer that takes a few bytes at a time on the clock, as a real one whose buffer is full does, and
// that can fail after so many bytes (paper out, switched off).
class SlowLinePrinter : public LinePrinter
{
public:
    explicit SlowLinePrinter(Clock& clock) : m_clock(clock) {}

    // The short write of a ticket: the whole job within the limit or nothing.
    Result print(const QByteArray& job) override
    {
        if (underway)
            return Result::Busy;
        return job.size() <= bytesPerTick ? Result::Ok : Result::Busy;
    }
    QString device() const override { return QStringLiteral("/dev/lp-slow"); }
    Result printLong(const QByteArray& job, QObject*, Progress progress, Ended ended) override
    {
        ++longJobs;
        if (underway)
            return Result::Busy;
        if (failAt == 0)
            return failure;
        underway = true;
        received.clear();
        step(job, std::move(progress), std::move(ended));
        return Result::Ok;
    }
    bool longJobUnderway() const override { return underway; }

    qsizetype bytesPerTick = 200; // every 100 ms: 2 KB/s
    qsizetype failAt = -1;        // bytes taken before the failure; -1: never fails
    Result failure = Result::PaperOut;
    int longJobs = 0;
    bool underway = false;
    QByteArray received;

private:
    void step(const QByteArray& job, Progress progress, Ended ended)
    {
        m_clock.after(100ms, [this, job, progress, ended] {
            qsizetype take = std::min(bytesPerTick, job.size() - received.size());
            if (failAt >= 0)
                take = std::min(take, failAt - received.size());
            received += job.mid(received.size(), take);
            if (failAt >= 0 && received.size() >= failAt) {
                underway = false;
                ended(failure, received.size());
            } else if (received.size() == job.size()) {
                underway = false;
                ended(Result::Ok, received.size());
            } else {
                progress(received.size());
                step(job, progress, ended);
            }
        });
    }
    Clock& m_clock;
};

struct ReportOnLpt
{
    ReportOnLpt()
        : clock(QDateTime(QDate(2026, 12, 4), QTime(17, 29, 50))), printer(clock),
          ledger(*hall, clock, DataDir(dir.path())), config(DataDir(dir.path()), clock),
          stats(*hall, clock, DataDir(dir.path()), settings),
          link(clock, line, port, settings, QStringLiteral("/dev/fake")),
          schedule({clock, *hall, ledger, config, stats, link.poller()})
    {
        // A full day: 200 entries a table, about 27 KB of report.
        hall->queues = *DayFiles::queues({200, 200, 200, 200});
        hall->MidnightArmed = true;
        stats.setOutlet(ReportOutlet::Parallel);
        stats.reportPrinter().setOutlets({nullptr, [] { return false; }, &printer});
        QObject::connect(&stats.reportPrinter(), &DailyReportPrinter::statusChanged,
                         [this](const QString& text) { told.push_back(text); });
        QObject::connect(&stats.reportPrinter(), &DailyReportPrinter::printed,
                         [this](int at, const QString&) { printedAt.push_back(at); });
        // The branch's 5-second clock alone: the auto-save is not what these tests are about.
        schedule.tmrTime().setEnabled(true);
        EXPECT_TRUE(stats.printTime().SavePrintTime("17:30"));
        report = DailyReport::PrintNumberTexts(hall->queues);
    }
    QTemporaryDir dir;
    FakeClock clock;
    SlowLinePrinter printer;
    std::unique_ptr<HallState> hall = std::make_unique<HallState>();
    MemorySettingsStore settings;
    NumberLedger ledger;
    Configuration config;
    Statistics stats;
    FakeSerialLine line;
    PortSettings port;
    ControllerLink link;
    BranchClock schedule;
    QList<QByteArray> report;
    std::vector<QString> told;
    std::vector<int> printedAt;
};
} // namespace

TEST(ReportOnSlowPrinter, ASlowPrinterGetsTheWholeReportOnceWithProgress)
{
    ReportOnLpt r;
    ASSERT_GT(r.report.join().size(), 25 * 1024);
    r.clock.advance(15s); // into the print minute
    ASSERT_EQ(r.printer.longJobs, 1);
    EXPECT_TRUE(r.hall->ReportPrinted);
    // At 2 KB/s the report takes about 14 s: the clock ticks through the rest of the minute meanwhile.
    r.clock.advance(60s);
    EXPECT_EQ(r.printer.longJobs, 1);
    EXPECT_EQ(r.printer.received, r.report.join());
    EXPECT_TRUE(std::any_of(r.told.begin(), r.told.end(),
                            [](const QString& s) { return s.contains(QStringLiteral("KB written")); }));
    ASSERT_FALSE(r.told.empty());
    EXPECT_TRUE(r.told.back().contains(QStringLiteral("printed on the receipt printer")))
        << r.told.back().toStdString();
    EXPECT_EQ(r.printedAt, std::vector<int>{0});
    EXPECT_FALSE(r.stats.reportPrinter().underway());
    // The next day, once more.
    r.clock.advance(std::chrono::hours(24));
    EXPECT_EQ(r.printer.longJobs, 2);
}

TEST(ReportOnSlowPrinter, APrinterThatFailsMidwayCutsItShortAtItsTableAndItIsNotStartedAgain)
{
    const qsizetype table1 = DailyReport::PrintNumberTexts(*DayFiles::queues({200, 200, 200, 200}))[0].size();
    struct Case
    {
        qsizetype failAt;
        int table;
    } cases[] = {{100, 1}, {table1 - 1, 1}, {table1, 2}, {table1 + 3000, 2}};
    for (const Case& c : cases) {
        ReportOnLpt r;
        r.printer.failAt = c.failAt;
        r.clock.advance(70s); // through the print minute
        EXPECT_EQ(r.printer.longJobs, 1) << c.failAt;
        EXPECT_EQ(r.printer.received, r.report.join().left(c.failAt));
        EXPECT_TRUE(r.hall->ReportPrinted);
        EXPECT_TRUE(r.printedAt.empty());
        ASSERT_FALSE(r.told.empty());
        const QString last = r.told.back();
        EXPECT_TRUE(last.contains(QStringLiteral("cut short at table %1").arg(c.table)))
            << last.toStdString();
        EXPECT_TRUE(last.contains(QStringLiteral("out of paper"))) << last.toStdString();
        // What went out is not called "not printed": only the rest is.
        EXPECT_FALSE(last.contains(QStringLiteral("report was not printed"))) << last.toStdString();
        EXPECT_TRUE(last.contains(QStringLiteral("the rest of the report not printed")))
            << last.toStdString();
    }
}

TEST(ReportOnSlowPrinter, TicketsAreRefusedNotMixedWhileTheReportPrintsAndOneReportAtATime)
{
    ReportOnLpt r;
    ASSERT_TRUE(r.stats.reportPrinter().PrintNumber(ReportOutlet::Parallel));
    r.clock.advance(1s);
    EXPECT_TRUE(r.stats.reportPrinter().underway());
    EXPECT_EQ(r.printer.print("a ticket"), LinePrinter::Result::Busy);
    QString why;
    EXPECT_FALSE(r.stats.reportPrinter().PrintNumber(ReportOutlet::Parallel, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("still being printed")));
    EXPECT_EQ(r.printer.longJobs, 1);

    // A printer that fails before taking anything: not printed, and the clock may try again.
    ReportOnLpt off;
    off.printer.failAt = 0;
    off.printer.failure = LinePrinter::Result::Off;
    off.clock.advance(30s);
    EXPECT_FALSE(off.hall->ReportPrinted);
    EXPECT_GE(off.printer.longJobs, 2);
    EXPECT_TRUE(off.told.back().contains(QStringLiteral("not printed")));
}

TEST(ReportOnSlowPrinter, TableOfAByte)
{
    const QList<QByteArray> texts{"aaa", "bb", "", "c"};
    EXPECT_EQ(DailyReportPrinter::tableAt(texts, 0), 1);
    EXPECT_EQ(DailyReportPrinter::tableAt(texts, 2), 1);
    EXPECT_EQ(DailyReportPrinter::tableAt(texts, 3), 2);
    EXPECT_EQ(DailyReportPrinter::tableAt(texts, 5), 4); // the empty third table is skipped
    EXPECT_EQ(DailyReportPrinter::tableAt(texts, 6), 4);
}
