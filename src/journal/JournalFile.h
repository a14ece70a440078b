#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// The journal file itself: its schema, how a connection to it is opened, and what its errors mean. Shared
// by the writer, the readers and the tools, so every one of them sees the same file the same way.
namespace JournalFile {
constexpr const char* kFileName = "journal.sqlite";
constexpr int kSchemaVersion = 3;

enum class Opened
{
    Ok,
    Damaged, // not a database, or the integrity check failed: set it aside
    Newer,   // written by a later version: leave it alone
    Failed,  // cannot be opened or written now (no room, no permission): try again later
};

enum class Failure
{
    None,
    Damaged, // SQLITE_CORRUPT or SQLITE_NOTADB
    Other,   // no room, read-only, an I/O error: the file is whole, writing may work later
};

// Opens (creating when missing) for writing: WAL, synchronous=FULL, the schema made or checked. With
// check, PRAGMA integrity_check runs first.
Opened openForWriting(QSqlDatabase& db, const QString& path, bool check, QString* why);
// Opens an existing journal read-only and checks its schema version. An older version is read as it is
// (only a writer upgrades a file); *schema, when given, says which it is.
Opened openForReading(QSqlDatabase& db, const QString& path, QString* why, int* schema = nullptr);

Failure classify(const QSqlError& error);

// Moves the file with its -wal and -shm to "<path>.damaged-yymmdd-hhmmss"; the new name, empty on failure.
QString setAside(const QString& path, const QDateTime& now, QString* why);

// A connection name of its own for this thread and purpose.
QString connectionName(const char* purpose, const void* owner);
} // namespace JournalFile
