#include "link/Link.h"

#include "link/FrameCodec.h"
#include "link/LinkLog.h"
#include "link/LinkState.h"
#include "link/Receiver.h"
#include "link/mComm.h"
#include "platform/Logging.h"

#include <QMetaMethod>

#include <algorithm>
#include <utility>

Link::Job Link::Job::command(quint8 address, const QByteArray& code, const QByteArray& text)
{
    Job job = send(Kind::Command, FrameCodec::BuildCommandFrame(address, code, text), address);
    job.code = code;
    job.text = text;
    return job;
}

Link::Link(LinkState& state, Receiver& receiver, mComm& comm, Clock& clock, QObject* parent)
    : QObject(parent), m_s(state), m_receiver(receiver), m_comm(comm), m_clock(clock)
{
}

Link::~Link()
{
    cancelTimer();
}

void Link::SendCommand(quint8 address, const QByteArray& code, const QByteArray& text)
{
    enqueue(Job::command(address, code, text));
}

void Link::SendDirectText(quint8 address, const QByteArray& text)
{
    Job job = Job::send(Job::Kind::DirectText, FrameCodec::BuildDirectTextFrame(address, text), address);
    job.code = QByteArrayLiteral("5A");
    job.text = text;
    enqueue(std::move(job));
}

void Link::SendBoardText(const QByteArray& boardAddress, const QByteArray& code, const QByteArray& text)
{
    m_s.board.address = boardAddress;
    Job job = Job::send(Job::Kind::Board, FrameCodec::BuildBoardFrame(m_s.board, code, text));
    job.code = code;
    job.text = text;
    bool ok = false;
    const int board = boardAddress.toInt(&ok, 16);
    job.board = ok ? board : 0;
    enqueue(std::move(job));
}

void Link::WaitSeconds(std::chrono::milliseconds pause)
{
    enqueue(Job::wait(pause));
}

int Link::batchesWaitingFor(quint8 address) const
{
    if (address == 0)
        return 0;
    auto forUnit = [address](const Job& job) {
        return job.kind != Job::Kind::Pause && job.address == address;
    };
    int n = 0;
    for (size_t i = 0; i < m_batches.size(); ++i) {
        if (m_batches[i].fromPrintJob)
            continue; // counted once below
        const auto& jobs = m_batches[i].jobs;
        const bool inFlight =
            i == 0 && m_frontStarted && m_current && m_currentFromBatch && forUnit(*m_current);
        if (inFlight || std::any_of(jobs.begin(), jobs.end(), forUnit))
            ++n;
    }
    // A print job is one more thing the unit has to get through, however many frames it has left.
    if (m_print && m_print->address == address)
        ++n;
    return n;
}

bool Link::SendPrintJob(PrintJob job)
{
    if (m_print)
        return false;
    PrintJobState p;
    p.address = job.address;
    p.total = int(job.texts.size());
    p.progress = std::move(job.progress);
    // A turn never spans two parts, so a part's end is a turn's end.
    qsizetype part = 0, partEnd = job.parts.isEmpty() ? job.texts.size() : job.parts.front();
    int inTurn = 0;
    for (qsizetype i = 0; i < job.texts.size(); ++i) {
        bool startsPart = false;
        while (i >= partEnd && part + 1 < job.parts.size()) {
            partEnd += job.parts[++part];
            startsPart = true;
        }
        if (i == 0 || startsPart || inTurn == kPrintJobFramesPerTurn) {
            p.turns.push_back(PrintTurn{{}, startsPart && i > 0});
            inTurn = 0;
        }
        ++inTurn;
        Job frame = Job::command(job.address, job.code, job.texts[i]);
        frame.done = [this](bool ack) { onPrintFrameDone(ack); };
        p.turns.back().jobs.push_back(std::move(frame));
        p.turns.back().jobs.push_back(Job::wait(job.gap));
    }
    if (p.total == 0) {
        if (p.progress)
            p.progress(0, 0, 0, true);
        return true;
    }
    m_print = std::move(p);
    m_othersTurn = false;
    kick();
    return true;
}

