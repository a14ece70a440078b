/*
 * Computes service levels for a date range of the journal, then formats them as JSON, CSV or a
 * text table. compute opens its own read-only connection and holds one read transaction, so every
 * query sees the same snapshot. It reads the last event time and the per-hour counts, then streams
 * the range's tickets through SQLite's C interface into Acc accumulators: a total plus one per
 * key, counter, hour or day. Grouped by counter, it also adds busy and open time from
 * counter_days. Each accumulator becomes a LevelRow, and the formatters read only the finished
 * ServiceLevels.
 */
#include "journal/ServiceLevels.h"

#include "journal/JournalFile.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Nearest rank: the smallest value with at least p percent of the values at or below it, in seconds.
// Called with growing p on the same values: each selection leaves everything below its rank in front, so
// the next one only looks behind it (a year's values need no full sort).
std::optional<double> percentile(std::vector<qint64>& ms, int p, size_t* from)
{
    // Example: with 10 values, p=90 gives rank ceil(9.0)=9, the 9th smallest; with 5 values, p=50
    // gives ceil(2.5)=3; p=100 gives the maximum. No values gives no result.
    if (ms.empty())
        return std::nullopt;
    const auto n = ms.size();
    size_t rank = size_t(std::ceil(double(p) / 100.0 * double(n)));
    rank = std::clamp<size_t>(rank, 1, n);
    // After an earlier call with rank r, nth_element left every value before index r-1 no larger
    // than any from it on, so the next rank is searched from index r. The values are reordered in
    // place.
    const auto begin = ms.begin() + qsizetype(std::min(*from, rank - 1));
    std::nth_element(begin, ms.begin() + qsizetype(rank - 1), ms.end());
    *from = rank;
    return double(ms[rank - 1]) / 1000.0;
}

// Totals for one group or for all tickets. waits and services hold the milliseconds of called and
// served tickets for the percentiles; targetCounted and within give the target share.
struct Acc
{
    qint64 tickets = 0, called = 0, finished = 0, never = 0;
    qint64 within = 0, targetCounted = 0;
    std::vector<qint64> waits, services; // ms
    std::array<qint64, kServiceBands> bands{};
    qint64 busyMs = 0, openMs = 0;
    bool hasBusy = false;

    // Not const because percentile reorders waits and services; from restarts at 0 for services, a
    // separate list. A percentage stays empty, not 0, when nothing was counted.
    LevelRow row(const QString& group)
    {
        LevelRow r;
        r.group = group;
        r.tickets = tickets;
        r.called = called;
        r.finished = finished;
        r.neverCalled = never;
        size_t from = 0;
        r.waitP50 = percentile(waits, 50, &from);
        r.waitP90 = percentile(waits, 90, &from);
        r.waitP95 = percentile(waits, 95, &from);
        r.waitMax = percentile(waits, 100, &from);
        if (targetCounted > 0)
            r.withinTargetPct = 100.0 * double(within) / double(targetCounted);
        from = 0;
        r.serviceP50 = percentile(services, 50, &from);
        r.serviceP90 = percentile(services, 90, &from);
        r.serviceBands = bands;
        if (hasBusy && openMs > 0)
            r.busyPct = 100.0 * double(busyMs) / double(openMs);
        return r;
    }
};

// The SQLite connection under a QSQLITE connection; null for another driver.
sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    // Qt's SQLite driver hands out its sqlite3* in a QVariant of that type name; checking the name
    // keeps another driver's handle from being misread.
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

