/*
 * Retries a lost or unopened port on a clock-driven timer until it opens and the restart callback
 * succeeds, then announces the device as recovered. Whether the timer is enabled is the whole
 * waiting state; cancel only turns it off.
 */
#include "link/LineRecovery.h"

#include "link/mComm.h"
#include "platform/Clock.h"
#include "platform/Logging.h"

LineRecovery::LineRecovery(Clock& clock, mComm& comm, std::function<bool()> restart, QObject* parent)
    : QObject(parent), m_comm(comm), m_restart(std::move(restart)), m_timer(new ClockTimer(clock, this))
{
    m_timer->setInterval(kRetryInterval);
    connect(m_timer, &ClockTimer::timeout, this, &LineRecovery::tryAgain);
}

void LineRecovery::lineLost()
{
    // A wait already under way is left as it is, here and in startFailed, so a second loss neither
    // restarts the wait nor logs again.
    if (m_timer->isEnabled())
        return;
    qCWarning(lcLink) << "waiting for" << m_comm.currentDevice() << "to come back; trying every"
                      << kRetryInterval.count() / 1000 << "s";
    begin();
}

void LineRecovery::startFailed()
{
    if (m_timer->isEnabled())
        return;
    qCWarning(lcLink) << "waiting for" << m_comm.currentDevice() << "to open; trying every"
                      << kRetryInterval.count() / 1000 << "s";
    begin();
}

void LineRecovery::begin()
{
    // With the cause recorded now, a first retry that fails the same way writes no further line.
    m_lastCause = m_comm.lastOpenError();
    m_timer->setEnabled(true);
}

void LineRecovery::cancel()
{
    m_timer->setEnabled(false);
}

bool LineRecovery::waiting() const
{
    return m_timer->isEnabled();
}

void LineRecovery::tryAgain()
{
    // A quiet open first: the device is usually still gone, and that is not worth a log line each time.
    if (!m_comm.reopen(true)) {
        // Missing, then held by another program, say: what changed is worth one line.
        const QString cause = m_comm.lastOpenError();
        if (cause != m_lastCause) {
            m_lastCause = cause;
            qCWarning(lcLink).noquote()
                << cause << "Still trying every" << kRetryInterval.count() / 1000 << "s.";
        }
        return;
    }
    // Off while the restart runs; a failed restart turns it back on, so the next tick tries again.
    m_timer->setEnabled(false);
    if (!m_restart()) {
        m_timer->setEnabled(true);
        return;
    }
    qCInfo(lcLink) << m_comm.currentDevice() << "is back; polling resumes";
    emit recovered(m_comm.currentDevice());
}
