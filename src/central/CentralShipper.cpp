/*
 * Runs CentralDelivery on a dedicated QThread and turns its outcomes into the shipper's signals.
 * start() launches the thread and queues Worker::begin, which builds the delivery and a
 * single-shot timer there. Each timeout calls pump, which takes one delivery step and re-arms the
 * timer. stop() runs Worker::end on that thread and waits for the thread to finish, while the
 * confirmed seq reaches other threads through the atomic m_delivered.
 */
#include "central/CentralShipper.h"

#include "central/CentralLog.h"

#include <QTimer>

#include <algorithm>

class CentralShipper::Worker : public QObject
{
public:
    Worker(CentralShipper& owner, CentralDelivery::Settings settings, Timing timing)
        : m_owner(owner), m_settings(std::move(settings)), m_timing(timing)
    {
    }

    // On the shipper's thread.
    void begin()
    {
        // Built here rather than in the constructor, so the delivery and the timer (a child of the
        // worker) live on the shipper's thread; starting at zero runs the first pump as soon as
        // that thread's event loop turns.
        m_delivery = std::make_unique<CentralDelivery>(m_settings);
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        QObject::connect(m_timer, &QTimer::timeout, this, [this] { pump(); });
        m_timer->start(0);
    }

    void end()
    {
        if (m_timer)
            m_timer->stop();
        m_delivery.reset();
    }

private:
    void pump()
    {
        const CentralDelivery::Step step = m_delivery->step();
        if (step == CentralDelivery::Step::Failed) {
            const QString why = m_delivery->error();
            // Said when it starts failing and when the reason changes, not at every try.
            if (why != m_lastError)
                qCWarning(lcCentral).noquote() << "head office: " + why + "; trying again";
            m_lastError = why;
            emit m_owner.failing(why);
            // A zero wait means this is the first failure in a row; with the default timing the
            // waits run 1000, 2000, 4000, 8000, 16000, then 30000 ms, since 32000 is capped.
            m_retry =
                m_retry.count() == 0 ? m_timing.firstRetry : std::min(m_retry * 2, m_timing.maxRetryWait);
            m_timer->start(m_retry);
            return;
        }
        if (!m_lastError.isEmpty()) {
            qCInfo(lcCentral) << "head office reachable again; shipping from event"
                              << m_delivery->deliveredSeq() + 1;
            m_lastError.clear();
            emit m_owner.reachable();
        }
        m_retry = std::chrono::milliseconds(0);
        const qint64 seq = m_delivery->deliveredSeq();
        // m_delivered is atomic so deliveredSeq() can be read from any thread; delivered is
        // emitted only when the confirmed seq has moved.
        if (seq != m_owner.m_delivered.load()) {
            m_owner.m_delivered.store(seq);
            emit m_owner.delivered(seq);
        }
        // Sent means a batch went out, so the next step follows at once; otherwise it waits the
        // idle time before looking at the journal again.
        m_timer->start(step == CentralDelivery::Step::Sent ? std::chrono::milliseconds(0) : m_timing.idle);
    }

    CentralShipper& m_owner;
    CentralDelivery::Settings m_settings;
    Timing m_timing;
    std::unique_ptr<CentralDelivery> m_delivery;
    QTimer* m_timer = nullptr;
    std::chrono::milliseconds m_retry{0};
    QString m_lastError;
};

CentralShipper::CentralShipper(CentralDelivery::Settings settings, Timing timing, QObject* parent)
    : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("central shipper"));
    m_worker = new Worker(*this, std::move(settings), timing);
    m_worker->moveToThread(&m_thread);
}

CentralShipper::~CentralShipper()
{
    stop();
    // Its thread has ended (or never ran), so nothing of it runs any more.
    delete m_worker;
}

void CentralShipper::start()
{
    if (m_thread.isRunning())
        return;
    m_thread.start();
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { w->begin(); }, Qt::QueuedConnection);
}

void CentralShipper::stop()
{
    if (!m_thread.isRunning())
        return;
    // A blocking queued call runs end() on the shipper's thread and waits for it, so stop() must
    // not be called from that thread.
    QMetaObject::invokeMethod(
        m_worker, [w = m_worker] { w->end(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}
