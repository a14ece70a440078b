#include "journal/JournalFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>
#include <QVariant>

#include <iterator>
#include <vector>

namespace JournalFile {
namespace {
// SQLite's primary result codes that the errors carry (QSQLITE gives them as nativeErrorCode).
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

const char* const kSchema[] = {
    // The hall's events as they came, never changed; the head office reads them by seq.
    "CREATE TABLE IF NOT EXISTS events ("
    " seq INTEGER PRIMARY KEY, at_ms INTEGER NOT NULL, utc_offset_s INTEGER NOT NULL, day TEXT NOT NULL,"
    " kind TEXT NOT NULL, dispenser INTEGER, key INTEGER, printer INTEGER, counter INTEGER, slot INTEGER,"
    " service_s INTEGER, from_counter INTEGER, to_counter INTEGER, unit INTEGER, number TEXT,"
    " refusal TEXT, text TEXT, hall_ticket INTEGER)",
    "CREATE INDEX IF NOT EXISTS events_day ON events(day)",
    "CREATE TABLE IF NOT EXISTS meta (name TEXT PRIMARY KEY, value TEXT)",
    // One row per ticket taken, kept up to date from the events in the same transaction.
    "CREATE TABLE IF NOT EXISTS tickets ("
    " id INTEGER PRIMARY KEY, epoch INTEGER NOT NULL, day TEXT NOT NULL, hour INTEGER NOT NULL,"
    " key INTEGER NOT NULL, dispenser INTEGER NOT NULL, number TEXT NOT NULL,"
    " taken_seq INTEGER NOT NULL UNIQUE, taken_ms INTEGER NOT NULL, printed INTEGER,"
    " first_call_ms INTEGER, first_counter INTEGER, calls INTEGER NOT NULL DEFAULT 0,"
    " finish_ms INTEGER, finish_counter INTEGER, service_s INTEGER, transfers INTEGER NOT NULL DEFAULT 0,"
    " state INTEGER NOT NULL DEFAULT 0, closed_ms INTEGER, hall_ticket INTEGER)",
    // Every report is a day range over these columns: the index alone answers it, no table lookups.
    "CREATE INDEX IF NOT EXISTS tickets_levels ON tickets(day, key, hour, first_counter, taken_ms,"
    " first_call_ms, finish_ms, closed_ms)",
    "CREATE INDEX IF NOT EXISTS tickets_open ON tickets(epoch, state)",
    // One row per call of a number at a counter, until it was finished, transferred or the next called.
    "CREATE TABLE IF NOT EXISTS visits ("
    " id INTEGER PRIMARY KEY, ticket INTEGER, epoch INTEGER NOT NULL, counter INTEGER NOT NULL,"
    " number TEXT NOT NULL, day TEXT NOT NULL, hour INTEGER NOT NULL, called_seq INTEGER NOT NULL UNIQUE,"
    " called_ms INTEGER NOT NULL, ended_ms INTEGER, ended_how INTEGER)",
    "CREATE INDEX IF NOT EXISTS visits_day ON visits(day, hour)",
    "CREATE INDEX IF NOT EXISTS visits_open ON visits(epoch) WHERE ended_ms IS NULL",
    // Per counter and day: when it opened (first ask or call), its last finish, the time spent serving.
    "CREATE TABLE IF NOT EXISTS counter_days ("
    " day TEXT NOT NULL, counter INTEGER NOT NULL, first_ms INTEGER NOT NULL, last_end_ms INTEGER,"
    " busy_ms INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (day, counter)) WITHOUT ROWID",
    // Per day and hour: tickets taken and calls made. A year's arrivals and calls per hour are a few
    // thousand of these rows rather than every visit of the year counted again.
    "CREATE TABLE IF NOT EXISTS hours ("
    " day TEXT NOT NULL, hour INTEGER NOT NULL, arrivals INTEGER NOT NULL DEFAULT 0,"
    " calls INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (day, hour)) WITHOUT ROWID",
};

// From version 1: the hours table, filled from the tickets and visits already there.
const char* const kFromVersion1[] = {
    "INSERT INTO hours (day, hour, arrivals) SELECT day, hour, count(*) FROM tickets WHERE true"
    " GROUP BY day, hour ON CONFLICT (day, hour) DO UPDATE SET arrivals = excluded.arrivals",
    "INSERT INTO hours (day, hour, calls) SELECT day, hour, count(*) FROM visits WHERE true"
    " GROUP BY day, hour ON CONFLICT (day, hour) DO UPDATE SET calls = excluded.calls",
};

// From version 2: the hall's ticket id on the events and the tickets. Files of version 1 and 2 get the
// columns; a file that has them already (a later file marked older by hand) keeps them.
struct AddedColumn
{
    const char* table;
    const char* column;
};
constexpr AddedColumn kFromVersion2[] = {{"events", "hall_ticket"}, {"tickets", "hall_ticket"}};

bool exec(QSqlDatabase& db, const QString& sql, QString* why, QSqlError* error = nullptr)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    if (why)
        *why = q.lastError().text();
    if (error)
        *error = q.lastError();
    return false;
}

bool open(QSqlDatabase& db, const QString& path, bool readOnly, QString* why)
{
    db.setDatabaseName(path);
    db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000")
                                  : QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    if (db.open())
        return true;
    if (why)
        *why = db.lastError().text();
    return false;
}

Opened failedOrDamaged(const QSqlError& error)
{
    return classify(error) == Failure::Damaged ? Opened::Damaged : Opened::Failed;
}

// The schema version the file says, 0 when it has none yet.
std::optional<int> schemaVersion(QSqlDatabase& db, QString* why, QSqlError* error)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name='meta'"))) {
        *why = q.lastError().text();
        *error = q.lastError();
        return std::nullopt;
    }
    if (!q.next() || q.value(0).toInt() == 0)
        return 0;
    if (!q.exec(QStringLiteral("SELECT value FROM meta WHERE name='schema_version'"))) {
        *why = q.lastError().text();
        *error = q.lastError();
        return std::nullopt;
    }
    return q.next() ? q.value(0).toInt() : 0;
}
} // namespace