void Link::Tally::frameDone(bool ack)
{
    ++finished;
    if (ack)
        ++acked;
    if (sealed && finished == frames && done)
        std::exchange(done, nullptr)(frames, acked);
}

void Link::SendTracked(const std::function<void()>& queue, std::function<void(int frames, int acked)> done)
{
    auto tally = std::make_shared<Tally>();
    const std::shared_ptr<Tally> outer = std::exchange(m_tally, tally);
    queue();
    m_tally = outer;
    tally->done = std::move(done);
    tally->sealed = true;
    // Nothing to wait for, or every frame already ended while it was being handed over.
    if (tally->finished == tally->frames && tally->done)
        std::exchange(tally->done, nullptr)(tally->frames, tally->acked);
}

void Link::onPrintFrameDone(bool ack)
{
    if (!m_print)
        return;
    ++m_print->sent;
    if (ack)
        ++m_print->acknowledged;
    const bool ended = m_print->sent >= m_print->total;
    auto progress = m_print->progress;
    const int sent = m_print->sent, total = m_print->total, acknowledged = m_print->acknowledged;
    // Once its last frame is out, what waited behind the job may go.
    if (ended)
        m_print.reset();
    if (progress)
        progress(sent, total, acknowledged, ended);
}

bool Link::held(const Batch& batch) const
{
    if (!m_print)
        return false;
    // Between two whole parts of the job (no turn of it is under way while batches are chosen).
    if (!m_print->turns.empty() && m_print->turns.front().startsPart)
        return false;
    return std::any_of(batch.jobs.begin(), batch.jobs.end(), [this](const Job& job) {
        return job.kind != Job::Kind::Pause && job.address == m_print->address;
    });
}

void Link::bringToFront(size_t index)
{
    if (index == 0)
        return;
    std::rotate(m_batches.begin(), m_batches.begin() + std::ptrdiff_t(index),
                m_batches.begin() + std::ptrdiff_t(index) + 1);
    if (m_open == std::ptrdiff_t(index))
        m_open = 0;
    else if (m_open >= 0 && m_open < std::ptrdiff_t(index))
        ++m_open;
}

bool Link::startPrintTurn()
{
    if (!m_print || m_print->turns.empty())
        return false;
    m_batches.push_front(Batch{std::move(m_print->turns.front().jobs), false, true});
    m_print->turns.pop_front();
    if (m_open >= 0)
        ++m_open;
    m_frontStarted = true;
    return true;
}

size_t Link::queued() const
{
    size_t n = 0;
    for (const Batch& b : m_batches)
        n += b.jobs.size();
    return n;
}

Link::Batch& Link::openBatch()
{
    if (m_open >= 0 && size_t(m_open) < m_batches.size())
        return m_batches[size_t(m_open)];
    if (!m_receiving) {
        m_batches.push_back(Batch{});
        m_open = std::ptrdiff_t(m_batches.size()) - 1;
        return m_batches.back();
    }
    // A handler's batch waits behind the batch under way and behind the handler batches before it, in
    // the order their frames came, but goes ahead of callers' batches that have not started.
    size_t at = m_frontStarted ? 1 : 0;
    while (at < m_batches.size() && m_batches[at].fromHandler)
        ++at;
    m_batches.insert(m_batches.begin() + std::ptrdiff_t(at), Batch{{}, true});
    m_open = std::ptrdiff_t(at);
    return m_batches[at];
}

void Link::closeBatches()
{
    m_open = -1;
}

void Link::enqueue(Job job)
{
    if (m_tally && job.kind != Job::Kind::Pause) {
        openBatch().ticket = true;
        ++m_tally->frames;
        job.done = [tally = m_tally, then = std::move(job.done)](bool ack) {
            if (then)
                then(ack);
            tally->frameDone(ack);
        };
    }
    openBatch().jobs.push_back(std::move(job));
    if (!m_receiving)
        kick();
}

