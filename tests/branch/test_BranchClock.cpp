// The branch's schedule. The daily report: at its minute, once a day, on the printer chosen; never while
// the print time is 00:00; and tried again within the minute when nothing could be sent. The working
// hours' time points ring whether or not a report is set to print.
#include "branch/BranchClock.h"
#include "config/Configuration.h"
#include "core/HallState.h"
#include "core/LinkSink.h"
#include "core/NumberLedger.h"
#include "link/ControllerLink.h"
#include "platform/Clock.h"
#include "platform/LinePrinter.h"
#include "platform/SerialLine.h"
#include "platform/SettingsStore.h"
#include "reports/Statistics.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {
// Print jobs as the link takes them, counted.
class CountingSink : public RecordingLinkSink
{
public:
    bool SendPrintJob(PrintJob job) override
    {
        printJobs.push_back({clock->now(), job.address});
        return RecordingLinkSink::SendPrintJob(std::move(job));
    }
    struct Started
    {
        QDateTime at;
        quint8 address;
    };
    std::vector<Started> printJobs;
    Clock* clock = nullptr;
};

struct ClockedReport
{
    explicit ClockedReport(QDateTime start)
        : clock(start), ledger(*hall, clock, DataDir(dir.path())), config(DataDir(dir.path()), clock),
          stats(*hall, clock, DataDir(dir.path()), settings),
          link(clock, line, port, settings, QStringLiteral("/dev/fake")),
          schedule({clock, *hall, ledger, config, stats, link.poller()})
    {
        hall->queues.InitDefault();
        hall->MidnightArmed = true;
        sink.clock = &clock;
        stats.reportPrinter().setOutlets({&sink, [this] { return linkRunning; }, &lpt});
        // The clock alone: two days of auto-saves are not what these tests are about.
        schedule.tmrTime().setEnabled(true);
    }
    QTemporaryDir dir;
    FakeClock clock;
    std::unique_ptr<HallState> hall = std::make_unique<HallState>();
    MemorySettingsStore settings;
    CountingSink sink;
    FakeLinePrinter lpt;
    bool linkRunning = true;
    NumberLedger ledger;
    Configuration config;
    Statistics stats;
    FakeSerialLine line;
    PortSettings port;
    ControllerLink link;
    BranchClock schedule;
};
} // namespace

TEST(AutomaticReport, PrintsAtItsMinuteOnceADay)
{
    ClockedReport r(QDateTime(QDate(2026, 12, 4), QTime(17, 0)));
    ASSERT_TRUE(r.stats.printTime().SavePrintTime("17:30"));
    r.hall->queues.TableQueue[1].append("0001");
    r.clock.advance(std::chrono::hours(48));
    ASSERT_EQ(r.sink.printJobs.size(), 2u);
    for (const auto& job : r.sink.printJobs) {
        EXPECT_EQ(job.at.time().hour(), 17);
        EXPECT_EQ(job.at.time().minute(), 30);
        EXPECT_EQ(job.address, 254); // a fixed printer, whoever spoke last
    }
    EXPECT_EQ(r.sink.printJobs[0].at.date(), QDate(2026, 12, 4));
    EXPECT_EQ(r.sink.printJobs[1].at.date(), QDate(2026, 12, 5));
}

TEST(AutomaticReport, NeverWhileThePrintTimeIsMidnightOrNoTime)
{
    for (const char* stored : {"00:00", "soon"}) {
        ClockedReport r(QDateTime(QDate(2026, 12, 4), QTime(0, 0)));
        ASSERT_TRUE(r.stats.printTime().SavePrintTime(stored));
        r.clock.advance(std::chrono::hours(25));
        EXPECT_TRUE(r.sink.printJobs.empty()) << stored;
        EXPECT_TRUE(r.lpt.jobs.empty());
    }
    // Without "time1.tmr" there is no report either.
    ClockedReport r(QDateTime(QDate(2026, 12, 4), QTime(0, 0)));
    r.clock.advance(std::chrono::hours(25));
    EXPECT_TRUE(r.sink.printJobs.empty());
}

TEST(AutomaticReport, NothingSentLeavesTheDayUnprintedAndTriesAgainInTheMinute)
{
    ClockedReport r(QDateTime(QDate(2026, 12, 4), QTime(17, 29, 50)));
    ASSERT_TRUE(r.stats.printTime().SavePrintTime("17:30"));
    std::vector<QString> told;
    QObject::connect(&r.stats.reportPrinter(), &DailyReportPrinter::statusChanged,
                     [&](const QString& text) { told.push_back(text); });
    r.linkRunning = false; // Stop was pressed
    r.clock.advance(30s);
    EXPECT_TRUE(r.sink.printJobs.empty());
    EXPECT_FALSE(r.hall->ReportPrinted);
    ASSERT_FALSE(told.empty());
    EXPECT_TRUE(told.back().contains(QStringLiteral("not printed")));

    // Started again within the minute: the next tick prints, once.
    r.linkRunning = true;
    r.clock.advance(60s);
    EXPECT_EQ(r.sink.printJobs.size(), 1u);
    EXPECT_TRUE(r.hall->ReportPrinted);

    // The parallel port where the ticket title sends tickets there.
    ClockedReport lpt(QDateTime(QDate(2026, 12, 4), QTime(17, 29, 50)));
    lpt.stats.titleUsesLpt = [] { return true; };
    ASSERT_TRUE(lpt.stats.printTime().SavePrintTime("17:30"));
    lpt.clock.advance(60s);
    EXPECT_EQ(lpt.lpt.jobs.size(), 1u);
    EXPECT_TRUE(lpt.sink.printJobs.empty());
}