Failure classify(const QSqlError& error)
{
    if (!error.isValid())
        return Failure::None;
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    if (ok && (code == kSqliteCorrupt || code == kSqliteNotADatabase))
        return Failure::Damaged;
    const QString text = error.databaseText();
    if (text.contains(QLatin1String("malformed")) || text.contains(QLatin1String("not a database")))
        return Failure::Damaged;
    return Failure::Other;
}

Opened openForWriting(QSqlDatabase& db, const QString& path, bool check, QString* why)
{
    if (!open(db, path, false, why))
        return Opened::Failed;
    QSqlError error;
    if (check) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA integrity_check"))) {
            *why = q.lastError().text();
            return failedOrDamaged(q.lastError());
        }
        QStringList problems;
        while (q.next())
            problems << q.value(0).toString();
        if (problems != QStringList{QStringLiteral("ok")}) {
            *why = QStringLiteral("integrity check: ") + problems.mid(0, 3).join(QStringLiteral("; "));
            return Opened::Damaged;
        }
    }
    const auto version = schemaVersion(db, why, &error);
    if (!version)
        return failedOrDamaged(error);
    if (*version > kSchemaVersion) {
        *why = QStringLiteral("schema version %1 is newer than this program's %2")
                   .arg(*version)
                   .arg(kSchemaVersion);
        return Opened::Newer;
    }
    // FULL: a commit is on the disk when it returns, so a power cut loses no committed second either.
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL",
                               "PRAGMA wal_autocheckpoint=256", "PRAGMA journal_size_limit=1048576"}) {
        if (!exec(db, QLatin1String(pragma), why, &error))
            return failedOrDamaged(error);
    }
    if (*version == kSchemaVersion)
        return Opened::Ok;
    if (!db.transaction()) {
        *why = db.lastError().text();
        return failedOrDamaged(db.lastError());
    }
    // A new file gets the schema; an older one is brought up to this version in the same transaction, so
    // it is either wholly the old version or wholly this one.
    std::vector<const char*> steps(std::begin(kSchema), std::end(kSchema));
    if (*version == 1)
        steps.insert(steps.end(), std::begin(kFromVersion1), std::end(kFromVersion1));
    for (const char* sql : steps) {
        if (!exec(db, QLatin1String(sql), why, &error)) {
            db.rollback();
            return failedOrDamaged(error);
        }
    }
    for (const AddedColumn& added : kFromVersion2) {
        if (*version == 0)
            break;
        QSqlQuery has(db);
        has.prepare(QStringLiteral("SELECT count(*) FROM pragma_table_info(?) WHERE name = ?"));
        has.addBindValue(QLatin1String(added.table));
        has.addBindValue(QLatin1String(added.column));
        if (!has.exec() || !has.next()) {
            *why = has.lastError().text();
            error = has.lastError();
            db.rollback();
            return failedOrDamaged(error);
        }
        if (has.value(0).toInt() == 0 &&
            !exec(db,
                  QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 INTEGER")
                      .arg(QLatin1String(added.table), QLatin1String(added.column)),
                  why, &error)) {
            db.rollback();
            return failedOrDamaged(error);
        }
    }
    QSqlQuery meta(db);
    meta.prepare(QStringLiteral("INSERT OR REPLACE INTO meta(name, value) VALUES (?, ?)"));
    std::vector<std::pair<QString, QString>> rows{
        {QStringLiteral("schema_version"), QString::number(kSchemaVersion)}};
    if (*version == 0)
        rows.push_back({QStringLiteral("created"), QDateTime::currentDateTime().toString(Qt::ISODate)});
    for (const auto& [name, value] : rows) {
        meta.addBindValue(name);
        meta.addBindValue(value);
        if (!meta.exec()) {
            *why = meta.lastError().text();
            error = meta.lastError();
            db.rollback();
            return failedOrDamaged(error);
        }
    }
    if (!db.commit()) {
        *why = db.lastError().text();
        error = db.lastError();
        db.rollback();
        return failedOrDamaged(error);
    }
    return Opened::Ok;
}