// A prepared statement on a connection, finalized when it goes.
class Statement
{
public:
    // A failed prepare leaves m_stmt null, so ok() is false and error() gives the connection's
    // message. sqlite3_finalize accepts null, so the destructor needs no test.
    Statement(sqlite3* db, const char* sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            m_stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return m_stmt != nullptr; }
    bool bind(int i, qint64 v) { return sqlite3_bind_int64(m_stmt, i, v) == SQLITE_OK; }
    // SQLITE_TRANSIENT makes SQLite copy the text, so the QByteArray may go before step; indexes
    // start at 1.
    bool bind(int i, const QByteArray& text)
    {
        return sqlite3_bind_text(m_stmt, i, text.constData(), int(text.size()), SQLITE_TRANSIENT) ==
               SQLITE_OK;
    }
    int step() { return sqlite3_step(m_stmt); }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(m_db)); }
    // Lets a Statement go straight into sqlite3_column_* calls.
    operator sqlite3_stmt*() const { return m_stmt; }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// "2026-12-13" as 20261213: its digits, up to the first that is not one.
qint64 dayNumber(const QByteArray& day)
{
    // Dashes are skipped and any other non-digit ends the number, so a time after the date is
    // ignored; empty text gives 0. The result keys dayIndex and must match the key built for the
    // per-day list.
    qint64 n = 0;
    for (char c : day) {
        if (c == '-')
            continue;
        if (c < '0' || c > '9')
            break;
        n = n * 10 + (c - '0');
    }
    return n;
}

// 20261213 as "2026-12-13".
QString dayText(qint64 yyyymmdd)
{
    // Zero-padded to four, two and two digits.
    return QStringLiteral("%1-%2-%3")
        .arg(yyyymmdd / 10000, 4, 10, QLatin1Char('0'))
        .arg(yyyymmdd / 100 % 100, 2, 10, QLatin1Char('0'))
        .arg(yyyymmdd % 100, 2, 10, QLatin1Char('0'));
}

// Rounds for JSON: 12.34567 with 3 decimals becomes 12.346; a missing value becomes JSON null.
QJsonValue num(const std::optional<double>& v, int decimals = 3)
{
    if (!v)
        return QJsonValue::Null;
    const double scale = std::pow(10.0, decimals);
    return std::round(*v * scale) / scale;
}

QJsonObject rowJson(const LevelRow& r)
{
    QJsonObject o;
    o.insert(QStringLiteral("tickets"), r.tickets);
    o.insert(QStringLiteral("called"), r.called);
    o.insert(QStringLiteral("finished"), r.finished);
    o.insert(QStringLiteral("never_called"), r.neverCalled);
    o.insert(QStringLiteral("wait_p50_s"), num(r.waitP50));
    o.insert(QStringLiteral("wait_p90_s"), num(r.waitP90));
    o.insert(QStringLiteral("wait_p95_s"), num(r.waitP95));
    o.insert(QStringLiteral("wait_max_s"), num(r.waitMax));
    o.insert(QStringLiteral("within_target_pct"), num(r.withinTargetPct, 2));
    o.insert(QStringLiteral("service_p50_s"), num(r.serviceP50));
    o.insert(QStringLiteral("service_p90_s"), num(r.serviceP90));
    QJsonArray bands;
    for (qint64 b : r.serviceBands)
        bands.append(b);
    o.insert(QStringLiteral("service_bands"), bands);
    o.insert(QStringLiteral("busy_pct"), num(r.busyPct, 2));
    return o;
}

// A missing value is an empty field.
QString text(const std::optional<double>& v, int decimals)
{
    return v ? QString::number(*v, 'f', decimals) : QString();
}