// The timed sounds of the working hours ring whether or not a daily report is set to print.
TEST(Schedule, TimePointsAreCheckedWithoutAReportPrintTime)
{
    for (const char* stored : {"00:00", "soon"}) {
        ClockedReport r(QDateTime(QDate(2026, 12, 4), QTime(8, 59, 58)));
        ASSERT_TRUE(r.stats.printTime().SavePrintTime(stored));
        QFile bell(QDir(r.dir.path()).filePath(QStringLiteral("bell.wav")));
        ASSERT_TRUE(bell.open(QIODevice::WriteOnly));
        bell.close();
        // Each time point at a minute of its own, each with its sound.
        TimeSchedule& hours = r.config.schedule();
        hours.txtBeginTime = {"09:00", "09:01", "09:02", ""};
        hours.txtEndTime = {"09:03", "", "", ""};
        hours.sound.fill("bell.wav");
        int played = 0;
        r.config.setSoundPlayer([&](const QString&) { ++played; });
        r.clock.advance(5min);
        EXPECT_EQ(played, 4) << stored;
        for (bool done : r.hall->ScheduleDone)
            EXPECT_TRUE(done) << stored;
        EXPECT_TRUE(r.sink.printJobs.empty()) << stored;
        EXPECT_FALSE(r.hall->ReportPrinted) << stored;
    }
}

// The auto-save lets units that stopped answering be polled again, then saves the day.
TEST(Schedule, AutoSaveSavesTheDayEveryFiftySeconds)
{
    ClockedReport r(QDateTime(QDate(2026, 12, 4), QTime(9, 0)));
    r.schedule.start();
    r.hall->queues.KeyQueue[1].append("0001");
    r.clock.advance(49s);
    EXPECT_FALSE(QFile::exists(r.ledger.todayFilePath()));
    r.clock.advance(1s);
    QFile day(r.ledger.todayFilePath());
    ASSERT_TRUE(day.open(QIODevice::ReadOnly));
    EXPECT_EQ(day.readAll().mid(17, 8), "0001    ");
    day.close();

    // Stopped, as at unload: nothing more is saved by the clock.
    r.schedule.stop();
    r.hall->queues.KeyQueue[1].append("0002");
    r.clock.advance(120s);
    EXPECT_FALSE(r.schedule.tmrReset().isEnabled());
    EXPECT_FALSE(r.schedule.tmrTime().isEnabled());
    ASSERT_TRUE(day.open(QIODevice::ReadOnly));
    EXPECT_EQ(day.readAll().mid(17, 8), "0001    ");
}

TEST(AutomaticReport, APrintTimeInsideWorkingHoursIsWarnedOfAndOneThatIsNoTimeIsTold)
{
    ClockedReport r(QDateTime(QDate(2026, 12, 4), QTime(17, 29, 50)));
    r.stats.isWorkingTime = [](const QTime& t) { return t >= QTime(8, 0) && t <= QTime(18, 0); };
    std::vector<QString> noticed;
    QObject::connect(&r.stats, &Statistics::noticed, [&](const QString& text) { noticed.push_back(text); });

    struct Case
    {
        QTime at;
        ReportOutlet outlet;
        bool ticketsOnLpt;
        const char* warning; // empty: none
    } cases[] = {
        {QTime(17, 30), ReportOutlet::Printer254, false, "that dispenser's tickets wait"},
        {QTime(8, 0), ReportOutlet::Printer253, false, "printer 253"},
        {QTime(18, 1), ReportOutlet::Printer254, false, ""},
        {QTime(0, 0), ReportOutlet::Printer254, false, ""}, // no report at all
        {QTime(12, 0), ReportOutlet::Parallel, false, ""},  // tickets do not go there
        {QTime(12, 0), ReportOutlet::Parallel, true, "tickets printed there are refused"},
    };
    for (const Case& c : cases) {
        r.stats.titleUsesLpt = [&c] { return c.ticketsOnLpt; };
        const QString w = r.stats.printTimeWarning(c.at, c.outlet);
        EXPECT_EQ(w.isEmpty(), !*c.warning) << c.at.toString().toStdString();
        EXPECT_TRUE(w.contains(QLatin1String(c.warning))) << w.toStdString();
    }

    // The automatic report at 17:30 on printer 254 says so when it starts, and still prints.
    r.stats.titleUsesLpt = nullptr;
    ASSERT_TRUE(r.stats.printTime().SavePrintTime("5:30 PM"));
    r.clock.advance(30s);
    EXPECT_EQ(r.sink.printJobs.size(), 1u);
    ASSERT_EQ(noticed.size(), 1u);
    EXPECT_TRUE(noticed[0].contains(QStringLiteral("17:30 falls inside working hours")));

    // A stored print time that is no time: told once per read, not on every tick.
    noticed.clear();
    ASSERT_TRUE(r.stats.printTime().SavePrintTime("half past five"));
    r.clock.advance(60s);
    ASSERT_EQ(noticed.size(), 1u);
    EXPECT_TRUE(noticed[0].contains(QStringLiteral("\"half past five\"")));
    EXPECT_TRUE(noticed[0].contains(QStringLiteral("not a time of day")));
}
