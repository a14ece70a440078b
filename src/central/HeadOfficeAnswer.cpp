/*
 * Builds the JSON body and HTTP status for the head-office page from the central database. The
 * query's from/to days are checked first, then a uniquely named connection is opened for this call
 * only. Levels grouped by branch and by hour are joined with central.branch_clocks into the
 * per-branch list, the worst hours, the clocks that are off and the total. Every failure returns
 * an {"error": ...} body with 400 or 503 and a 200 comes only from the full path; the named
 * connection is removed whatever the outcome.
 */
#include "central/HeadOfficeAnswer.h"

#include "central/CentralConnection.h"
#include "central/CentralReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Sets *status and returns a compact {"error": text} body; every failing path goes through it.
QByteArray error(int code, const QString& text, int* status)
{
    *status = code;
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), text}}).toJson(QJsonDocument::Compact);
}

QJsonValue time(const QVariant& v)
{
    // Null database values become JSON null; others are given in UTC in ISO form.
    return v.isNull() ? QJsonValue() : QJsonValue(v.toDateTime().toUTC().toString(Qt::ISODate));
}

QJsonValue number(const std::optional<double>& v)
{
    // Rounds to two decimals, e.g. 87.456 gives 87.46; an empty value becomes JSON null.
    return v ? QJsonValue(std::round(*v * 100.0) / 100.0) : QJsonValue();
}

} // namespace