Opened openForReading(QSqlDatabase& db, const QString& path, QString* why, int* schema)
{
    if (!QFileInfo(path).isFile()) {
        *why = QStringLiteral("no journal at %1").arg(path);
        return Opened::Failed;
    }
    if (!open(db, path, true, why))
        return Opened::Failed;
    QSqlError error;
    const auto version = schemaVersion(db, why, &error);
    if (!version)
        return failedOrDamaged(error);
    if (*version > kSchemaVersion) {
        *why = QStringLiteral("schema version %1 is newer than this program's %2")
                   .arg(*version)
                   .arg(kSchemaVersion);
        return Opened::Newer;
    }
    if (*version == 0) {
        *why = QStringLiteral("%1 holds no journal").arg(path);
        return Opened::Damaged;
    }
    if (schema)
        *schema = *version;
    // Not memory-mapped: a reader opens its connection for one report, and mapping a year's pages afresh
    // each time costs a page fault per page, several times what SQLite's copying them into its small
    // cache does.
    return Opened::Ok;
}

QString setAside(const QString& path, const QDateTime& now, QString* why)
{
    const QString base = path + QStringLiteral(".damaged-") + now.toString(QStringLiteral("yyMMdd-hhmmss"));
    QString target = base;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    if (QFileInfo::exists(path) && !QFile::rename(path, target)) {
        *why = QStringLiteral("cannot rename %1 to %2").arg(path, target);
        return {};
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString side = path + QLatin1String(suffix);
        if (QFileInfo::exists(side) && !QFile::rename(side, target + QLatin1String(suffix)))
            QFile::remove(side);
    }
    return target;
}

QString connectionName(const char* purpose, const void* owner)
{
    return QStringLiteral("qc-journal-%1-%2-%3")
        .arg(QLatin1String(purpose))
        .arg(quintptr(owner), 0, 16)
        .arg(quintptr(QThread::currentThreadId()), 0, 16);
}
} // namespace JournalFile
