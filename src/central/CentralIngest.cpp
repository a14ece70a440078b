#include "central/CentralIngest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace {

// The journal's events columns (its documented schema, version 1).
constexpr const char* kIntColumns[] = {"dispenser", "key",          "printer",    "counter", "slot",
                                       "service_s", "from_counter", "to_counter", "unit"};
constexpr const char* kTextColumns[] = {"number", "refusal", "text"};

} // namespace

namespace CentralIngest {

bool openJournal(QSqlDatabase& db, const QString& connectionName, const QString& path, QString* error)
{
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(path);
    // Read-only: the journal's writer owns the file; a missing file stays missing.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        *error = db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT 1 FROM events LIMIT 1"))) {
        *error = QStringLiteral("%1 has no events table: %2").arg(path, q.lastError().text());
        db.close();
        return false;
    }
    return true;
}

bool readAfter(QSqlDatabase& journal, qint64 after, int limit, Batch* batch, QString* error)
{
    QString columns = QStringLiteral("seq, at_ms, utc_offset_s, day, kind");
    for (const char* c : kIntColumns)
        columns += QStringLiteral(", ") + QLatin1String(c);
    for (const char* c : kTextColumns)
        columns += QStringLiteral(", ") + QLatin1String(c);
    QSqlQuery q(journal);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT %1 FROM events WHERE seq > ? ORDER BY seq LIMIT ?").arg(columns))) {
        *error = q.lastError().text();
        return false;
    }
    q.addBindValue(after);
    q.addBindValue(limit);
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    QJsonArray rows;
    *batch = Batch{};
    while (q.next()) {
        QJsonObject o;
        const qint64 seq = q.value(0).toLongLong();
        o.insert(QStringLiteral("seq"), seq);
        o.insert(QStringLiteral("at_ms"), q.value(1).toLongLong());
        o.insert(QStringLiteral("utc_offset_s"), q.value(2).toInt());
        o.insert(QStringLiteral("day"), q.value(3).toString());
        o.insert(QStringLiteral("kind"), q.value(4).toString());
        int i = 5;
        for (const char* c : kIntColumns) {
            const QVariant v = q.value(i++);
            o.insert(QLatin1String(c), v.isNull() ? QJsonValue() : QJsonValue(v.toLongLong()));
        }
        for (const char* c : kTextColumns) {
            const QVariant v = q.value(i++);
            o.insert(QLatin1String(c), v.isNull() ? QJsonValue() : QJsonValue(v.toString()));
        }
        if (batch->count == 0)
            batch->firstSeq = seq;
        batch->lastSeq = seq;
        ++batch->count;
        rows.append(o);
    }
    if (q.lastError().isValid()) {
        *error = q.lastError().text();
        return false;
    }
    batch->json = QJsonDocument(rows).toJson(QJsonDocument::Compact);
    return true;
}

std::optional<qint64> lastJournalSeq(QSqlDatabase& journal, QString* error)
{
    QSqlQuery q(journal);
    if (!q.exec(QStringLiteral("SELECT coalesce(max(seq), 0) FROM events")) || !q.next()) {
        *error = q.lastError().text();
        return std::nullopt;
    }
    return q.value(0).toLongLong();
}

std::optional<qint64> lastSeq(QSqlDatabase& central, const QString& branchId, QString* error)
{
    QSqlQuery q(central);
    if (!q.prepare(QStringLiteral("SELECT central.last_seq(?)"))) {
        *error = q.lastError().text();
        return std::nullopt;
    }
    q.addBindValue(branchId);
    if (!q.exec() || !q.next()) {
        *error = q.lastError().text();
        return std::nullopt;
    }
    return q.value(0).toLongLong();
}

std::optional<qint64> send(QSqlDatabase& central, const QString& branchId, const QString& branchName,
                           const QDateTime& sentAt, const QByteArray& eventsJson, QString* error)
{
    QSqlQuery q(central);
    if (!q.prepare(QStringLiteral("SELECT central.ingest(?, ?, CAST(? AS timestamptz), CAST(? AS jsonb))"))) {
        *error = q.lastError().text();
        return std::nullopt;
    }
    q.addBindValue(branchId);
    q.addBindValue(branchName);
    q.addBindValue(sentAt.toUTC().toString(Qt::ISODateWithMs));
    q.addBindValue(QString::fromUtf8(eventsJson));
    if (!q.exec() || !q.next()) {
        *error = q.lastError().text();
        return std::nullopt;
    }
    return q.value(0).toLongLong();
}

bool validBranchId(const QString& id)
{
    if (id.isEmpty() || id.size() > 64)
        return false;
    for (const QChar c : id) {
        const ushort u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                        u == '_' || u == '.' || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace CentralIngest
