#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <utility>

class Clock;

// The branch's hours: row 1 is the break (begin and end), begin time 2 opens, begin time 3 closes; the
// four sounds play at the break's begin and end, at opening and at closing. The other times are kept
// and shown only.
struct TimeSchedule
{
    static constexpr int kRows = 4;
    std::array<QByteArray, kRows> txtBeginTime{};
    std::array<QByteArray, kRows> txtEndTime{};
    std::array<QByteArray, kRows> sound{}; // file paths as the file system's bytes
    // The days the branch opens, Monday first: seven '1' (open) or '0' (closed). Empty: every day, as
    // files written before days could be chosen have it; such a schedule is written without the line.
    QByteArray openDays;

    // problems, when given, receives what is wrong with the file (nothing for a sound one).
    static TimeSchedule fromBytes(const QByteArray& content, QStringList* problems = nullptr);
    QByteArray toBytes() const;

    // The time of time point 0..3: break begin, break end, opening, closing.
    QByteArray pointTime(int point) const;
    // Whether the branch opens on this day of the week (1 Monday .. 7 Sunday).
    bool opensOn(int dayOfWeek) const;
    static bool validOpenDays(const QByteArray& text);
};

namespace WorkingHours {
// Minutes of the day of a time text ("8:05", "08:05:30", "8:05 PM"); nullopt when it is not a time.
std::optional<int> minutesOf(const QByteArray& text);
// minutes(low) <= minutes(now) <= minutes(high); false when a text is not a time.
bool InRange(const QByteArray& now, const QByteArray& low, const QByteArray& high);
// minutes(a) <= minutes(b); false when a text is not a time.
bool NotAfter(const QByteArray& a, const QByteArray& b);
// On an open day, outside the break, and after opening up to and including the closing minute.
bool IsWorkingTime(const TimeSchedule& s, const QDateTime& now);
bool IsWorkingTime(const TimeSchedule& s, const Clock& clock);
// A time point sounds once a day, at the first check that falls in its minute; the returned value is
// the point's new done-flag. 00:00 or an empty time switches the point off.
bool CheckTimePoint(const QByteArray& time, bool done, const QDateTime& now,
                    const std::function<void()>& play);

// Open days as typed on a command line: day names (English, 3 letters or whole) or numbers 1 (Monday) to 7,
// single or as ranges, separated by commas ("Mon-Sat", "mon,wed,fri", "1-5"), or "all". The result is
// TimeSchedule::openDays; nullopt when the text is not such a list.
std::optional<QByteArray> parseOpenDays(const QString& text);
// "Mon-Sat", "Mon, Wed-Fri", "every day" (also for empty), "no day".
QString describeOpenDays(const QByteArray& openDays);
// "07:30-17:00": opening and closing times, the opening first; nullopt otherwise.
std::optional<std::pair<QByteArray, QByteArray>> parseHours(const QString& text);

// The call time of a slot: "hh:mm:ss    DD/MM/YY" (20 characters).
QByteArray NowStamp(const QDateTime& now);
QByteArray NowStamp(const Clock& clock);
// The service time from a call time to now in four digits: "9999" when it does not fit, "0000" for an
// empty or unreadable stamp or a clock that was set back.
QByteArray SecondsSince(const QByteArray& stamp, const QDateTime& now);
QByteArray SecondsSince(const QByteArray& stamp, const Clock& clock);
} // namespace WorkingHours
