/*
 * Reads a branch's SQLite journal and passes it on to the central PostgreSQL database. readAfter
 * pulls the events after a given seq, up to a limit, as a compact JSON array. For a non-empty
 * batch it adds the tickets and the counter days those events touched, which readTickets and
 * readCounterDays find. lastJournalSeq and lastSeq report how far each side goes, and send hands
 * the three JSON arrays to the central ingest function and returns the seq it answers.
 * validBranchId checks an id's characters.
 */
#include "central/CentralIngest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <set>

namespace {

// The journal's events columns (its documented schema, version 1).
constexpr const char* kIntColumns[] = {"dispenser", "key",          "printer",    "counter", "slot",
                                       "service_s", "from_counter", "to_counter", "unit"};
// readAfter selects these columns after its five fixed ones and reads them back by position from
// index 5, int columns before text columns. The order of both arrays must therefore match the
// order of the result's columns.
constexpr const char* kTextColumns[] = {"number", "refusal", "text"};

// The tickets that the events after..last made or changed. What the head office reports of a ticket
// changes only at an event: its issue (taken_seq), its first call and its finish (the call's and the
// finish's own time), the end of its day uncalled (the time of the event that ended it). All but a
// finish concern the numbering under way, which began no earlier than that of the last ticket taken
// before the batch; a finish may close a ticket of an earlier one (a number served across midnight), so
// it is found by the visit it ends. A ticket sent that had not changed is harmless: the head office keeps
// what it knows.
bool readTickets(QSqlDatabase& journal, qint64 after, qint64 last, QJsonArray* out, QString* error)
{
    QSqlQuery q(journal);
    q.setForwardOnly(true);
    // Prepares, binds in order and executes on the shared query, setting *error on failure; each
    // call replaces the result q held before.
    auto run = [&](const QString& sql, std::initializer_list<QVariant> values) {
        if (!q.prepare(sql)) {
            *error = q.lastError().text();
            return false;
        }
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec()) {
            *error = q.lastError().text();
            return false;
        }
        return true;
    };
    // A journal without the derived tables (not made by this program's journal) has no tickets to give.
    if (!run(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                            "('tickets', 'visits')"),
             {}) ||
        !q.next())
        return false;
    // With fewer than both derived tables, the batch carries an empty ticket list rather than
    // failing.
    if (q.value(0).toInt() < 2)
        return true;
    // The times of the batch's own events: a ticket whose call, finish or close time equals one of
    // them changed within the batch.
    std::set<qint64> times;
    if (!run(QStringLiteral("SELECT at_ms FROM events WHERE seq > ? AND seq <= ?"), {after, last}))
        return false;
    while (q.next())
        times.insert(q.value(0).toLongLong());
    // The numbering of the last ticket taken at or before 'after'; when there is none, the filter
    // below starts at epoch 0.
    qint64 epoch = 0;
    if (!run(QStringLiteral("SELECT epoch FROM tickets WHERE taken_seq <= ? ORDER BY taken_seq DESC LIMIT 1"),
             {after}))
        return false;
    if (q.next())
        epoch = q.value(0).toLongLong();
    const QString columns =
        QStringLiteral("t.id, t.taken_seq, t.day, t.hour, t.key, t.number, t.taken_ms, t.first_call_ms, "
                       "t.first_counter, t.finish_ms, t.closed_ms");
    // Ids already appended, so a ticket that both queries below find goes out once.
    std::set<qint64> sent;
    auto take = [&](bool filter) {
        while (q.next()) {
            const qint64 id = q.value(0).toLongLong();
            const qint64 takenSeq = q.value(1).toLongLong();
            auto at = [&](int i) { return !q.value(i).isNull() && times.count(q.value(i).toLongLong()); };
            // A ticket is kept if it was taken within the batch, or if its first call, finish or
            // close time matches a batch event. For seqs 101..200, a ticket taken at seq 50 and
            // first called at the at_ms of event 150 is kept.
            if (filter && !(takenSeq > after && takenSeq <= last) && !at(7) && !at(9) && !at(10))
                continue;
            if (!sent.insert(id).second)
                continue;
            auto orNull = [&](int i) {
                // Times and a counter that are not set go out as JSON null, not 0.
                return q.value(i).isNull() ? QJsonValue() : QJsonValue(q.value(i).toLongLong());
            };
            out->append(QJsonObject{{QStringLiteral("issue_seq"), takenSeq},
                                    {QStringLiteral("day"), q.value(2).toString()},
                                    {QStringLiteral("hour"), q.value(3).toInt()},
                                    {QStringLiteral("key"), q.value(4).toInt()},
                                    {QStringLiteral("number"), q.value(5).toString()},
                                    {QStringLiteral("taken_ms"), q.value(6).toLongLong()},
                                    {QStringLiteral("first_call_ms"), orNull(7)},
                                    {QStringLiteral("first_counter"), orNull(8)},
                                    {QStringLiteral("finish_ms"), orNull(9)},
                                    {QStringLiteral("closed_ms"), orNull(10)}});
        }
        if (q.lastError().isValid()) {
            *error = q.lastError().text();
            return false;
        }
        return true;
    };
    // First pass: the tickets of that numbering and any later one, filtered as above.
    if (!run(QStringLiteral("SELECT %1 FROM tickets t WHERE t.epoch >= ?").arg(columns), {epoch}) ||
        !take(true))
        return false;
    // Second pass, unfiltered: for each 'number finished' event in the batch, the visit called
    // most recently before it at that counter, and that visit's ticket, however old its numbering.
    return run(QStringLiteral("SELECT %1 FROM events e JOIN visits v ON v.id = (SELECT w.id FROM visits w"
                              " WHERE w.counter = e.counter AND w.called_seq < e.seq"
                              " ORDER BY w.called_seq DESC LIMIT 1)"
                              " JOIN tickets t ON t.id = v.ticket"
                              " WHERE e.seq > ? AND e.seq <= ? AND e.kind = 'number finished'")
                   .arg(columns),
               {after, last}) &&
           take(false);
}

