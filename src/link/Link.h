#pragma once

#include "core/LinkSink.h"
#include "link/SendReport.h"
#include "platform/Clock.h"

#include <QByteArray>
#include <QObject>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

struct LinkState;
class Receiver;
class mComm;

using namespace std::chrono_literals;

// The half-duplex line as a queue of jobs: send a frame and wait for any valid frame as its
// acknowledgement (or the limit), or pause. Jobs come in batches: what one handler asks for while its
// frame is received, or what one caller queues in one go. A started batch runs to its end before any
// other job, so a ticket's pieces are never split by the next customer's frames. Handler batches go
// ahead of the poller's next job and of callers' batches not yet started, in the order their frames
// arrived, except that a handler batch without a ticket (a counter's answer, a display, a board) goes
// ahead of ticket batches not yet started: a counter's next number does not wait behind every ticket
// queued before it, while tickets keep their press order among themselves. When handler batches keep coming
// for longer than kPollerPatience, the poller finishes a pass between two of them, so a unit that keeps
// talking cannot stop the polling of the others. Nothing here blocks: every wait is a timer on the Clock.
class Link : public QObject, public LinkSink
{
    Q_OBJECT
public:
    static constexpr auto kAckTimeout = 250ms;
    // Handler batches that keep coming hold the poller back no longer than this before it finishes a pass.
    static constexpr auto kPollerPatience = 300ms;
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
        // The unit the frame is for (0 for board frames and pauses).
        quint8 address = 0;
        // What the frame says, as handed over, for the send's report: the command or board code and the
        // data; the board of a board frame.
        QByteArray code;
        QByteArray text;
        int board = 0;
        std::chrono::milliseconds pause{0};
        std::function<void(bool ack)> done;
        // Runs when the job starts, before its frame goes out.
        std::function<void()> before;
        // The poller's last poll of a pass.
        bool endsPass = false;

        static Job send(Kind kind, QByteArray frame, quint8 address = 0)
        {
            Job job;
            job.kind = kind;
            job.frame = std::move(frame);
            job.address = address;
            return job;
        }
        // A command frame to a unit, its code and data kept for the report.
        static Job command(quint8 address, const QByteArray& code, const QByteArray& text);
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
    int batchesWaitingFor(quint8 address) const override;
    bool SendPrintJob(PrintJob job) override;
    void SendTracked(const std::function<void()>& queue,
                     std::function<void(int frames, int acked)> done) override;
    // A turn of a print job is a few of its frames; then the others have theirs until the poller ends a
    // pass, so every unit is still polled between two turns.
    static constexpr int kPrintJobFramesPerTurn = 4;
    bool printJobUnderway() const { return m_print.has_value(); }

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
    // The unit whose answer the frame on the line waits for (or is about to go out and wait for); 0 when
    // no frame waits for one.
    quint8 awaitedUnit() const
    {
        return m_current && (m_state == State::AwaitingAck || m_state == State::Holding) ? m_current->address : 0;
    }
    size_t queued() const;

signals:
    // The first job of a batch is about to start: whatever changed the day's state before it is to be
    // made durable now, before its frames leave.
    void batchStarting();
    // A send ended: acknowledged or not.
    void sendFinished(const QByteArray& frame, bool ack);
    // The same end as a value: the unit, what was said and how it ended. Whoever watches the hall takes
    // the fate of each frame from here instead of reading the line.
    void sendReported(const SendReport& report);
    void receiveLogChanged();
    // The poller's pass has polled its last unit, answered or not: every presence mark of the pass is
    // set. Views of the marks refresh here, on a wake-up the pass has anyway.
    void passEnded();

private:
    struct Batch
    {
        std::deque<Job> jobs;
        bool fromHandler = false;
        bool fromPrintJob = false;
        // Holds a ticket (frames handed over through SendTracked): long, and not what a counter waits for.
        bool ticket = false;
    };
    // The frames of one SendTracked piece of work and how they ended.
    struct Tally
    {
        int frames = 0;
        int finished = 0;
        int acked = 0;
        bool sealed = false;
        std::function<void(int, int)> done;
        void frameDone(bool ack);
    };
    struct PrintTurn
    {
        std::deque<Job> jobs;
        // The first turn of a part after the first: the unit's own batches may go before it.
        bool startsPart = false;
    };
    struct PrintJobState
    {
        quint8 address = 0;
        std::deque<PrintTurn> turns;
        int total = 0;
        int sent = 0;
        int acknowledged = 0;
        std::function<void(int, int, int, bool)> progress;
    };

    void startNext();
    std::optional<Job> takeNext();
    Batch& openBatch();
    void closeBatches();
    bool held(const Batch& batch) const;
    bool startPrintTurn();
    void bringToFront(size_t index);
    void onPrintFrameDone(bool ack);
    void transmit();
    void finish(bool ack, bool sent = true);
    void cancelTimer();
    std::chrono::milliseconds wireTime(const QByteArray& frame) const;

    LinkState& m_s;
    Receiver& m_receiver;
    mComm& m_comm;
    Clock& m_clock;
    // The front batch may be under way (m_frontStarted); the others wait whole.
    std::deque<Batch> m_batches;
    bool m_frontStarted = false;
    // The batch that enqueue() adds to, by position in m_batches; -1 when a new one is to be opened.
    std::ptrdiff_t m_open = -1;
    // A handler batch ended while another waited: the poller's next job goes first.
    bool m_pollerTurn = false;
    qint64 m_lastPollerJobMs = 0;
    // The print job under way, and whether the others have their turn before its next one.
    std::optional<PrintJobState> m_print;
    bool m_othersTurn = false;
    std::optional<Job> m_current;
    // The piece of work SendTracked is filling, if any.
    std::shared_ptr<Tally> m_tally;
    bool m_currentFromBatch = false;
    State m_state = State::Idle;
    Clock::TimerId m_timer = 0;
    bool m_receiving = false;
    bool m_starting = false;
};