void Link::kick()
{
    if (m_state == State::Idle && !m_receiving)
        startNext();
}

void Link::abort()
{
    cancelTimer();
    if (m_print) {
        const PrintJobState dropped = std::move(*m_print);
        m_print.reset();
        if (dropped.progress)
            dropped.progress(dropped.sent, dropped.total, dropped.acknowledged, true);
    }
    // The dropped jobs end unacknowledged, so whoever waits for them (a ticket's print) hears of it.
    std::vector<std::function<void(bool)>> dropped;
    if (m_current && m_current->done)
        dropped.push_back(std::move(m_current->done));
    for (Batch& batch : m_batches)
        for (Job& job : batch.jobs)
            if (job.done)
                dropped.push_back(std::move(job.done));
    m_batches.clear();
    m_frontStarted = false;
    m_open = -1;
    m_pollerTurn = false;
    m_current.reset();
    m_state = State::Idle;
    for (auto& done : dropped)
        done(false);
}

void Link::onReceived(const QByteArray& bytes)
{
    // Whatever a caller queued before this event is a batch of its own.
    closeBatches();
    m_receiving = true;
    m_receiver.OnCommReceive(bytes);
    m_receiving = false;
    closeBatches();
    emit receiveLogChanged();
    if (m_state == State::AwaitingAck && m_s.ackReceived)
        finish(true);
    kick();
}

std::optional<Link::Job> Link::takeNext()
{
    // The batch under way runs to its end.
    if (m_frontStarted) {
        Batch& front = m_batches.front();
        if (!front.jobs.empty()) {
            Job job = std::move(front.jobs.front());
            front.jobs.pop_front();
            m_currentFromBatch = true;
            return job;
        }
        const bool handlerEnded = front.fromHandler;
        // After a turn of the print job, the others get theirs.
        if (front.fromPrintJob)
            m_othersTurn = true;
        m_batches.pop_front();
        m_frontStarted = false;
        if (m_open == 0)
            m_open = -1;
        else if (m_open > 0)
            --m_open;
        m_pollerTurn = handlerEnded && !m_batches.empty() && m_batches.front().fromHandler &&
                       m_clock.elapsedMs() - m_lastPollerJobMs >= kPollerPatience.count();
    }
    if (m_pollerTurn) {
        if (std::optional<Job> poll = idleSource ? idleSource() : std::nullopt) {
            // The poller's turn runs to the end of its pass, so every unit is polled between two batches.
            m_pollerTurn = !poll->endsPass;
            m_currentFromBatch = false;
            m_lastPollerJobMs = m_clock.elapsedMs();
            m_othersTurn = m_othersTurn && !poll->endsPass;
            return poll;
        }
        m_pollerTurn = false;
    }
    if (!m_othersTurn && startPrintTurn())
        return takeNext();
    // The first batch that may start: batches for the unit of a print job wait behind it. A handler
    // batch without a ticket goes before the ticket batches: a counter's answer is a few short frames,
    // a ticket a dozen long ones, and the counter's customer waits in the hall meanwhile.
    auto startable = [this] {
        std::ptrdiff_t first = -1;
        for (size_t i = 0; i < m_batches.size(); ++i) {
            const Batch& b = m_batches[i];
            if (b.jobs.empty() || held(b))
                continue;
            if (b.fromHandler && !b.ticket)
                return std::ptrdiff_t(i);
            if (first < 0)
                first = std::ptrdiff_t(i);
        }
        return first;
    };
    if (std::ptrdiff_t i = startable(); i >= 0) {
        emit batchStarting();
        // The signal may have run anything; take the batch as it stands now.
        if (i = startable(); i >= 0) {
            bringToFront(size_t(i));
            m_frontStarted = true;
            return takeNext();
        }
    }
    m_currentFromBatch = false;
    m_lastPollerJobMs = m_clock.elapsedMs();
    if (std::optional<Job> poll = idleSource ? idleSource() : std::nullopt) {
        m_othersTurn = m_othersTurn && !poll->endsPass;
        return poll;
    }
    // Nothing else to do: the print job goes on.
    m_othersTurn = false;
    if (startPrintTurn())
        return takeNext();
    return std::nullopt;
}

