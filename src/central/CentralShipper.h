#pragma once

#include "central/CentralDelivery.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>

class QTimer;

// Ships the branch's journal to the head office from a thread of its own, so a slow or absent network
// never touches the hall: it reads the journal file, never the hall's events. After a failure it tries
// again, waiting longer each time up to maxRetryWait; what was not confirmed is sent again.
class CentralShipper : public QObject
{
    Q_OBJECT
public:
    struct Timing
    {
        std::chrono::milliseconds idle{1000};       // between looks at the journal when up to date
        std::chrono::milliseconds firstRetry{1000}; // after the first failure, doubling
        std::chrono::milliseconds maxRetryWait{30000};
    };

    CentralShipper(CentralDelivery::Settings settings, Timing timing, QObject* parent = nullptr);
    explicit CentralShipper(CentralDelivery::Settings settings, QObject* parent = nullptr)
        : CentralShipper(std::move(settings), Timing{}, parent)
    {
    }
    ~CentralShipper() override;

    void start();
    // Stops and waits for the thread; a batch on its way is finished or cut (and sent again next time).
    void stop();

    // The last seq the head office confirmed; -1 before the first answer.
    qint64 deliveredSeq() const { return m_delivered.load(); }

signals:
    // From the shipper's thread; connected receivers get them queued.
    void delivered(qint64 lastSeq);
    void failing(const QString& why);
    void reachable();

private:
    class Worker;
    QThread m_thread;
    Worker* m_worker = nullptr;
    std::atomic<qint64> m_delivered{-1};
};
