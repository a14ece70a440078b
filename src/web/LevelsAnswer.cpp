/*
 * Turns the service-levels query into a LevelQuery, runs it over the journal and returns the
 * compact JSON answer, setting status to 200, 400 or 503. Every error body is {"error": text}.
 */
#include "web/LevelsAnswer.h"

#include "journal/ServiceLevels.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace LevelsAnswer {

QByteArray answer(const QString& journalPath, const QUrlQuery& query, int* status)
{
    auto error = [status](int code, const QString& text) {
        *status = code;
        return QJsonDocument(QJsonObject{{QStringLiteral("error"), text}}).toJson(QJsonDocument::Compact);
    };
    LevelQuery q;
    q.from = QDate::fromString(query.queryItemValue(QStringLiteral("from")), Qt::ISODate);
    q.to = QDate::fromString(query.queryItemValue(QStringLiteral("to")), Qt::ISODate);
    if (!q.from.isValid() || !q.to.isValid() || q.to < q.from)
        return error(400, QStringLiteral("from and to want dates as YYYY-MM-DD, from not after to"));
    // daysTo counts the days between the two dates, so from and to 365 days apart (366 days
    // counted inclusively) pass, and 366 apart is refused.
    if (q.from.daysTo(q.to) >= kMaxDays)
        return error(400, QStringLiteral("at most %1 days at a time").arg(kMaxDays));
    const QString by = query.queryItemValue(QStringLiteral("by"));
    // Without "by" the query keeps LevelQuery's own grouping.
    if (!by.isEmpty()) {
        const std::optional<LevelGrouping> grouping = groupingFromName(by);
        if (!grouping)
            return error(400, QStringLiteral("by wants key, counter, hour or day"));
        q.by = *grouping;
    }
    QString why;
    const std::optional<ServiceLevels> levels = ServiceLevelReader(journalPath).compute(q, &why);
    if (!levels)
        return error(503, QStringLiteral("the service levels are not available: %1").arg(why));
    *status = 200;
    return QJsonDocument(serviceLevelsToJson(*levels)).toJson(QJsonDocument::Compact);
}

} // namespace LevelsAnswer
