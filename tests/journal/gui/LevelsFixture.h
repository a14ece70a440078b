/*
 * Builds ServiceLevels values directly for the window's tests, with no journal behind them.
 * empty() gives a range with zeroed hourly, daily and wait-minute slots. scriptedDay() fills it
 * with one small day whose figures can be worked out by hand. busyWeek() fills six days with
 * figures derived from fixed hourly counts and scales, varying the rows with the chosen grouping.
 */
#pragma once

// Service levels as values, for the window's tests: a scripted day whose figures are known, and a busy
// week for the pictures.
#include "journal/ServiceLevels.h"

#include <cmath>

namespace levels {

// Always 24 hourly entries and 31 wait-minute buckets, plus one day entry per date from from to to
// inclusive. A range the wrong way round leaves perDay empty.
inline ServiceLevels empty(QDate from, QDate to, LevelGrouping by)
{
    ServiceLevels l;
    l.query.from = from;
    l.query.to = to;
    l.query.by = by;
    for (int h = 0; h < 24; ++h)
        l.perHour.push_back({h, 0, 0});
    for (QDate d = from; d <= to; d = d.addDays(1))
        l.perDay.push_back({d, std::nullopt});
    l.waitMinutes.assign(31, 0);
    l.total.group = QStringLiteral("total");
    return l;
}

// Monday 14/12/2026: key 1's ticket taken at 09:00:00, called at 09:07:30 and finished at 09:12:00,
// another transferred, a third never called; key 2 quiet.
inline ServiceLevels scriptedDay(LevelGrouping by = LevelGrouping::Key)
{
    const QDate day(2026, 12, 14);
    ServiceLevels l = empty(day, day, by);
    LevelRow k1;
    k1.group = QStringLiteral("1");
    k1.tickets = 3;
    k1.called = 2;
    k1.finished = 2;
    k1.neverCalled = 1;
    // 09:00:00 to 09:07:30 is 450 s, shown as 7:30. The service from 09:07:30 to 09:12:00 is 270
    // s, shown as 4:30.
    k1.waitP50 = k1.waitP90 = k1.waitP95 = k1.waitMax = 450;
    k1.withinTargetPct = 50;
    k1.serviceP50 = k1.serviceP90 = 270;
    k1.serviceBands = {0, 2, 0, 0, 0, 0};
    LevelRow k2;
    k2.group = QStringLiteral("2");
    l.rows = {k1, k2};
    l.total = k1;
    l.total.group = QStringLiteral("total");
    // Hour 9 carries key 1's 3 tickets and 2 called.
    l.perHour[9] = {9, 3, 2};
    l.perDay[0].withinTargetPct = 50;
    // A 450 s wait falls in minute bucket 7 (450 / 60 = 7.5).
    l.waitMinutes[7] = 2;
    return l;
}

// Monday to Saturday of a busy branch: some 400 customers a day, waits growing at the lunch peak.
inline ServiceLevels busyWeek(LevelGrouping by = LevelGrouping::Key)
{
    const QDate from(2026, 12, 7), to(2026, 12, 12);
    ServiceLevels l = empty(from, to, by);
    const int perHour[24] = {0, 0, 0, 0, 0, 0, 0, 0, 38, 61, 55, 49, 72, 66, 41, 44, 35, 9, 0, 0, 0, 0, 0, 0};
    qint64 tickets = 0;
    for (int h = 0; h < 24; ++h) {
        // Each hour's count is taken once per day over six days, with 97 % called and truncated:
        // hour 12 gives 72 × 6 = 432 and 419. All hours sum to 470 × 6 = 2820 tickets.
        l.perHour[size_t(h)] = {h, perHour[h] * 6, qint64(perHour[h] * 6 * 0.97)};
        tickets += perHour[h] * 6;
    }
    for (size_t i = 0; i < l.waitMinutes.size(); ++i)
        l.waitMinutes[i] =
            qint64(std::llround(420 * std::exp(-double(i) / 6.0) * (i < 3 ? 0.6 + 0.2 * i : 1)));
    // One figure per day of the range, indexed by perDay; the range above has exactly six days.
    const double within[] = {91.2, 86.5, 78.9, 88.0, 82.4, 95.1};
    for (size_t d = 0; d < l.perDay.size(); ++d)
        l.perDay[d].withinTargetPct = within[d];
    auto row = [](QString group, qint64 t, double scale) {
        LevelRow r;
        r.group = std::move(group);
        r.tickets = t;
        r.called = qint64(t * 0.97);
        r.finished = qint64(t * 0.95);
        r.neverCalled = t - r.called;
        r.waitP50 = 262 * scale;
        r.waitP90 = 655 * scale;
        r.waitP95 = 812 * scale;
        r.waitMax = 1934 * scale;
        // A scale of 1.0 gives 86.4 %; larger scales mean longer waits and a lower share within
        // target.
        r.withinTargetPct = 100 - 13.6 * scale;
        r.serviceP50 = 221 * scale;
        r.serviceP90 = 498 * scale;
        r.serviceBands = {qint64(t * 0.41), qint64(t * 0.3),  qint64(t * 0.14),
                          qint64(t * 0.06), qint64(t * 0.03), qint64(t * 0.01)};
        return r;
    };
    switch (by) {
    case LevelGrouping::Key:
        // 2820 splits into 1880 for key 1 and 940 for key 2.
        l.rows = {row(QStringLiteral("1"), tickets * 2 / 3, 0.9), row(QStringLiteral("2"), tickets / 3, 1.2)};
        break;
    case LevelGrouping::Counter:
        for (int c = 1; c <= 4; ++c) {
            l.rows.push_back(row(QString::number(c), tickets / 4, 0.8 + 0.1 * c));
            // Counter 4 gets 90 %, the figure the window test reads in its busy column.
            l.rows.back().busyPct = 70 + 5 * c;
        }
        break;
    case LevelGrouping::Hour:
        for (int h = 8; h <= 17; ++h)
            l.rows.push_back(
                row(QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')), perHour[h] * 6, 0.7 + 0.05 * h));
        break;
    case LevelGrouping::Day:
        for (const LevelDay& d : l.perDay)
            l.rows.push_back(row(d.day.toString(Qt::ISODate), tickets / 6, 1.0));
        break;
    }
    l.total = row(QStringLiteral("total"), tickets, 1.0);
    return l;
}

} // namespace levels
