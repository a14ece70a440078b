#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class Clock;
class ClockTimer;
class mComm;

// Brings a lost line back: when the device of a running hall goes away (a USB adapter pulled, a
// pseudo-terminal closed), its path is tried again every few seconds, and once it opens the hall is
// started again as the Start button would. Stop or Start by the operator ends the retries.
class LineRecovery : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRetryInterval{2000};

    // restart does what Start does and says whether the line is open again.
    LineRecovery(Clock& clock, mComm& comm, std::function<bool()> restart, QObject* parent = nullptr);

    // The line was lost while the hall was running: retry until it is back.
    void lineLost();
    void cancel();
    bool waiting() const;

signals:
    void recovered(const QString& device);

private:
    void tryAgain();

    mComm& m_comm;
    std::function<bool()> m_restart;
    ClockTimer* m_timer;
};
