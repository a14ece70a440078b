#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class Clock;
class ClockTimer;
class mComm;

// Brings a lost line back: when the device of a running hall goes away (a USB adapter pulled, a
// pseudo-terminal closed), or is not there yet when the hall starts (an adapter that appears late at
// boot), its path is tried again every few seconds, and once it opens the hall is started as the Start
// button would. Stop or Start by the operator ends the retries.
class LineRecovery : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRetryInterval{2000};

    // restart does what Start does and says whether the line is open again.
    LineRecovery(Clock& clock, mComm& comm, std::function<bool()> restart, QObject* parent = nullptr);

    // The line was lost while the hall was running: retry until it is back.
    void lineLost();
    // Start could not open the port: retry until it opens.
    void startFailed();
    void cancel();
    bool waiting() const;

signals:
    void recovered(const QString& device);

private:
    void tryAgain();
    void begin();

    mComm& m_comm;
    // The cause of the last failed retry, so a change of cause is logged once, not each retry.
    QString m_lastCause;
    std::function<bool()> m_restart;
    ClockTimer* m_timer;
};