// 450 s as "7:30", for people.
QString clock(const std::optional<double>& seconds)
{
    // Rounds to whole seconds, and minutes are not capped at 60: 3725 s shows as "62:05".
    if (!seconds)
        return QStringLiteral("-");
    const qint64 s = qint64(std::llround(*seconds));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

const char* groupingName(LevelGrouping by)
{
    switch (by) {
    case LevelGrouping::Key:
        return "key";
    case LevelGrouping::Counter:
        return "counter";
    case LevelGrouping::Hour:
        return "hour";
    case LevelGrouping::Day:
        return "day";
    }
    // Reached only for a value outside the four.
    return "key";
}

std::optional<LevelGrouping> groupingFromName(const QString& name)
{
    // Reverse of groupingName; an unknown name gives nullopt.
    for (auto by : {LevelGrouping::Key, LevelGrouping::Counter, LevelGrouping::Hour, LevelGrouping::Day})
        if (name == QLatin1String(groupingName(by)))
            return by;
    return std::nullopt;
}

ServiceLevelReader::ServiceLevelReader(QString journalPath) : m_path(std::move(journalPath)) {}

// Returns nullopt and sets *error for an invalid range or any database failure; progress, when
// given, receives 0, 10, 70 and 100.
std::optional<ServiceLevels> ServiceLevelReader::compute(const LevelQuery& query, QString* error,
                                                         const std::function<void(int)>& progress) const
{
    auto report = [&](int pct) {
        if (progress)
            progress(pct);
    };
    auto failed = [&](const QString& why) -> std::optional<ServiceLevels> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!query.from.isValid() || !query.to.isValid() || query.to < query.from)
        return failed(QStringLiteral("the date range is not valid"));
    report(0);
    const QString connection = JournalFile::connectionName("levels", this);
    std::optional<ServiceLevels> result;
    QString why;
    {
        // db lives only in this block, because Qt's removeDatabase below expects no QSqlDatabase
        // of the connection to remain. The lambda run at once lets each failure return early while
        // close and removal still run.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        [&] {
            int schema = 0;
            if (JournalFile::openForReading(db, m_path, &why, &schema) != JournalFile::Opened::Ok)
                return;
            // A year is 150,000 rows: read through SQLite's own interface, each value as the integer it
            // is, rather than a QVariant per cell, which would cost more than SQLite's work on the row.
            sqlite3* handle = sqliteHandle(db);
            if (!handle) {
                why = QStringLiteral("the journal's connection is not SQLite");
                return;
            }
            // One snapshot for every query below, while the writer goes on.
            Statement begin(handle, "BEGIN");
            // A deferred BEGIN takes its snapshot at the first read, so every statement below sees
            // the file as it was then.
            if (!begin.ok() || begin.step() != SQLITE_DONE) {
                why = begin.error();
                return;
            }
            // Ends the read transaction however this returns.
            const auto end =
                qScopeGuard([handle] { sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr); });
            ServiceLevels out;
            out.query = query;
            const QByteArray from = query.from.toString(Qt::ISODate).toLatin1();
            const QByteArray to = query.to.toString(Qt::ISODate).toLatin1();

            // Where a ticket never called stops waiting: the end of its day, or the journal's last event.
            qint64 lastMs = 0;
            {
                // lastMs stays 0 when the journal has no events.
                Statement last(handle, "SELECT at_ms FROM events ORDER BY seq DESC LIMIT 1");
                if (!last.ok()) {
                    why = last.error();
                    return;
                }
                if (last.step() == SQLITE_ROW)
                    lastMs = sqlite3_column_int64(last, 0);
            }

            // All 24 hours are filled in, so an hour without activity still appears with zeros.
            out.perHour.resize(24);
            for (int h = 0; h < 24; ++h)
                out.perHour[size_t(h)].hour = h;
            // Calls per hour, and how many tickets the range holds (so the values below are gathered
            // without growing): from the per-hour counts, or from every visit in a journal older than they.
            qint64 ticketCount = 0;
            {
                // From schema 2 on, the stored hourly counts are summed. An older journal counts
                // visits per day and hour, several rows per hour that are added below, and has no
                // arrivals, so ticketCount stays 0 and the reserve does nothing.
                Statement hours(
                    handle, schema >= 2 ? "SELECT hour, sum(calls), sum(arrivals) FROM hours"
                                          " WHERE day BETWEEN ?1 AND ?2 GROUP BY hour"
                                        : "SELECT hour, count(*), 0 FROM visits WHERE day BETWEEN ?1 AND ?2"
                                          " GROUP BY day, hour");
                if (!hours.ok() || !hours.bind(1, from) || !hours.bind(2, to)) {
                    why = hours.error();
                    return;
                }
                int rc;
                while ((rc = hours.step()) == SQLITE_ROW) {
                    const int h = sqlite3_column_int(hours, 0);
                    // An hour outside 0 to 23 is left out of perHour but still adds to
                    // ticketCount.
                    if (h >= 0 && h < 24)
                        out.perHour[size_t(h)].calls += sqlite3_column_int64(hours, 1);
                    ticketCount += sqlite3_column_int64(hours, 2);
                }
                if (rc != SQLITE_DONE) {
                    why = hours.error();
                    return;
                }
            }

            // One pass over the covering day index; the waits and service times come out ready to use.
            Statement tickets(handle,
                              "SELECT key, hour, coalesce(first_counter, 0), finish_ms IS NOT NULL, day,"
                              " first_call_ms - taken_ms, finish_ms - first_call_ms,"
                              " coalesce(closed_ms, ?1) - taken_ms FROM tickets WHERE day BETWEEN ?2 AND ?3");
            // Column 5 is NULL for a ticket never called, and column 6 unless it was called and
            // finished, since arithmetic on NULL gives NULL. Column 7 runs from taking to closing,
            // or to lastMs (?1) while still open; it matters only for uncalled tickets.
            if (!tickets.ok() || !tickets.bind(1, lastMs) || !tickets.bind(2, from) || !tickets.bind(3, to)) {
                why = tickets.error();
                return;
            }
            report(10);
            // groups is a std::map, so a pointer into it stays valid as groups are added; lastAcc
            // relies on that.
            std::map<int, Acc> groups; // by key, counter, hour or the day's place in `days`
            struct DayTarget
            {
                qint64 day; // yyyymmdd
                qint64 within = 0, counted = 0;
            };
            // days holds one entry per day in order of first appearance, and dayIndex finds it by
            // yyyymmdd; grouped by day, the group number is the position in days.
            std::vector<DayTarget> days;
            std::map<qint64, size_t> dayIndex;
            Acc total;
            total.waits.reserve(size_t(std::max<qint64>(ticketCount, 0)));
            total.services.reserve(size_t(std::max<qint64>(ticketCount, 0)));
            out.waitMinutes.assign(kWaitMinuteBuckets, 0);
            size_t lastDay = 0;
            QByteArray lastDayText;
            int lastGroup = -1;
            Acc* lastAcc = nullptr;
            int rc;
            while ((rc = tickets.step()) == SQLITE_ROW) {
                const int key = sqlite3_column_int(tickets, 0);
                const int hour = sqlite3_column_int(tickets, 1);
                const int counter = sqlite3_column_int(tickets, 2);
                const bool finished = sqlite3_column_int(tickets, 3) != 0;
                // The rows come in day order: the day is almost always the one before.
                const auto* dayChars = reinterpret_cast<const char*>(sqlite3_column_text(tickets, 4));
                const int dayBytes = sqlite3_column_bytes(tickets, 4);
                // The day text is parsed only when it differs from the previous row's.
                if (days.empty() || dayBytes != lastDayText.size() ||
                    std::memcmp(dayChars, lastDayText.constData(), size_t(dayBytes)) != 0) {
                    lastDayText = QByteArray(dayChars, dayBytes);
                    const qint64 day = dayNumber(lastDayText);
                    const auto [it, added] = dayIndex.try_emplace(day, days.size());
                    if (added)
                        days.push_back({day});
                    lastDay = it->second;
                }
                const bool called = sqlite3_column_type(tickets, 5) != SQLITE_NULL;
                const qint64 waitMs = sqlite3_column_int64(tickets, 5);
                const bool served = sqlite3_column_type(tickets, 6) != SQLITE_NULL;
                const qint64 serviceMs = sqlite3_column_int64(tickets, 6);
                const qint64 waitedMs = sqlite3_column_int64(tickets, 7);
                // A key's own target when the query gives one, else the default.
                const auto target = query.targetWaitSeconds.count(key) ? query.targetWaitSeconds.at(key)
                                                                       : query.defaultTargetWait;
                int group = 0;
                switch (query.by) {
                case LevelGrouping::Key:
                    group = key;
                    break;
                case LevelGrouping::Counter:
                    group = counter;
                    break;
                case LevelGrouping::Hour:
                    group = hour;
                    break;
                case LevelGrouping::Day:
                    group = int(lastDay);
                    break;
                }
                if (hour >= 0 && hour < 24)
                    ++out.perHour[size_t(hour)].arrivals;
                Acc* grouped = nullptr;
                // Grouped by counter, a ticket never called (counter 0) counts in the total but in
                // no group.
                if (query.by != LevelGrouping::Counter || counter != 0) {
                    // Consecutive rows of the same group reuse the pointer instead of a map
                    // lookup.
                    if (group != lastGroup || !lastAcc) {
                        lastAcc = &groups[group];
                        lastGroup = group;
                    }
                    grouped = lastAcc;
                }
                const double wait = double(waitMs) / 1000.0;
                const double service = double(serviceMs) / 1000.0;
                if (called) {
                    // Whole minutes of wait, the last bucket taking everything longer: 125 s goes
                    // to bucket 2.
                    const auto minute = std::clamp<qint64>(qint64(wait / 60.0), 0, kWaitMinuteBuckets - 1);
                    ++out.waitMinutes[size_t(minute)];
                }
                // A called ticket always counts and is within when its wait is at most the target;
                // an uncalled one counts, as a miss, only after waiting past the target. With 600
                // s: called at 550 s counts within, uncalled at 700 s counts as a miss, uncalled
                // at 400 s is left out.
                const bool counted = called || double(waitedMs) / 1000.0 > target;
                const bool within = called && wait <= target;
                days[lastDay].counted += counted;
                days[lastDay].within += within;
                for (Acc* a : {&total, grouped}) {
                    if (!a)
                        continue;
                    ++a->tickets;
                    if (called)
                        ++a->called;
                    else
                        ++a->never;
                    if (finished)
                        ++a->finished;
                    // Three-minute bands, the last taking the rest: 400 s of service falls in band
                    // 2.
                    if (served)
                        ++a->bands[size_t(std::clamp<qint64>(qint64(service / 180.0), 0, kServiceBands - 1))];
                    a->targetCounted += counted;
                    a->within += within;
                }
                for (Acc* a : {&total, grouped}) {
                    if (!a)
                        continue;
                    if (called)
                        a->waits.push_back(waitMs);
                    if (served)
                        a->services.push_back(serviceMs);
                }
            }
            if (rc != SQLITE_DONE) {
                why = tickets.error();
                return;
            }
            report(70);
            if (query.by == LevelGrouping::Counter) {
                // A counter is open from its first ask or call of the day to its last finish or transfer.
                Statement busy(handle, "SELECT counter, sum(busy_ms), sum(max(coalesce(last_end_ms, first_ms)"
                                       " - first_ms, 0)) FROM counter_days WHERE day BETWEEN ?1 AND ?2"
                                       " GROUP BY counter");
                if (!busy.ok() || !busy.bind(1, from) || !busy.bind(2, to)) {
                    why = busy.error();
                    return;
                }
                while ((rc = busy.step()) == SQLITE_ROW) {
                    // groups[] may add a counter that had no tickets in the range, which then
                    // shows busy time with zero tickets. A day without an end adds no open time,
                    // since last_end falls back to first_ms.
                    Acc& a = groups[sqlite3_column_int(busy, 0)];
                    a.hasBusy = total.hasBusy = true;
                    a.busyMs = sqlite3_column_int64(busy, 1);
                    a.openMs = sqlite3_column_int64(busy, 2);
                    total.busyMs += a.busyMs;
                    total.openMs += a.openMs;
                }
                if (rc != SQLITE_DONE) {
                    why = busy.error();
                    return;
                }
            }
            // Days sort as their text; the others as numbers, shown as reports show them.
            std::vector<std::pair<QString, Acc*>> ordered;
            // Key and counter groups keep the map's numeric order, and hours show as two digits. A
            // day group turns back into its ISO date and is sorted as text, which matches date
            // order.
            for (auto& [group, acc] : groups)
                ordered.push_back({query.by == LevelGrouping::Day ? dayText(days[size_t(group)].day)
                                   : query.by == LevelGrouping::Hour
                                       ? QStringLiteral("%1").arg(group, 2, 10, QLatin1Char('0'))
                                       : QString::number(group),
                                   &acc});
            if (query.by == LevelGrouping::Day)
                std::sort(ordered.begin(), ordered.end(),
                          [](const auto& a, const auto& b) { return a.first < b.first; });
            for (auto& [shown, acc] : ordered)
                out.rows.push_back(acc->row(shown));
            // The total covers every ticket, including those no counter group took.
            out.total = total.row(QStringLiteral("total"));
            // One entry for each calendar day of the range, days without tickets included; their
            // share is empty. The lookup key is built the same way dayNumber builds it.
            for (QDate d = query.from; d <= query.to; d = d.addDays(1)) {
                const auto it = dayIndex.find(qint64(d.year()) * 10000 + d.month() * 100 + d.day());
                const DayTarget* t = it == dayIndex.end() ? nullptr : &days[it->second];
                out.perDay.push_back(
                    {d, !t || t->counted == 0
                            ? std::nullopt
                            : std::optional<double>(100.0 * double(t->within) / double(t->counted))});
            }
            result = std::move(out);
        }();
        db.close();
    }
    // By now no QSqlDatabase of this connection is left, which removeDatabase expects.
    QSqlDatabase::removeDatabase(connection);
    if (!result)
        return failed(why);
    report(100);
    return result;
}