// The counters' days that the events after..last fall on, as the journal has them now: a counter's
// first call or ask of the day, its last finish or transfer and its time serving. A copy read later
// knows as much or more, so the head office keeps the widest open time and the largest busy time.
bool readCounterDays(QSqlDatabase& journal, qint64 after, qint64 last, QJsonArray* out, QString* error)
{
    QSqlQuery q(journal);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = "
                               "'counter_days'")) ||
        !q.next()) {
        *error = q.lastError().text();
        return false;
    }
    // A journal without counter_days yields an empty list.
    if (q.value(0).toInt() == 0)
        return true;
    // Every counter's row for each day a batch event falls on, not only the counters those events
    // name.
    if (!q.prepare(
            QStringLiteral("SELECT day, counter, first_ms, last_end_ms, busy_ms FROM counter_days"
                           " WHERE day IN (SELECT DISTINCT day FROM events WHERE seq > ? AND seq <= ?)"))) {
        *error = q.lastError().text();
        return false;
    }
    q.addBindValue(after);
    q.addBindValue(last);
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    while (q.next())
        out->append(QJsonObject{{QStringLiteral("day"), q.value(0).toString()},
                                {QStringLiteral("counter"), q.value(1).toInt()},
                                {QStringLiteral("first_ms"), q.value(2).toLongLong()},
                                {QStringLiteral("last_end_ms"),
                                 q.value(3).isNull() ? QJsonValue() : QJsonValue(q.value(3).toLongLong())},
                                {QStringLiteral("busy_ms"), q.value(4).toLongLong()}});
    if (q.lastError().isValid()) {
        *error = q.lastError().text();
        return false;
    }
    return true;
}

} // namespace