void Link::startNext()
{
    // Guards against a done callback or an idle source that queues work from inside this loop.
    if (m_starting)
        return;
    m_starting = true;
    while (m_state == State::Idle) {
        std::optional<Job> next = takeNext();
        if (!next)
            break;
        m_current = std::move(next);
        if (m_current->before)
            m_current->before();
        if (m_current->kind == Job::Kind::Pause) {
            m_state = State::Pausing;
            m_timer = m_clock.after(m_current->pause, [this] {
                m_timer = 0;
                closeBatches();
                finish(true);
                kick();
            });
            break;
        }
        if (!m_comm.isOpen()) {
            finish(false, false);
            continue;
        }
        m_s.ackReceived = false;
        // A frame the controller is still sending is not cut short by our own send.
        if (m_current->kind != Job::Kind::Board && !m_s.rxInFrame)
            m_s.rxBuffer.truncate(0);
        if (m_current->kind == Job::Kind::Board)
            m_s.rxEtxSeen = false;
        if (m_s.rxInFrame) {
            m_state = State::Holding;
            m_timer = m_clock.after(kHoldWhileTalking, [this] {
                m_timer = 0;
                closeBatches();
                m_s.rxInFrame = false;
                transmit();
                kick();
            });
            break;
        }
        transmit();
    }
    m_starting = false;
}

void Link::transmit()
{
    // One frame of the host earns one frame of the controller that is acted on.
    m_receiver.hostSent();
    m_comm.SendText(m_current->frame);
    if (m_s.ackReceived) {
        finish(true);
        return;
    }
    m_state = State::AwaitingAck;
    m_timer = m_clock.after(kAckTimeout + wireTime(m_current->frame), [this] {
        m_timer = 0;
        closeBatches();
        finish(m_s.ackReceived);
        kick();
    });
}

void Link::finish(bool ack, bool sent)
{
    cancelTimer();
    m_state = State::Idle;
    if (!m_current)
        return;
    Job job = std::move(*m_current);
    m_current.reset();
    if (job.kind != Job::Kind::Pause) {
        if (!ack)
            qCDebug(lcLinkFrames).noquote() << "no answer to" << FrameCodec::Escape(job.frame);
        emit sendFinished(job.frame, ack);
        static const QMetaMethod reported = QMetaMethod::fromSignal(&Link::sendReported);
        if (isSignalConnected(reported)) {
            SendReport report;
            report.kind = job.kind == Job::Kind::DirectText ? SendReport::Kind::DirectText
                          : job.kind == Job::Kind::Board    ? SendReport::Kind::Board
                                                            : SendReport::Kind::Command;
            report.address = job.address;
            report.board = job.board;
            report.code = job.code;
            report.text = job.text;
            report.frame = job.frame;
            report.outcome = !sent ? SendReport::Outcome::NotSent
                             : ack ? SendReport::Outcome::Acknowledged
                                   : SendReport::Outcome::Unanswered;
            emit sendReported(report);
        }
    }
    if (job.done)
        job.done(ack);
    if (job.endsPass)
        emit passEnded();
}

void Link::cancelTimer()
{
    if (m_timer) {
        m_clock.cancel(m_timer);
        m_timer = 0;
    }
}

std::chrono::milliseconds Link::wireTime(const QByteArray& frame) const
{
    // The limit runs from the frame's last character on the line: ten bits per character.
    const qint32 baud = m_comm.lineSpeed();
    if (baud <= 0)
        return 0ms;
    return std::chrono::milliseconds((qint64(frame.size()) * 10 * 1000 + baud - 1) / baud);
}
