// The program as a service is set up: the settings of a new branch, and settings changed beside the
// running service by --configure, taken without a restart.
#include "ProgramHost.h"

#include "schedule/WorkingHours.h"

#include <QDate>
#include <QProcess>

#include <gtest/gtest.h>

namespace {
// Runs the program to its end with these arguments; its output in out.
int runOnce(const QStringList& args, QByteArray* out)
{
    // Runs the program to its end without a Host environment. Returns -1 when it takes over 20 s
    // or does not exit normally; on a timeout out is left untouched.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(QC_PROGRAM), args);
    if (!p.waitForFinished(20000))
        return -1;
    *out = p.readAll();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Empty when the file cannot be opened.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(Service, ANewBranchGetsItsDefaultsOnceAndNeverOverAFileOfItsOwn)
{
    Host host;
    // A title.txt of the branch's own, which the install must neither replace nor mention.
    ASSERT_TRUE(writeFile(host.data(QStringLiteral("title.txt")), "\"OUR BRANCH\"\r\n"));
    QByteArray out;
    ASSERT_EQ(
        runOnce({QStringLiteral("--install-defaults"), QStringLiteral("--data-dir"), host.dataDir()}, &out),
        0)
        << out.constData();
    EXPECT_TRUE(out.contains("wrote the default groups.txt")) << out.constData();
    EXPECT_TRUE(out.contains("wrote the default time.tmr")) << out.constData();
    EXPECT_FALSE(out.contains("title.txt")) << out.constData();
    EXPECT_EQ(readFile(host.data(QStringLiteral("title.txt"))), "\"OUR BRANCH\"\r\n");
    const TimeSchedule hours = TimeSchedule::fromBytes(readFile(host.data(QStringLiteral("time.tmr"))));
    // The defaults written are begin times 07:30 and 17:00, open Monday to Saturday.
    EXPECT_EQ(hours.txtBeginTime[1], "07:30");
    EXPECT_EQ(hours.txtBeginTime[2], "17:00");
    EXPECT_EQ(WorkingHours::describeOpenDays(hours.openDays), QStringLiteral("Mon-Sat"));

    // A second install over its own files replaces nothing and still succeeds.
    ASSERT_EQ(
        runOnce({QStringLiteral("--install-defaults"), QStringLiteral("--data-dir"), host.dataDir()}, &out),
        0);
    EXPECT_TRUE(out.contains("nothing replaced")) << out.constData();

    // The start says which settings are still the installed ones.
    host.start({QStringLiteral("--headless")});
    // The started program lists groups.txt and time.tmr as still the installed defaults.
    ASSERT_TRUE(host.waitFor("not set up yet")) << host.out.constData();
    EXPECT_TRUE(host.out.contains("groups.txt, time.tmr")) << host.out.constData();
    host.signal(SIGTERM);
    ASSERT_TRUE(host.ended(10000));
}

TEST(Service, HoursChangedByConfigureAreTakenWithoutARestartAndNotPutBack)
{
    Host host;
    host.start({QStringLiteral("--headless")});
    ASSERT_TRUE(host.waitFor("starting a new day")) << host.out.constData();

    // Every day but today: the branch is closed now, whatever the time.
    QByteArray days("1111111");
    // dayOfWeek is 1 for Monday to 7 for Sunday: on a Wednesday days is "1101111" and open is
    // "1,2,4,5,6,7".
    days[QDate::currentDate().dayOfWeek() - 1] = '0';
    QStringList open;
    for (int d = 0; d < 7; ++d) {
        if (days[d] == '1')
            open << QString::number(d + 1);
    }
    QByteArray out;
    ASSERT_EQ(runOnce({QStringLiteral("--configure"), QStringLiteral("--data-dir"), host.dataDir(),
                       QStringLiteral("--hours"), QStringLiteral("08:00-16:30"), QStringLiteral("--days"),
                       open.join(QLatin1Char(','))},
                      &out),
              0)
        << out.constData();
    EXPECT_TRUE(out.contains("08:00-16:30, no break")) << out.constData();
    // The running program picks up the new time.tmr and keeps running.
    ASSERT_TRUE(host.waitFor("reloaded: time.tmr")) << host.out.constData();
    EXPECT_EQ(host.p.state(), QProcess::Running);

    // A wrong command line changes nothing.
    EXPECT_EQ(runOnce({QStringLiteral("--configure"), QStringLiteral("--data-dir"), host.dataDir(),
                       QStringLiteral("--hours"), QStringLiteral("17:00-08:00")},
                      &out),
              2);
    // Closing before opening is refused with code 2, and the output mentions "opening first".
    EXPECT_TRUE(out.contains("opening first")) << out.constData();

    host.signal(SIGTERM);
    ASSERT_TRUE(host.ended(10000));
    EXPECT_EQ(host.exitCode(), 0) << host.out.constData();
    // The exit save must not put the old hours back: the file still holds the configured days and
    // 08:00.
    const TimeSchedule hours = TimeSchedule::fromBytes(readFile(host.data(QStringLiteral("time.tmr"))));
    EXPECT_EQ(hours.openDays, days);
    EXPECT_EQ(hours.txtBeginTime[1], "08:00");
}