namespace CentralIngest {

bool openJournal(QSqlDatabase& db, const QString& connectionName, const QString& path, QString* error)
{
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(path);
    // Read-only: the journal's writer owns the file; a missing file stays missing.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
    // QSQLITE_BUSY_TIMEOUT makes a query wait up to 5000 ms while the writer holds its lock,
    // instead of failing at once.
    if (!db.open()) {
        *error = db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    // The probe on events tells a journal from any other SQLite file, which would open just as
    // well.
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
    // Seq order and the LIMIT make the batch the next 'limit' events. 'after' is exclusive, so a
    // batch ending at 200 is followed by one starting above 200.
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
        // Rows arrive in seq order, so the first row gives firstSeq and the last gives lastSeq:
        // the bounds of the batch.
        if (batch->count == 0)
            batch->firstSeq = seq;
        batch->lastSeq = seq;
        ++batch->count;
        rows.append(o);
    }
    // An error while stepping through the rows is reported rather than sending a short batch.
    if (q.lastError().isValid()) {
        *error = q.lastError().text();
        return false;
    }
    // Even an empty result is serialized, as an empty JSON array.
    batch->json = QJsonDocument(rows).toJson(QJsonDocument::Compact);
    // Tickets and counter days are looked up only when there are events, over the same
    // after..lastSeq range. Otherwise they keep the values of the reset Batch.
    if (batch->count > 0) {
        QJsonArray tickets;
        if (!readTickets(journal, after, batch->lastSeq, &tickets, error))
            return false;
        batch->ticketsJson = QJsonDocument(tickets).toJson(QJsonDocument::Compact);
        QJsonArray counters;
        if (!readCounterDays(journal, after, batch->lastSeq, &counters, error))
            return false;
        batch->countersJson = QJsonDocument(counters).toJson(QJsonDocument::Compact);
    }
    return true;
}

std::optional<qint64> lastJournalSeq(QSqlDatabase& journal, QString* error)
{
    QSqlQuery q(journal);
    // coalesce gives 0 for a journal with no events, so the caller gets a number rather than null.
    if (!q.exec(QStringLiteral("SELECT coalesce(max(seq), 0) FROM events")) || !q.next()) {
        *error = q.lastError().text();
        return std::nullopt;
    }
    return q.value(0).toLongLong();
}

std::optional<qint64> lastSeq(QSqlDatabase& central, const QString& branchId, QString* error)
{
    QSqlQuery q(central);
    // What the central side holds for a branch comes from its central.last_seq function.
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
                           const QDateTime& sentAt, const QByteArray& eventsJson, QString* error,
                           const QByteArray& ticketsJson, const QByteArray& countersJson)
{
    QSqlQuery q(central);
    if (!q.prepare(QStringLiteral(
            "SELECT central.ingest(?, ?, CAST(? AS timestamptz), CAST(? AS jsonb), CAST(? AS jsonb), "
            "CAST(? AS jsonb))"))) {
        *error = q.lastError().text();
        return std::nullopt;
    }
    q.addBindValue(branchId);
    q.addBindValue(branchName);
    // The time goes as UTC ISO 8601 text with milliseconds and is cast to timestamptz on the
    // server, so the session's time zone does not shift it.
    q.addBindValue(sentAt.toUTC().toString(Qt::ISODateWithMs));
    // The JSON arrays travel as text and are cast to jsonb on the server.
    q.addBindValue(QString::fromUtf8(eventsJson));
    q.addBindValue(QString::fromUtf8(ticketsJson));
    q.addBindValue(QString::fromUtf8(countersJson));
    if (!q.exec() || !q.next()) {
        *error = q.lastError().text();
        return std::nullopt;
    }
    // The integer central.ingest returns; CentralDelivery takes it as the branch's new last seq at
    // the head office.
    return q.value(0).toLongLong();
}

bool validBranchId(const QString& id)
{
    // An id is 1 to 64 characters of ASCII letters, digits, '_', '.' or '-'. 'branch-07' passes,
    // while a space or a non-ASCII letter fails it.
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
