#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <functional>

// One branch's delivery of its journal to the head office, one batch at a time, on the calling thread:
// what the shipper's thread runs. The journal file is the outbox: what the head office has is asked of
// it (the branch's last seq there), and the events after that are read from the journal and sent, in
// seq order. A batch that fails is sent again whole; the head office keeps only what it lacks.
class CentralDelivery
{
public:
    struct Settings
    {
        QString conninfo; // as CentralConnection::conninfo gives it
        QString branchId;
        QString branchName;
        QString journalPath;
        int batchSize = 1000;
        // The branch's clock, stamped on each batch; empty: the system clock.
        std::function<QDateTime()> now;
    };

    enum class Step
    {
        Sent,     // a batch went; there may be more
        UpToDate, // the head office has every event of the journal
        Failed,   // see error(); the connections are closed, the next step opens them again
    };

    explicit CentralDelivery(Settings settings);
    ~CentralDelivery();
    CentralDelivery(const CentralDelivery&) = delete;
    CentralDelivery& operator=(const CentralDelivery&) = delete;

    Step step();
    // Steps until up to date; false at the first failure.
    bool drain();

    QString error() const { return m_error; }
    // The last seq the head office has confirmed (-1: not known yet).
    qint64 deliveredSeq() const { return m_serverSeq; }
    // The last step's batch: how many events it carried.
    int lastBatchCount() const { return m_lastCount; }
    void disconnect();

private:
    bool ensureCentral();
    bool ensureJournal();
    Step fail(const QString& why);

    Settings m_s;
    QString m_centralName;
    QString m_journalName;
    QSqlDatabase m_central;
    QSqlDatabase m_journal;
    qint64 m_serverSeq = -1;
    int m_lastCount = 0;
    bool m_warnedAhead = false;
    QString m_error;
};
