#include "journal/ServiceLevels.h"

#include "journal/JournalFile.h"

#include <QJsonArray>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace {
// Nearest rank: the smallest value with at least p percent of the values at or below it. Called with
// growing p on the same values: each selection leaves everything below its rank in front, so the next
// one only looks behind it (a year's values need no full sort).
std::optional<double> percentile(std::vector<double>& values, int p, size_t* from)
{
    if (values.empty())
        return std::nullopt;
    const auto n = values.size();
    size_t rank = size_t(std::ceil(double(p) / 100.0 * double(n)));
    rank = std::clamp<size_t>(rank, 1, n);
    const auto begin = values.begin() + qsizetype(std::min(*from, rank - 1));
    std::nth_element(begin, values.begin() + qsizetype(rank - 1), values.end());
    *from = rank;
    return values[rank - 1];
}

struct Acc
{
    qint64 tickets = 0, called = 0, finished = 0, never = 0;
    qint64 within = 0, targetCounted = 0;
    std::vector<double> waits, services;
    std::array<qint64, kServiceBands> bands{};
    qint64 busyMs = 0, openMs = 0;
    bool hasBusy = false;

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

QVariant dayText(const QDate& d)
{
    return d.toString(Qt::ISODate);
}

// 20261213 as "2026-12-13".
QString dayText(qint64 yyyymmdd)
{
    return QStringLiteral("%1-%2-%3")
        .arg(yyyymmdd / 10000, 4, 10, QLatin1Char('0'))
        .arg(yyyymmdd / 100 % 100, 2, 10, QLatin1Char('0'))
        .arg(yyyymmdd % 100, 2, 10, QLatin1Char('0'));
}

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

QString text(const std::optional<double>& v, int decimals)
{
    return v ? QString::number(*v, 'f', decimals) : QString();
}

// 450 s as "7:30", for people.
QString clock(const std::optional<double>& seconds)
{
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
    return "key";
}

std::optional<LevelGrouping> groupingFromName(const QString& name)
{
    for (auto by : {LevelGrouping::Key, LevelGrouping::Counter, LevelGrouping::Hour, LevelGrouping::Day})
        if (name == QLatin1String(groupingName(by)))
            return by;
    return std::nullopt;
}

ServiceLevelReader::ServiceLevelReader(QString journalPath) : m_path(std::move(journalPath)) {}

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
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        [&] {
            if (JournalFile::openForReading(db, m_path, &why) != JournalFile::Opened::Ok)
                return;
            // One snapshot for every query below, while the writer goes on.
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.exec(QStringLiteral("BEGIN"))) {
                why = q.lastError().text();
                return;
            }
            ServiceLevels out;
            out.query = query;
            const QVariant from = dayText(query.from), to = dayText(query.to);

            // Where a ticket never called stops waiting: the end of its day, or the journal's last event.
            qint64 lastMs = 0;
            if (q.exec(QStringLiteral("SELECT at_ms FROM events ORDER BY seq DESC LIMIT 1")) && q.next())
                lastMs = q.value(0).toLongLong();

