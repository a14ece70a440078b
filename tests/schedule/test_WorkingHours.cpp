// Working hours, time points and the call and service time stamps, on a fake clock.
#include "config/Configuration.h"
#include "platform/Clock.h"
#include "schedule/WorkingHours.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace WorkingHours;

namespace {
// Builds a moment on 4 March 2026 unless another day is given, so the tests can name times by
// hour, minute and second alone.
QDateTime at(int h, int m, int s = 0, QDate d = QDate(2026, 3, 4))
{
    return QDateTime(d, QTime(h, m, s));
}

// Break from 12:00 to 13:00 in slot 0, opening at 08:00 in slot 1, closing at 17:00 in slot 2, and
// an empty slot 3. The Timeline cases show the opening minute still closed and the closing minute
// still open.
TimeSchedule bankHours()
{
    TimeSchedule s;
    s.txtBeginTime = {"12:00", "08:00", "17:00", ""};
    s.txtEndTime = {"13:00", "", "", ""};
    return s;
}
} // namespace

// Each case is taken at second 59 of its minute, so 08:00:59 is closed, 17:00:59 open, and the
// break holds from 12:00 through 13:00:59, with 13:01 open again.
TEST(WorkingHours, Timeline)
{
    const TimeSchedule s = bankHours();
    const struct
    {
        int h, m;
        bool open;
    } cases[] = {{7, 59, false}, {8, 0, false},   {8, 1, true},   {11, 59, true},
                 {12, 0, false}, {12, 30, false}, {13, 0, false}, {13, 1, true},
                 {17, 0, true},  {17, 1, false},  {0, 0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsWorkingTime(s, at(c.h, c.m, 59)), c.open) << c.h << ":" << c.m;
}

TEST(WorkingHours, UnreadableTimes)
{
    // An unreadable opening drops only that bound, so 06:00 counts as open until 17:00. An
    // impossible closing of 25:00 keeps the day closed.
    EXPECT_FALSE(IsWorkingTime(TimeSchedule(), at(10, 0))); // no file: always closed
    TimeSchedule s = bankHours();
    s.txtBeginTime[1] = "later";
    EXPECT_TRUE(IsWorkingTime(s, at(6, 0))); // only the closing time left in force
    EXPECT_FALSE(IsWorkingTime(s, at(17, 1)));
    s = bankHours();
    s.txtBeginTime[2] = "25:00";
    EXPECT_FALSE(IsWorkingTime(s, at(10, 0)));
    // One minute written three ways counts as one range. Seconds are dropped, so 13:00:59 is not
    // after 1:00 PM, and an unreadable minute such as 61 makes NotAfter false.
    EXPECT_TRUE(InRange("8:05", "08:05", "8:05 AM"));
    EXPECT_TRUE(NotAfter("1:00 PM", "13:00:59"));
    EXPECT_FALSE(NotAfter("12:61", "23:00"));
    // The forms a typed time may take, in minutes of the day.
    const std::pair<QByteArray, std::optional<int>> forms[] = {
        {"8:05pm", 20 * 60 + 5},
        {" 12:00 AM ", 0},
        {"12:30 PM", 12 * 60 + 30},
        {"0:00 AM", {}},
        {"13:00 PM", {}},
        {"8:05 AMX", {}},
        {"8:05:", {}},
        {"8:5:7", 8 * 60 + 5},
        {"8 :05", {}},
        {"", {}},
    };
    // "8:5:7" reads as 8*60+5 = 485, with one-digit minutes allowed and seconds ignored. "12:00
    // AM" is minute 0 and "8:05pm" is 1205. An hour of 0 or 13 with AM/PM is refused, and so is a
    // blank before the colon.
    for (const auto& [text, minutes] : forms)
        EXPECT_EQ(minutesOf(text), minutes) << text.constData();
}

// The clock starts at 11:59:57 and ticks every 5 s, so 24 ticks cover two minutes. The first tick
// inside 12:00 is 12:00:02, and that is the only tick that plays.
TEST(TimePoints, FireOnceADayAtTheFirstTickOfTheirMinute)
{
    QTemporaryDir dir;
    FakeClock clock(at(11, 59, 57));
    Configuration config(DataDir(dir.path()), clock);
    config.schedule() = bankHours();
    config.schedule().txtBeginTime[3] = "00:00";
    std::vector<QString> played;
    config.setSoundPlayer([&](const QString& p) { played.push_back(p); });
    const QString sound = dir.filePath(QStringLiteral("break.wav"));
    QFile f(sound);
    // The sound file only has to exist; an empty file is enough for it to be played.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    config.schedule().sound[0] = QFile::encodeName(sound);

    // One done flag per point. Each check's result is stored back and passed to the next tick,
    // which is what stops a second play within the same minute.
    std::array<bool, 4> done{};
    int ticksThatPlayed = 0;
    // Two minutes of 5-second ticks around the break's begin.
    for (int tick = 0; tick < 24; ++tick) {
        const size_t before = played.size();
        for (int p : {0, 2, 3, 1})
            done[p] = config.checkTimePoint(p, done[p]);
        if (played.size() != before) {
            ++ticksThatPlayed;
            EXPECT_EQ(clock.now().time(), QTime(12, 0, 2)); // the first tick in 12:00
        }
        clock.setNow(clock.now().addSecs(5));
    }
    EXPECT_EQ(ticksThatPlayed, 1);
    EXPECT_EQ(played, std::vector<QString>{sound});
    EXPECT_TRUE(done[0]);
    // The day reset clears the flags; the next day it plays again.
    done.fill(false);
    // With the flags cleared and the date moved to the next day, 12:00:01 plays the break sound
    // again.
    clock.setNow(at(12, 0, 1, QDate(2026, 3, 5)));
    done[0] = config.checkTimePoint(0, done[0]);
    EXPECT_EQ(played.size(), 2u);
    // 00:00 and an empty time never fire, not even at midnight.
    clock.setNow(at(0, 0, 3));
    EXPECT_FALSE(config.checkTimePoint(3, false));
    // The player callbacks fail the test if they are called, proving that an empty time or 0:00 is
    // never due.
    EXPECT_FALSE(CheckTimePoint("", false, at(0, 0), [] { FAIL(); }));
    EXPECT_FALSE(CheckTimePoint("0:00", true, at(0, 0), [] { FAIL(); }));
    // A point whose sound file is missing is done without playing.
    EXPECT_TRUE(CheckTimePoint("08:00", false, at(8, 0), {}));
}

TEST(Stamps, NowStampAndSecondsSince)
{
    // A stamp is hh:mm:ss, four blanks, then dd/MM/yy: 20 characters in all.
    EXPECT_EQ(NowStamp(at(9, 5, 7)), "09:05:07    04/03/26");
    EXPECT_EQ(NowStamp(at(9, 5, 7)).size(), 20);
    // SecondsSince returns four digits, capped at "9999". From 10:00:00 to 12:46:40 is 10000 s,
    // which is capped; 12:46:38 gives 9998. From 23:59:00 to 00:01:05 the next day is 60 + 65 =
    // 125. A stamp from one day before is capped, and a later stamp gives "0000".
    const struct
    {
        QByteArray stamp;
        QDateTime now;
        QByteArray expected;
    } cases[] = {
        {"10:00:00    04/03/26", at(10, 2, 5), "0125"},
        {"23:59:00    04/03/26", at(0, 1, 5, QDate(2026, 3, 5)), "0125"}, // across midnight
        {"23:59:00    31/12/26", at(0, 1, 5, QDate(2027, 1, 1)), "0125"}, // across the year
        {"10:00:00    04/03/26", at(12, 46, 40), "9999"},                 // 10000 s does not fit
        {"10:00:00    04/03/26", at(12, 46, 39), "9999"},
        {"10:00:00    04/03/26", at(12, 46, 38), "9998"},
        {"10:00:00    03/03/26", at(10, 0, 0), "9999"}, // a day later
        {"10:00:00    04/03/26", at(12, 46, 30), "9990"},
        {"10:00:00    04/03/26", at(10, 0, 0), "0000"},
        {"10:00:00    04/03/26", at(9, 0, 0), "0000"}, // clock set back
        {"", at(10, 0), "0000"},
        {"                    ", at(10, 0), "0000"},
        {QByteArray(20, '\0'), at(10, 0), "0000"},     // a call time never set
        {"10:00:00", at(10, 0, 9), "0009"},            // no date: same day
        {"23:59:00    xx/xx/xx", at(0, 1, 5), "0125"}, // no readable date: yesterday's call
    };
    for (const auto& c : cases)
        EXPECT_EQ(SecondsSince(c.stamp, c.now), c.expected) << c.stamp.constData();
}

TEST(WorkingHours, ClosedDaysAreClosedAllDayAndSilent)
{
    TimeSchedule s = bankHours();
    // The seven characters run Monday to Sunday, so 2026-03-08 is the Sunday and is closed here.
    s.openDays = "1111100"; // Monday to Friday
    // 2026-03-07 is a Saturday, 2026-03-09 a Monday.
    EXPECT_TRUE(IsWorkingTime(s, at(10, 0, 0, QDate(2026, 3, 9))));
    EXPECT_FALSE(IsWorkingTime(s, at(10, 0, 0, QDate(2026, 3, 7))));
    EXPECT_FALSE(IsWorkingTime(s, at(10, 0, 0, QDate(2026, 3, 8))));
    s.openDays.clear();
    EXPECT_TRUE(IsWorkingTime(s, at(10, 0, 0, QDate(2026, 3, 8)))) << "no days chosen: every day opens";

    // The opening sound does not play on a closed day.
    QTemporaryDir dir;
    // Saturday at 08:00:10 is inside the opening minute, but the day is a closed one.
    FakeClock clock(at(8, 0, 10, QDate(2026, 3, 7)));
    Configuration config{DataDir(dir.path()), clock};
    config.schedule() = bankHours();
    config.schedule().openDays = "1111100";
    config.schedule().sound[2] = "open.wav";
    QStringList played;
    config.setSoundPlayer([&played](const QString& path) { played << path; });
    // The sound is named by its bare file name, and a file of that name is made in the data
    // directory before the check.
    ASSERT_TRUE(QFile(dir.filePath(QStringLiteral("open.wav"))).open(QIODevice::WriteOnly));
    // On a closed day the point is not marked done, and the same check on Monday then plays and
    // returns true.
    EXPECT_FALSE(config.checkTimePoint(2, false));
    EXPECT_TRUE(played.isEmpty());
    clock.setNow(at(8, 0, 10, QDate(2026, 3, 9)));
    EXPECT_TRUE(config.checkTimePoint(2, false));
    EXPECT_EQ(played.size(), 1);
}

TEST(WorkingHours, OpenDaysInTheFileKeepOlderFilesAsTheyWere)
{
    TimeSchedule s = bankHours();
    // With no days set, a read and write round trip must give back the older file's bytes exactly.
    const QByteArray old = s.toBytes();
    EXPECT_EQ(TimeSchedule::fromBytes(old).toBytes(), old) << "a file without days is written back without";
    s.openDays = "1111110";
    QStringList problems;
    const TimeSchedule back = TimeSchedule::fromBytes(s.toBytes(), &problems);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(';').toStdString();
    EXPECT_EQ(back.openDays, "1111110");
    for (const QByteArray& bad : {QByteArray("111111"), QByteArray("11111x1")}) {
        problems.clear();
        // A days line appended to an older file is refused if it is six characters long or holds a
        // character other than 0 or 1. It is reported as a problem, and the days are left empty,
        // which means every day.
        const TimeSchedule damaged = TimeSchedule::fromBytes(old + "\"" + bad + "\"\r\n", &problems);
        EXPECT_FALSE(problems.isEmpty()) << bad.constData();
        EXPECT_TRUE(damaged.openDays.isEmpty()) << bad.constData();
    }
}

TEST(WorkingHours, DaysAndHoursAsTyped)
{
    const struct
    {
        const char* text;
        const char* days; // nullptr: refused
        const char* described;
    } days[] = {{"Mon-Sat", "1111110", "Mon-Sat"},
                {"mon,wed-fri", "1011100", "Mon, Wed-Fri"},
                {"1-5", "1111100", "Mon-Fri"},
                {"Sunday", "0000001", "Sun"},
                {"all", "1111111", "every day"},
                {"Sat-Mon", nullptr, nullptr},
                {"Mon-Xyz", nullptr, nullptr},
                {"8", nullptr, nullptr},
                {"", nullptr, nullptr},
                {"Mon-Tue-Wed", nullptr, nullptr}};
    // A range must run forward within the week, so Sat-Mon is refused, and numbers count from
    // Monday as 1. The description joins runs, so "1011100" becomes "Mon, Wed-Fri".
    for (const auto& c : days) {
        const auto parsed = parseOpenDays(QString::fromLatin1(c.text));
        ASSERT_EQ(parsed.has_value(), c.days != nullptr) << c.text;
        if (!parsed)
            continue;
        EXPECT_EQ(*parsed, QByteArray(c.days)) << c.text;
        EXPECT_EQ(describeOpenDays(*parsed), QLatin1String(c.described)) << c.text;
    }
    EXPECT_EQ(describeOpenDays(QByteArray()), QStringLiteral("every day"));
    EXPECT_EQ(describeOpenDays("0000000"), QStringLiteral("no day"));

    const auto hours = parseHours(QStringLiteral("07:30-17:00"));
    ASSERT_TRUE(hours);
    EXPECT_EQ(hours->first, "07:30");
    EXPECT_EQ(hours->second, "17:00");
    // An end that is not after the begin, a single time, an hour of 25 or text that is not a time
    // is refused.
    for (const char* bad : {"17:00-07:30", "07:30", "7:30-25:00", "07:30-07:30", "a-b"})
        EXPECT_FALSE(parseHours(QString::fromLatin1(bad))) << bad;
}
