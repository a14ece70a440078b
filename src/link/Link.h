#pragma once

#include "link/LinkSink.h"
#include "platform/Clock.h"

#include <QByteArray>
#include <QObject>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

struct LinkState;
class Receiver;
class mComm;

using namespace std::chrono_literals;

// The half-duplex line as a queue of jobs: send a frame and wait for any valid frame as its
// acknowledgement (or the limit), or pause. Frames a handler asks for go to the front, so they go out
// before the poller's next job, as if the handler had answered inside the wait that received its frame.
// Nothing here blocks: every wait is a timer on the Clock.
class Link : public QObject, public LinkSink
{
    Q_OBJECT
public:
    static constexpr auto kAckTimeout = 250ms;
    // The host does not start a frame while the controller is talking.
    static constexpr auto kHoldWhileTalking = 200ms;

    struct Job
    {
        enum class Kind
        {
            Command,
            DirectText,
            Board,
            Pause
        } kind = Kind::Pause;
        QByteArray frame;
        std::chrono::milliseconds pause{0};
        std::function<void(bool ack)> done;
        // Runs when the job starts, before its frame goes out.
        std::function<void()> before;

        static Job send(Kind kind, QByteArray frame)
        {
            Job job;
            job.kind = kind;
            job.frame = std::move(frame);
            return job;
        }
        static Job wait(std::chrono::milliseconds pause)
        {
            Job job;
            job.pause = pause;
            return job;
        }
    };
    enum class State
    {
        Idle,
        Holding,
        AwaitingAck,
        Pausing
    };

    Link(LinkState& state, Receiver& receiver, mComm& comm, Clock& clock, QObject* parent = nullptr);
    ~Link() override;

    void SendCommand(quint8 address, const QByteArray& code, const QByteArray& text) override;
    void SendDirectText(quint8 address, const QByteArray& text) override;
    void SendBoardText(const QByteArray& boardAddress, const QByteArray& code,
                       const QByteArray& text) override;
    void WaitSeconds(std::chrono::milliseconds pause) override;

    void enqueue(Job job);
    // Where the link takes its next job when its queue is empty (the poller); nullopt leaves it idle.
    std::function<std::optional<Job>()> idleSource;
    // Starts the next job if the link is idle (after Start, for instance).
    void kick();
    // Drops the queue and the job in flight (the port went away).
    void abort();

    // The serial receive event.
    void onReceived(const QByteArray& bytes);

    State state() const { return m_state; }
    size_t queued() const { return m_queue.size(); }

signals:
    // A send ended: acknowledged or not.
    void sendFinished(const QByteArray& frame, bool ack);
    void receiveLogChanged();

private:
    void startNext();
    void transmit();
    void finish(bool ack);
    void cancelTimer();
    std::chrono::milliseconds wireTime(const QByteArray& frame) const;

    LinkState& m_s;
    Receiver& m_receiver;
    mComm& m_comm;
    Clock& m_clock;
    std::deque<Job> m_queue;
    std::optional<Job> m_current;
    State m_state = State::Idle;
    Clock::TimerId m_timer = 0;
    bool m_receiving = false;
    bool m_starting = false;
    size_t m_batchPos = 0;
};
