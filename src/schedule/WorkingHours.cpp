/*
 * Reads, writes and evaluates the branch's time schedule. Times of day are parsed from 12- or
 * 24-hour text into minutes of the day, and those minutes drive the inclusive range checks that
 * decide working time and the once-a-day sound points. TimeSchedule round-trips through
 * RecordReader and RecordWriter. Bad times are reported to RecordCheck but kept as read, while
 * unreadable open days are cleared so the schedule counts as open every day. Command-line helpers
 * turn day lists and hour ranges into the stored form and back into text. Call stamps written by
 * NowStamp are read again by SecondsSince to give a capped four-digit service time.
 */
#include "schedule/WorkingHours.h"

#include "core/ClockText.h"
#include "core/RecordCheck.h"
#include "core/RecordFile.h"
#include "platform/Clock.h"

namespace {
// The largest value four digits can hold; longer service times are reported as this value.
constexpr qint64 kMaxServiceSeconds = 9999;
// Added when a dateless stamp's time is later than now: a call at 23:59:00 checked at 00:01:00
// gives -86280 + 86400 = 120 seconds.
constexpr int kSecondsPerDay = 24 * 60 * 60;

QByteArray hoursMinutes(const QDateTime& now)
{
    // Seconds are cut off here, so working-time checks compare whole minutes only.
    return now.time().toString(QStringLiteral("HH:mm")).toLatin1();
}

struct TimeOfDay
{
    int h = 0, m = 0, s = 0;
};

std::optional<TimeOfDay> parseTime(const QByteArray& text)
{
    const auto parts = ClockText::parse(text, true);
    if (!parts)
        return std::nullopt;
    TimeOfDay t{parts->hours, parts->minutes, parts->seconds};
    if (parts->half) {
        // A half-day suffix needs hours 1 to 12, so "0:30 PM" and "13:00 AM" are refused.
        if (t.h < 1 || t.h > 12)
            return std::nullopt;
        // 12 AM becomes hour 0 and 12 PM becomes 12, since 12 % 12 is 0 and PM adds 12; 1 PM gives
        // 13.
        t.h = (t.h % 12) + (parts->half == 'P' ? 12 : 0);
    }
    // This range check runs after the AM/PM conversion, so it applies to both forms.
    if (t.h > 23 || t.m > 59 || t.s > 59)
        return std::nullopt;
    return t;
}

std::optional<QDate> parseStampDate(const QByteArray& text)
{
    // "dd/mm/yy", blanks around allowed.
    const QByteArray t = text.trimmed();
    // A pair with a non-digit gives -1, so one comparison below catches any bad field.
    const auto two = [&t](int at) {
        const char a = t[at], b = t[at + 1];
        return a >= '0' && a <= '9' && b >= '0' && b <= '9' ? (a - '0') * 10 + (b - '0') : -1;
    };
    // The length and slash checks run before any digit is read, so two() only reads inside the
    // eight characters.
    if (t.size() != 8 || t[2] != '/' || t[5] != '/')
        return std::nullopt;
    const int day = two(0), month = two(3), year = two(6);
    if (day < 0 || month < 0 || year < 0)
        return std::nullopt;
    // Two-digit years are taken as 2000 to 2099, and QDate refuses impossible days such as 31/02.
    const QDate d(2000 + year, month, day);
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}
} // namespace

TimeSchedule TimeSchedule::fromBytes(const QByteArray& content, QStringList* problems)
{
    TimeSchedule s;
    RecordReader r(content);
    RecordCheck check(problems);
    // Files without the four sound lines are read as having no sounds, without the open days as open
    // every day.
    check.expectValues(r, 2 * kRows, 3 * kRows + 1);
    const auto time = [&r, &check](QByteArray& text) {
        // A blank time is allowed. A non-blank unreadable time is reported but stays stored as
        // read, because r.next has already filled the field.
        if (r.next(text) && !text.trimmed().isEmpty() && !WorkingHours::minutesOf(text))
            check.bad(r, QStringLiteral("a time of day or empty"));
    };
    // Begin and end times alternate row by row, which is the order toBytes writes them in.
    for (int row = 0; row < kRows; ++row) {
        time(s.txtBeginTime[row]);
        time(s.txtEndTime[row]);
    }
    for (QByteArray& path : s.sound) {
        if (r.next(path))
            check.plainText(r, path);
    }
    // Invalid open days are cleared, so opensOn and describeOpenDays treat the schedule as open
    // every day.
    if (r.next(s.openDays) && !validOpenDays(s.openDays)) {
        check.bad(r, QStringLiteral("seven days as 1 (open) or 0 (closed), Monday first"));
        s.openDays.clear();
    }
    return s;
}

