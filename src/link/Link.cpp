#include "link/Link.h"

#include "link/FrameCodec.h"
#include "link/LinkLog.h"
#include "link/LinkState.h"
#include "link/Receiver.h"
#include "link/mComm.h"
#include "platform/Logging.h"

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
    enqueue(Job::send(Job::Kind::Command, FrameCodec::BuildCommandFrame(address, code, text)));
}

void Link::SendDirectText(quint8 address, const QByteArray& text)
{
    enqueue(Job::send(Job::Kind::DirectText, FrameCodec::BuildDirectTextFrame(address, text)));
}

void Link::SendBoardText(const QByteArray& boardAddress, const QByteArray& code, const QByteArray& text)
{
    m_s.board.address = boardAddress;
    enqueue(Job::send(Job::Kind::Board, FrameCodec::BuildBoardFrame(m_s.board, code, text)));
}

void Link::WaitSeconds(std::chrono::milliseconds pause)
{
    enqueue(Job::wait(pause));
}

void Link::enqueue(Job job)
{
    if (m_receiving) {
        // A handler's batch, in its order, ahead of everything queued before it.
        m_queue.insert(m_queue.begin() + std::ptrdiff_t(std::min(m_batchPos, m_queue.size())),
                       std::move(job));
        ++m_batchPos;
        return;
    }
    m_queue.push_back(std::move(job));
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
    m_queue.clear();
    m_current.reset();
    m_state = State::Idle;
}

void Link::onReceived(const QByteArray& bytes)
{
    m_receiving = true;
    m_batchPos = 0;
    m_receiver.OnCommReceive(bytes);
    m_receiving = false;
    emit receiveLogChanged();
    if (m_state == State::AwaitingAck && m_s.ackReceived)
        finish(true);
    kick();
}

void Link::startNext()
{
    // Guards against a done callback or an idle source that queues work from inside this loop.
    if (m_starting)
        return;
    m_starting = true;
    while (m_state == State::Idle) {
        if (m_queue.empty()) {
            std::optional<Job> next = idleSource ? idleSource() : std::nullopt;
            if (!next)
                break;
            m_queue.push_back(std::move(*next));
            continue;
        }
        m_current = std::move(m_queue.front());
        m_queue.pop_front();
        if (m_current->before)
            m_current->before();
        if (m_current->kind == Job::Kind::Pause) {
            m_state = State::Pausing;
            m_timer = m_clock.after(m_current->pause, [this] {
                m_timer = 0;
                finish(true);
                kick();
            });
            break;
        }
        if (!m_comm.isOpen()) {
            finish(false);
            continue;
        }
        m_s.ackReceived = false;
        // A frame the controller is still sending is not cut short by our own send.
        if (m_current->kind != Job::Kind::Board && !m_s.rxInFrame)
            m_s.rxBuffer.clear();
        if (m_current->kind == Job::Kind::Board)
            m_s.rxEtxSeen = false;
        if (m_s.rxInFrame) {
            m_state = State::Holding;
            m_timer = m_clock.after(kHoldWhileTalking, [this] {
                m_timer = 0;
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
    m_comm.SendText(m_current->frame);
    if (m_s.ackReceived) {
        finish(true);
        return;
    }
    m_state = State::AwaitingAck;
    m_timer = m_clock.after(kAckTimeout + wireTime(m_current->frame), [this] {
        m_timer = 0;
        finish(m_s.ackReceived);
        kick();
    });
}

void Link::finish(bool ack)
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
    }
    if (job.done)
        job.done(ack);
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