namespace HeadOfficeAnswer {

QByteArray answer(const QString& conninfo, const QUrlQuery& query, int* status)
{
    const QDate today = QDate::currentDate();
    auto day = [&](const char* name, const QDate& fallback) {
        const QString text = query.queryItemValue(QString::fromLatin1(name));
        // An absent parameter takes the fallback; text that is not YYYY-MM-DD gives an invalid
        // date, which is refused below.
        return text.isEmpty() ? fallback : QDate::fromString(text, Qt::ISODate);
    };
    CentralReportOptions o;
    o.to = day("to", today);
    // The default from is six days before to, so the range covers seven days inclusive; when to is
    // already invalid, the fallback is invalid too.
    o.from = day("from", o.to.isValid() ? o.to.addDays(-6) : QDate());
    if (!o.from.isValid() || !o.to.isValid() || o.to < o.from)
        return error(400, QStringLiteral("from and to take days as YYYY-MM-DD, from not after to"), status);
    // daysTo counts the days between, so a range of 92 calendar days (daysTo 91) passes and one of
    // 93 is refused.
    if (o.from.daysTo(o.to) >= kMaxDays)
        return error(400, QStringLiteral("at most %1 days at a time").arg(kMaxDays), status);

    // A unique name per call keeps concurrent answers from sharing one QSqlDatabase connection.
    const QString name = QStringLiteral("head-office-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QByteArray body;
    {
        // Scoped so that db and every query on it are gone before removeDatabase, which otherwise
        // warns that the connection is still in use.
        QSqlDatabase db;
        QString why;
        if (!CentralConnection::open(db, name, conninfo, &why)) {
            body = error(503, QStringLiteral("the central database cannot be reached: ") + why.trimmed(),
                         status);
        } else {
            body = [&]() -> QByteArray {
                o.by = QStringLiteral("branch");
                // The same options are queried twice, by branch and then by hour; the hour query
                // is skipped when the first fails, so why keeps the first reason.
                const std::optional<CentralLevels> branches = queryCentralLevels(db, o, &why);
                o.by = QStringLiteral("hour");
                const std::optional<CentralLevels> hours =
                    branches ? queryCentralLevels(db, o, &why) : std::nullopt;
                if (!branches || !hours)
                    return error(503, QStringLiteral("the central database did not answer: ") + why.trimmed(),
                                 status);
                // Every branch the head office knows, also those without a ticket in the range.
                QSqlQuery q(db);
                if (!q.exec(QStringLiteral(
                        "SELECT branch_id, name, last_event_at, last_received_at, clock_offset_s, "
                        "extract(epoch FROM now() - last_received_at) / 60 FROM central.branch_clocks "
                        "ORDER BY branch_id")))
                    return error(503,
                                 QStringLiteral("the central database did not answer: ") +
                                     q.lastError().text().trimmed(),
                                 status);
                // Pointers into branches->rows, which lives for the whole lambda, keyed by branch
                // id so each branch_clocks row finds its levels.
                std::map<QString, const LevelRow*> levels;
                for (const CentralLevelRow& r : branches->rows)
                    levels[r.levels.group] = &r.levels;
                QJsonArray list;
                while (q.next()) {
                    const QString id = q.value(0).toString();
                    const auto it = levels.find(id);
                    // A branch with no tickets in the range gets 0 tickets and a null share and
                    // p90.
                    const LevelRow* r = it == levels.end() ? nullptr : it->second;
                    // Minutes since the last batch; when last_received_at is null this column is
                    // null and reads as 0, which is why shipping also checks the null itself.
                    const double silent = q.value(5).toDouble();
                    list.append(QJsonObject{
                        {QStringLiteral("branch"), id},
                        {QStringLiteral("branch_name"), q.value(1).toString()},
                        {QStringLiteral("tickets"), r ? r->tickets : 0},
                        {QStringLiteral("within_target_pct"), number(r ? r->withinTargetPct : std::nullopt)},
                        {QStringLiteral("wait_p90_s"),
                         r && r->waitP90 ? QJsonValue(*r->waitP90) : QJsonValue()},
                        {QStringLiteral("last_event"), time(q.value(2))},
                        {QStringLiteral("last_batch"), time(q.value(3))},
                        {QStringLiteral("clock_offset_s"), std::round(q.value(4).toDouble())},
                        {QStringLiteral("shipping"), !q.value(3).isNull() && silent <= kSilentMinutes},
                    });
                }
                // Only hours with a share take part; the stable ascending sort keeps the query's
                // order among equal shares, e.g. 90, 60, 75 become 60, 75, 90, and the first
                // kWorstHours are listed.
                std::vector<const LevelRow*> worst;
                for (const CentralLevelRow& r : hours->rows)
                    if (r.levels.withinTargetPct)
                        worst.push_back(&r.levels);
                std::stable_sort(worst.begin(), worst.end(), [](const LevelRow* a, const LevelRow* b) {
                    return *a->withinTargetPct < *b->withinTargetPct;
                });
                QJsonArray worstHours;
                for (size_t i = 0; i < worst.size() && i < size_t(kWorstHours); ++i)
                    worstHours.append(QJsonObject{
                        {QStringLiteral("hour"), worst[i]->group},
                        {QStringLiteral("tickets"), worst[i]->tickets},
                        {QStringLiteral("within_target_pct"), number(worst[i]->withinTargetPct)}});
                QJsonArray clocks;
                for (const BranchClock& c : branches->clocksOff)
                    clocks.append(
                        QJsonObject{{QStringLiteral("branch"), c.branchId},
                                    {QStringLiteral("clock_offset_s"), std::round(c.offsetSeconds)}});
                // The total covers all branches; status becomes 200 only on this path, after every
                // query succeeded.
                QJsonObject total = levelRowToJson(branches->total.levels);
                *status = 200;
                return QJsonDocument(QJsonObject{{QStringLiteral("from"), o.from.toString(Qt::ISODate)},
                                                 {QStringLiteral("to"), o.to.toString(Qt::ISODate)},
                                                 {QStringLiteral("silent_minutes"), kSilentMinutes},
                                                 {QStringLiteral("branches"), list},
                                                 {QStringLiteral("worst_hours"), worstHours},
                                                 {QStringLiteral("clocks_off"), clocks},
                                                 {QStringLiteral("total"), total}})
                    .toJson(QJsonDocument::Compact);
            }();
        }
        db.close();
    }
    // Runs on every path, so a failed open leaves no named connection behind either.
    QSqlDatabase::removeDatabase(name);
    return body;
}

} // namespace HeadOfficeAnswer
