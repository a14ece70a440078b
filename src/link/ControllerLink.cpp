/*
 * Joins the controller link's parts into one object and runs the main window's operations on them.
 * Receiver, port, queue, poller and recovery share one LinkState and are built in their declared
 * order, each from those before it. A lost port stops polling and hands the line to recovery,
 * which restarts through startPolling; Start and Stop cancel any recovery under way.
 */
#include "link/ControllerLink.h"

#include "core/HallEvent.h"
#include "core/Units.h"
#include "platform/Logging.h"
#include "platform/SerialLine.h"

ControllerLink::ControllerLink(Clock& clock, SerialLine& line, PortSettings& port,
                               const SettingsStore& settings, QString overrideDevice, QObject* parent)
    : QObject(parent), m_receiver(m_state, m_logOnly),
      m_comm(line, port, settings, std::move(overrideDevice)), m_link(m_state, m_receiver, m_comm, clock),
      m_poller(m_state, m_comm, m_link), m_recovery(clock, m_comm, [this] { return startPolling(); })
{
    m_link.idleSource = [this] { return m_poller.nextJob(); };
    // A frame from a unit turns its presence mark on and a poll of it turns the mark off, so a
    // unit that stops answering stays unmarked.
    m_receiver.unitAnswered = [this](quint8 address) { emit presenceChanged(address, true); };
    m_poller.unitPolled = [this](quint8 address) { emit presenceChanged(address, false); };
    m_poller.logsCleared = [this] {
        m_state.rxLog.truncate(0);
        m_comm.clearSendLog();
    };
    connect(&line, &SerialLine::received, &m_link, &Link::onReceived);
    connect(&m_comm, &mComm::portLost, this, [this](const QString& reason) {
        // Polling stops; a hall that was running starts again by itself once the device is back.
        const bool wasRunning = m_comm.IsRunning();
        m_comm.setRunning(false);
        m_comm.PortOpened = false;
        m_link.abort();
        m_receiver.ResetReceiveState();
        if (wasRunning)
            m_recovery.lineLost();
        if (m_state.events)
            m_state.events->onHallEvent(HallEvent::lineLost(reason));
        emit portLost(reason);
    });
    connect(&m_recovery, &LineRecovery::recovered, this, [this](const QString& device) {
        if (m_state.events)
            m_state.events->onHallEvent(HallEvent::lineBack(device));
        emit lineRecovered(device);
    });
}

bool ControllerLink::Start()
{
    // An operator's Start ends any recovery under way, so its timer cannot start polling a second
    // time.
    m_recovery.cancel();
    return startPolling();
}

bool ControllerLink::startPolling()
{
    m_comm.setRunning(true);
    // An open port is closed and reopened, so each Start begins on a freshly opened device, with
    // the queue and receiver reset in between.
    if (m_comm.isOpen())
        m_comm.ClosePort();
    m_link.abort();
    m_receiver.ResetReceiveState();
    if (!m_comm.isOpen() && !m_comm.reopen())
        return false;
    m_comm.PortOpened = true;
    qCInfo(lcLink) << "polling started on" << m_comm.currentDevice();
    m_poller.RunMain();
    return true;
}

void ControllerLink::Stop()
{
    m_recovery.cancel();
    if (m_comm.IsRunning())
        qCInfo(lcLink) << "polling stopped";
    m_comm.setRunning(false);
}

void ControllerLink::AskCPU(quint8 address)
{
    // The answer is accepted from this unit only while its query is on the line.
    auto job = Link::Job::command(address, "EE", "1234");
    job.before = [this, address] {
        m_state.unitAddress = address;
        m_state.rxLog.truncate(0);
        m_comm.clearSendLog();
    };
    // Whatever answered, the last sender on record is the controller itself.
    job.done = [this](bool) { m_state.rxAddress = Units::kController; };
    m_link.enqueue(std::move(job));
}

void ControllerLink::Emergy()
{
    // Each character goes out in its own SendText call, straight to the port and outside the
    // link's queue, so nothing waits for an answer.
    const QByteArray frame = FrameCodec::BuildDirectTextFrame(1, QByteArray(1, char(26)) + "234");
    for (char c : frame)
        m_comm.SendText(QByteArray(1, c));
}

void ControllerLink::TestPrinter(int key)
{
    m_receiver.handlers().IssueTicket(key, Units::kDispenser1);
    m_receiver.handlers().IssueTicket(key, Units::kDispenser2);
    // The second dispenser stays the last sender on record: "New So IN" prints at its printer next.
    m_state.rxAddress = Units::kDispenser2;
}