QByteArray TimeSchedule::toBytes() const
{
    RecordWriter w;
    for (int row = 0; row < kRows; ++row)
        w.text(txtBeginTime[row]).text(txtEndTime[row]);
    for (const QByteArray& path : sound)
        w.text(path);
    // An empty openDays writes no line, so a file read without days is written back without them.
    if (!openDays.isEmpty())
        w.text(openDays);
    return w.bytes();
}

bool TimeSchedule::validOpenDays(const QByteArray& text)
{
    if (text.size() != 7)
        return false;
    for (const char c : text) {
        if (c != '0' && c != '1')
            return false;
    }
    return true;
}

bool TimeSchedule::opensOn(int dayOfWeek) const
{
    // Empty or malformed days, and a day number outside 1 to 7, count as open.
    if (!validOpenDays(openDays) || dayOfWeek < 1 || dayOfWeek > 7)
        return true;
    return openDays[dayOfWeek - 1] == '1';
}

QByteArray TimeSchedule::pointTime(int point) const
{
    // Row 0 supplies both break points; opening and closing are the begin times of rows 1 and 2,
    // the same fields IsWorkingTime reads.
    switch (point) {
    case 0:
        return txtBeginTime[0];
    case 1:
        return txtEndTime[0];
    case 2:
        return txtBeginTime[1];
    case 3:
        return txtBeginTime[2];
    default:
        return {};
    }
}

std::optional<int> WorkingHours::minutesOf(const QByteArray& text)
{
    const auto t = parseTime(text);
    // Seconds are dropped: "08:05:30" gives 8 * 60 + 5 = 485.
    return t ? std::optional<int>(t->h * 60 + t->m) : std::nullopt;
}

bool WorkingHours::InRange(const QByteArray& now, const QByteArray& low, const QByteArray& high)
{
    const auto n = minutesOf(now), lo = minutesOf(low), hi = minutesOf(high);
    return n && lo && hi && *lo <= *n && *n <= *hi;
}

bool WorkingHours::NotAfter(const QByteArray& a, const QByteArray& b)
{
    const auto ma = minutesOf(a), mb = minutesOf(b);
    return ma && mb && *ma <= *mb;
}

bool WorkingHours::IsWorkingTime(const TimeSchedule& s, const QDateTime& now)
{
    // QDate numbers the days 1 (Monday) to 7, which is the numbering opensOn expects.
    if (!s.opensOn(now.date().dayOfWeek()))
        return false;
    // With opening 07:30 and closing 17:00, 07:30 itself is not working time and 17:00 is, because
    // the opening test excludes its minute and the closing test includes it.
    const QByteArray n = hoursMinutes(now);
    // The break is checked first and wins over the opening hours. Its bounds are inclusive: with a
    // 12:00-13:00 break, both 12:00 and 13:00 are outside working time.
    if (InRange(n, s.txtBeginTime[0], s.txtEndTime[0]))
        return false;
    // Written this way round on purpose: an unreadable opening time leaves only the closing time in
    // force, an unreadable closing time closes the branch.
    return !(!NotAfter(n, s.txtBeginTime[2]) || NotAfter(n, s.txtBeginTime[1]));
}

bool WorkingHours::IsWorkingTime(const TimeSchedule& s, const Clock& clock)
{
    return IsWorkingTime(s, clock.now());
}