            // The waits and service times come out of SQLite ready to use: one pass over the day index.
            // Small numbers packed into one integer and the day as yyyymmdd: a year is 150,000 rows, and
            // every value handed over costs more than SQLite's work on it.
            q.prepare(QStringLiteral(
                "SELECT (key & 255) | ((hour & 31) << 8) | ((coalesce(first_counter, 0) & 255) << 13)"
                " | ((finish_ms IS NOT NULL) << 21), CAST(replace(day, '-', '') AS INTEGER),"
                " first_call_ms - taken_ms, finish_ms - first_call_ms, coalesce(closed_ms, ?) - taken_ms"
                " FROM tickets WHERE day BETWEEN ? AND ?"));
            q.addBindValue(lastMs);
            q.addBindValue(from);
            q.addBindValue(to);
            if (!q.exec()) {
                why = q.lastError().text();
                return;
            }
            report(10);
            std::map<int, Acc> groups; // by key, counter, hour or the day's place in `days`
            struct DayTarget
            {
                qint64 day; // yyyymmdd
                qint64 within = 0, counted = 0;
            };
            std::vector<DayTarget> days;
            std::map<qint64, size_t> dayIndex;
            Acc total;
            out.perHour.resize(24);
            for (int h = 0; h < 24; ++h)
                out.perHour[size_t(h)].hour = h;
            out.waitMinutes.assign(kWaitMinuteBuckets, 0);
            size_t lastDay = 0;
            while (q.next()) {
                const qint64 packed = q.value(0).toLongLong();
                const int key = int(packed & 255);
                const int hour = int((packed >> 8) & 31);
                const int counter = int((packed >> 13) & 255);
                const bool finished = (packed >> 21) & 1;
                const qint64 day = q.value(1).toLongLong();
                const QVariant waitMs = q.value(2);
                const QVariant serviceMs = q.value(3);
                const qint64 waitedMs = q.value(4).toLongLong();
                // The rows come in day order: the day is almost always the one before.
                if (days.empty() || days[lastDay].day != day) {
                    const auto [it, added] = dayIndex.try_emplace(day, days.size());
                    if (added)
                        days.push_back({day});
                    lastDay = it->second;
                }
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
                Acc* accs[2] = {&total, query.by == LevelGrouping::Counter && counter == 0 ? nullptr
                                                                                           : &groups[group]};
                std::optional<double> wait, service;
                if (!waitMs.isNull())
                    wait = double(waitMs.toLongLong()) / 1000.0;
                if (!serviceMs.isNull())
                    service = double(serviceMs.toLongLong()) / 1000.0;
                if (wait) {
                    const auto minute = std::clamp<qint64>(qint64(*wait / 60.0), 0, kWaitMinuteBuckets - 1);
                    ++out.waitMinutes[size_t(minute)];
                }
                const bool counted = wait || double(waitedMs) / 1000.0 > target;
                const bool within = wait && *wait <= target;
                days[lastDay].counted += counted;
                days[lastDay].within += within;
                for (Acc* a : accs) {
                    if (!a)
                        continue;
                    ++a->tickets;
                    if (wait) {
                        ++a->called;
                        a->waits.push_back(*wait);
                    } else {
                        ++a->never;
                    }
                    if (finished)
                        ++a->finished;
                    if (service) {
                        a->services.push_back(*service);
                        ++a->bands[size_t(
                            std::clamp<qint64>(qint64(*service / 180.0), 0, kServiceBands - 1))];
                    }
                    a->targetCounted += counted;
                    a->within += within;
                }
            }
            report(70);

            q.prepare(QStringLiteral(
                "SELECT hour, count(*) FROM visits WHERE day BETWEEN ? AND ? GROUP BY day, hour"));
            q.addBindValue(from);
            q.addBindValue(to);
            if (!q.exec()) {
                why = q.lastError().text();
                return;
            }
            while (q.next()) {
                const int h = q.value(0).toInt();
                if (h >= 0 && h < 24)
                    out.perHour[size_t(h)].calls += q.value(1).toLongLong();
            }
            if (query.by == LevelGrouping::Counter) {
                // A counter is open from its first ask or call of the day to its last finish or transfer.
                q.prepare(
                    QStringLiteral("SELECT counter, sum(busy_ms), sum(max(coalesce(last_end_ms, first_ms)"
                                   " - first_ms, 0)) FROM counter_days WHERE day BETWEEN ? AND ?"
                                   " GROUP BY counter"));
                q.addBindValue(from);
                q.addBindValue(to);
                if (!q.exec()) {
                    why = q.lastError().text();
                    return;
                }
                while (q.next()) {
                    Acc& a = groups[q.value(0).toInt()];
                    a.hasBusy = total.hasBusy = true;
                    a.busyMs = q.value(1).toLongLong();
                    a.openMs = q.value(2).toLongLong();
                    total.busyMs += a.busyMs;
                    total.openMs += a.openMs;
                }
            }
            q.exec(QStringLiteral("COMMIT"));
            // Days sort as their text; the others as numbers, shown as reports show them.
            std::vector<std::pair<QString, Acc*>> ordered;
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
            out.total = total.row(QStringLiteral("total"));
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
    QSqlDatabase::removeDatabase(connection);
    if (!result)
        return failed(why);
    report(100);
    return result;
}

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
