#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

class QSqlDatabase;

// The two sides of one batch: a run of the journal's events read from the branch's journal file, and
// its delivery to the head office.
namespace CentralIngest {

struct Batch
{
    QByteArray json; // a JSON array of the events, one object per row with the journal's column names
    // A JSON array of the journal's tickets that these events made or changed, as the journal has them
    // now: the head office takes the journal's matching of calls to tickets rather than redo it.
    QByteArray ticketsJson = "[]";
    // A JSON array of the journal's counter days (a counter's open and busy time on a day) of the days
    // these events fall on, as the journal has them now.
    QByteArray countersJson = "[]";
    qint64 firstSeq = 0;
    qint64 lastSeq = 0;
    int count = 0;
};

// Opens the journal file read-only (it is not created when missing). False with *error.
bool openJournal(QSqlDatabase& db, const QString& connectionName, const QString& path, QString* error);

// Up to limit events of the journal with a seq after `after`, in seq order, and the tickets they touched.
bool readAfter(QSqlDatabase& journal, qint64 after, int limit, Batch* batch, QString* error);

// The last seq of the journal (0 when empty), or nothing with *error.
std::optional<qint64> lastJournalSeq(QSqlDatabase& journal, QString* error);

// The last seq the head office has of this branch (0: none).
std::optional<qint64> lastSeq(QSqlDatabase& central, const QString& branchId, QString* error);

// Delivers a batch, stamped with the branch's clock at sending; the head office keeps what it did not
// have and answers with the branch's last seq now.
std::optional<qint64> send(QSqlDatabase& central, const QString& branchId, const QString& branchName,
                           const QDateTime& sentAt, const QByteArray& eventsJson, QString* error,
                           const QByteArray& ticketsJson = "[]", const QByteArray& countersJson = "[]");

// A branch id is what the head office keys the branch by: 1 to 64 letters, digits, '_', '.', '-'.
bool validBranchId(const QString& id);

} // namespace CentralIngest