namespace {
// The same three-letter names serve dayOf for parsing and describeOpenDays for output.
const char* const kDayNames[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// 1..7 of a day name or number; 0 when it is neither.
int dayOf(const QString& word)
{
    const QString w = word.trimmed().toLower();
    bool number = false;
    const int n = w.toInt(&number);
    // A numeric word outside 1 to 7 gives 0 at once, without trying the names.
    if (number)
        return n >= 1 && n <= 7 ? n : 0;
    static const char* const kWhole[7] = {"monday", "tuesday",  "wednesday", "thursday",
                                          "friday", "saturday", "sunday"};
    for (int d = 0; d < 7; ++d) {
        // The word is already lowercased, so "MON", "Mon" and "monday" all match.
        if (w == QLatin1String(kDayNames[d]).toString().toLower() || w == QLatin1String(kWhole[d]))
            return d + 1;
    }
    return 0;
}
} // namespace

std::optional<QByteArray> WorkingHours::parseOpenDays(const QString& text)
{
    // "all" counts only as the whole text; inside a list it is an unknown day.
    if (text.trimmed().compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)
        return QByteArray("1111111");
    QByteArray days("0000000");
    const QStringList items = text.split(QLatin1Char(','));
    for (const QString& item : items) {
        const QStringList ends = item.split(QLatin1Char('-'));
        // A second dash, as in "Mon-Wed-Fri", is refused; a word without a dash has first == last
        // and names one day.
        if (ends.size() > 2)
            return std::nullopt;
        const int from = dayOf(ends.first());
        const int to = dayOf(ends.last());
        // Ranges must run forward: "Sat-Mon" is refused rather than wrapped round the week. An
        // empty item, from a trailing comma for example, gives 0 and fails the whole list.
        if (from == 0 || to == 0 || to < from)
            return std::nullopt;
        // Overlapping items do no harm, since setting a '1' twice changes nothing; "1-5" gives
        // "1111100".
        for (int d = from; d <= to; ++d)
            days[d - 1] = '1';
    }
    return days;
}

QString WorkingHours::describeOpenDays(const QByteArray& openDays)
{
    // Invalid text reads as every day, which matches how opensOn treats it.
    if (!TimeSchedule::validOpenDays(openDays) || openDays == "1111111")
        return QStringLiteral("every day");
    QStringList runs;
    for (int d = 0; d < 7; ++d) {
        if (openDays[d] != '1')
            continue;
        int end = d;
        // Consecutive open days collapse into one run, and d jumps to the run's end: "1101110"
        // gives "Mon-Tue, Thu-Sat".
        while (end + 1 < 7 && openDays[end + 1] == '1')
            ++end;
        runs << (end == d ? QLatin1String(kDayNames[d]).toString()
                          : QStringLiteral("%1-%2").arg(QLatin1String(kDayNames[d]),
                                                        QLatin1String(kDayNames[end])));
        d = end;
    }
    // All seven days closed leaves no run.
    return runs.isEmpty() ? QStringLiteral("no day") : runs.join(QStringLiteral(", "));
}

std::optional<std::pair<QByteArray, QByteArray>> WorkingHours::parseHours(const QString& text)
{
    const QStringList ends = text.split(QLatin1Char('-'));
    // Exactly one dash is allowed, so the times themselves cannot contain one.
    if (ends.size() != 2)
        return std::nullopt;
    const QByteArray open = ends[0].trimmed().toLatin1();
    const QByteArray close = ends[1].trimmed().toLatin1();
    const auto o = minutesOf(open);
    const auto c = minutesOf(close);
    // Equal or reversed times are refused, so the opening must be strictly earlier and hours
    // cannot run past midnight.
    if (!o || !c || *o >= *c)
        return std::nullopt;
    return std::make_pair(open, close);
}

bool WorkingHours::CheckTimePoint(const QByteArray& time, bool done, const QDateTime& now,
                                  const std::function<void()>& play)
{
    if (time.trimmed().isEmpty())
        return false;
    const auto t = parseTime(time);
    // An empty time and 00:00 both return false, which also clears a done flag left from earlier.
    if (!t || (t->h == 0 && t->m == 0))
        return false;
    // A point already done stays done and does not play again.
    if (done)
        return true;
    // Only hour and minute are compared, so the first check in the due minute plays, and a minute
    // with no check is not caught up later.
    if (now.time().hour() == t->h && now.time().minute() == t->m) {
        if (play)
            play();
        return true;
    }
    return false;
}

QByteArray WorkingHours::NowStamp(const QDateTime& now)
{
    // The layout is eight characters of time, four blanks, then eight of date. SecondsSince reads
    // it back with left(8), and with mid(8), whose blanks parseStampDate trims.
    return now.toString(QStringLiteral("HH:mm:ss    dd/MM/yy")).toLatin1();
}

QByteArray WorkingHours::NowStamp(const Clock& clock)
{
    return NowStamp(clock.now());
}

QByteArray WorkingHours::SecondsSince(const QByteArray& stamp, const QDateTime& now)
{
    if (stamp.trimmed().isEmpty())
        return "0000";
    const auto t = parseTime(stamp.left(8));
    if (!t)
        return "0000";
    const QTime callTime(t->h, t->m, t->s);
    qint64 n = 0;
    // A dated stamp is measured across days, so a call from yesterday still gives its full span
    // before the cap.
    if (const auto date = parseStampDate(stamp.mid(8))) {
        n = QDateTime(*date, callTime).secsTo(now);
    } else {
        // A stamp without a readable date: a call later in the day than now was yesterday's.
        n = callTime.secsTo(now.time());
        if (n < 0)
            n += kSecondsPerDay;
    }
    // A dated stamp later than now is reported as "0000" rather than negative.
    if (n < 0)
        return "0000";
    // The cap applies before formatting, so a three-hour service (10800 s) reports 9999.
    return RecordText::fourDigits(std::min(n, kMaxServiceSeconds));
}

QByteArray WorkingHours::SecondsSince(const QByteArray& stamp, const Clock& clock)
{
    return SecondsSince(stamp, clock.now());
}