// Key and counter labels are written as JSON numbers, hour and day labels as text.
QJsonObject serviceLevelsToJson(const ServiceLevels& levels)
{
    const LevelGrouping by = levels.query.by;
    const QString name = QLatin1String(groupingName(by));
    QJsonObject o;
    o.insert(QStringLiteral("from"), levels.query.from.toString(Qt::ISODate));
    o.insert(QStringLiteral("to"), levels.query.to.toString(Qt::ISODate));
    o.insert(QStringLiteral("by"), name);
    QJsonArray rows;
    for (const LevelRow& r : levels.rows) {
        QJsonObject row = rowJson(r);
        if (by == LevelGrouping::Key || by == LevelGrouping::Counter)
            row.insert(name, r.group.toInt());
        else
            row.insert(name, r.group);
        rows.append(row);
    }
    o.insert(QStringLiteral("rows"), rows);
    o.insert(QStringLiteral("total"), rowJson(levels.total));
    QJsonArray hours;
    for (const LevelHour& h : levels.perHour)
        hours.append(
            QJsonObject{{QStringLiteral("hour"), QStringLiteral("%1").arg(h.hour, 2, 10, QLatin1Char('0'))},
                        {QStringLiteral("arrivals"), h.arrivals},
                        {QStringLiteral("calls"), h.calls}});
    o.insert(QStringLiteral("per_hour"), hours);
    QJsonArray days;
    for (const LevelDay& d : levels.perDay)
        days.append(QJsonObject{{QStringLiteral("day"), d.day.toString(Qt::ISODate)},
                                {QStringLiteral("within_target_pct"), num(d.withinTargetPct, 2)}});
    o.insert(QStringLiteral("per_day"), days);
    QJsonArray minutes;
    for (qint64 m : levels.waitMinutes)
        minutes.append(m);
    o.insert(QStringLiteral("wait_minutes"), minutes);
    return o;
}

