#pragma once

#include "core/HallEvent.h"
#include "journal/JournalFile.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <map>
#include <memory>
#include <vector>

// Writes events into an open journal, one transaction per batch: each event's row, and in the same
// transaction the per-ticket facts the service levels read (tickets, visits, counter_days, hours). Not a
// thread of its own: Journal runs it on its writer thread, the benchmarks and tools call it directly.
//
// A ticket is a number within an epoch: the epoch moves on at a Reset, a new day and a restored day,
// since numbers start again there. A call is matched to the ticket it calls by the number, within the
// epoch: first a ticket transferred and not yet called again, then the oldest waiting ticket of the
// key the call came from, then the oldest waiting ticket of that number of any key. A call that matches
// nothing (a test call, a ticket from before the journal) is a visit without a ticket.
class JournalWriter
{
public:
    // db must be open (JournalFile::openForWriting); reads the state of the epoch under way from it.
    explicit JournalWriter(QSqlDatabase db);
    ~JournalWriter();
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    bool ready() const { return m_ready; }
    // Writes the events in one transaction; on failure nothing of them is kept (and the state is as before).
    // *skipped counts events whose seq was in the journal already (a sequence file that went back).
    bool write(const std::vector<HallEvent>& events, QString* why, JournalFile::Failure* failure,
               qint64* skipped = nullptr);
    // Deletes the days before `before` from every table, in one transaction.
    bool prune(const QDate& before, QString* why, JournalFile::Failure* failure);
    // The highest seq in the journal, 0 when empty.
    quint64 lastSeq();

    QString lastError() const { return m_error; }

private:
    struct Serving
    {
        qint64 ticket = 0; // 0: a call that matched no ticket
        qint64 visit = 0;
        qint64 calledMs = 0;
        QByteArray number;
    };
    struct Waiting
    {
        qint64 id = 0;
        int key = 0;
    };
    struct State
    {
        qint64 epoch = 1;
        QString epochDay;
        std::map<QByteArray, std::vector<Waiting>> waiting;
        std::map<QByteArray, qint64> transferred;
        std::map<QByteArray, qint64> unprinted;
        std::map<int, Serving> serving;
    };

    bool loadState();
    bool derive(const HallEvent& e, qint64 atMs, const QString& day, int hour);
    bool nextEpoch(qint64 atMs, const QString& day);
    bool endVisit(int counter, qint64 atMs, const QString& day, int how);
    bool touchCounter(int counter, const QString& day, qint64 atMs, std::optional<qint64> endMs,
                      qint64 busyMs);
    bool countHour(const QString& day, int hour, int arrivals, int calls);
    bool run(QSqlQuery& q);

    QSqlDatabase m_db;
    State m_state;
    bool m_ready = false;
    QString m_error;
    QSqlError m_sqlError;
    struct Queries;
    std::unique_ptr<Queries> m_q;
};
