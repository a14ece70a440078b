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
// Every event about a ticket carries the ticket's id (HallEvent::ticket), which no other ticket of the
// data directory ever has: a call, a finish, a transfer or a print is matched to its ticket by that id.
// The epoch moves on at a Reset, a new day and a restored day, closing the tickets never called.
// Events without an id, and calls of tickets this journal never saw issued while tickets of an older
// journal (which kept no ids) still wait, are matched as before ids: by number within the epoch, first a
// ticket transferred and not yet called again, then the oldest waiting ticket of the key the call came
// from, then the oldest waiting ticket of that number of any key. A call that matches nothing (a test
// call, a ticket from before the journal) is a visit without a ticket.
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
        quint64 hallTicket = 0; // the id the call named, 0: none
        // Whether a finish or transfer at the counter is about this visit.
        bool isOf(const HallEvent& e) const
        {
            return hallTicket != 0 && e.ticket != 0 ? hallTicket == e.ticket : number == e.number;
        }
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
        // The epoch's tickets not finished, by the hall's id.
        std::map<quint64, qint64> tickets;
        // Tickets without an id: the number's guess.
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