// Fields are joined with commas and no quoting; the last line is the total, with group "total".
QString serviceLevelsToCsv(const ServiceLevels& levels)
{
    QStringList lines;
    lines << QLatin1String(groupingName(levels.query.by)) + QLatin1Char(',') + levelRowCsvHeader();
    auto line = [](const LevelRow& r) { return r.group + QLatin1Char(',') + levelRowToCsv(r); };
    for (const LevelRow& r : levels.rows)
        lines << line(r);
    lines << line(levels.total);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QJsonObject levelRowToJson(const LevelRow& row)
{
    return rowJson(row);
}

QString levelRowCsvHeader()
{
    return QStringLiteral("tickets,called,finished,never_called,wait_p50_s,wait_p90_s,wait_p95_s,wait_max_s,"
                          "within_target_pct,service_p50_s,service_p90_s,service_0_3_min,service_3_6_min,"
                          "service_6_9_min,service_9_12_min,service_12_15_min,service_15_plus_min,busy_pct");
}

// One field per service band after the percentiles, in the header's order; a missing value is an
// empty field.
QString levelRowToCsv(const LevelRow& r)
{
    QStringList f{QString::number(r.tickets),  QString::number(r.called),
                  QString::number(r.finished), QString::number(r.neverCalled),
                  text(r.waitP50, 3),          text(r.waitP90, 3),
                  text(r.waitP95, 3),          text(r.waitMax, 3),
                  text(r.withinTargetPct, 2),  text(r.serviceP50, 3),
                  text(r.serviceP90, 3)};
    for (qint64 b : r.serviceBands)
        f << QString::number(b);
    f << text(r.busyPct, 2);
    return f.join(QLatin1Char(','));
}

// Each column is padded to its widest cell, the group left-aligned and the rest right-aligned. The
// busy column appears only when grouping by counter, and percentages show one decimal.
QString serviceLevelsToTable(const ServiceLevels& levels)
{
    const bool counters = levels.query.by == LevelGrouping::Counter;
    QStringList head{QString::fromLatin1(groupingName(levels.query.by)),
                     QStringLiteral("tickets"),
                     QStringLiteral("called"),
                     QStringLiteral("finished"),
                     QStringLiteral("never"),
                     QStringLiteral("wait p50"),
                     QStringLiteral("p90"),
                     QStringLiteral("p95"),
                     QStringLiteral("max"),
                     QStringLiteral("in target"),
                     QStringLiteral("service p50"),
                     QStringLiteral("p90")};
    if (counters)
        head << QStringLiteral("busy");
    std::vector<QStringList> cells{head};
    auto add = [&](const LevelRow& r) {
        QStringList c{r.group,
                      QString::number(r.tickets),
                      QString::number(r.called),
                      QString::number(r.finished),
                      QString::number(r.neverCalled),
                      clock(r.waitP50),
                      clock(r.waitP90),
                      clock(r.waitP95),
                      clock(r.waitMax),
                      r.withinTargetPct ? text(r.withinTargetPct, 1) + QLatin1Char('%') : QStringLiteral("-"),
                      clock(r.serviceP50),
                      clock(r.serviceP90)};
        if (counters)
            c << (r.busyPct ? text(r.busyPct, 1) + QLatin1Char('%') : QStringLiteral("-"));
        cells.push_back(c);
    };
    for (const LevelRow& r : levels.rows)
        add(r);
    add(levels.total);
    std::vector<qsizetype> width(head.size(), 0);
    for (const auto& row : cells)
        for (qsizetype i = 0; i < row.size(); ++i)
            width[size_t(i)] = std::max(width[size_t(i)], row[i].size());
    QString out = QStringLiteral("Service levels %1 to %2 (waits and service times in minutes:seconds)\n")
                      .arg(levels.query.from.toString(Qt::ISODate), levels.query.to.toString(Qt::ISODate));
    for (const auto& row : cells) {
        QStringList padded;
        for (qsizetype i = 0; i < row.size(); ++i)
            padded << (i == 0 ? row[i].leftJustified(width[size_t(i)])
                              : row[i].rightJustified(width[size_t(i)]));
        out += padded.join(QStringLiteral("  ")).trimmed() + QLatin1Char('\n');
    }
    return out;
}
