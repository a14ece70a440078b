#pragma once

#include "link/FrameHandlers.h"
#include "link/LineRecovery.h"
#include "link/Link.h"
#include "link/LinkState.h"
#include "link/Poller.h"
#include "link/Receiver.h"
#include "link/mComm.h"

#include <QObject>

class Clock;
class SerialLine;
class SettingsStore;
struct PortSettings;

// The controller link as one object: port, receiver, job queue and poller over one shared state, with
// the operations of the main window's buttons. The queue engine plugs its handlers in and hands its
// frames to sink().
class ControllerLink : public QObject
{
    Q_OBJECT
public:
    ControllerLink(Clock& clock, SerialLine& line, PortSettings& port, const SettingsStore& settings,
                   QString overrideDevice, QObject* parent = nullptr);

    void setHandlers(FrameHandlers& handlers) { m_receiver.setHandlers(handlers); }
    // Where the link raises the hall's events it knows of: units silent or answering again, the line
    // lost or back.
    void setEventSink(HallEventSink* events) { m_state.events = events; }
    LinkSink& sink() { return m_link; }
    // The state the link's parts share. Only they and the link's tests reach in here; everyone else
    // asks the questions below.
    LinkState& state() { return m_state; }

    // The unit of the last frame received (or the one a maintenance button named): "New So IN" prints
    // at the printer beside it.
    quint8 lastSender() const { return m_state.rxAddress; }
    void setLastSender(quint8 address) { m_state.rxAddress = address; }
    // Every character received since the last STX, for the maintenance box.
    const QByteArray& receiveLog() const { return m_state.rxLog; }
    // A counter unit that missed so many polls that it is left out of polling until it speaks again.
    bool unitLeftOut(quint8 counter) const
    {
        return counter < m_state.unitSilence.size() && m_state.unitSilence[counter] >= Poller::kMaxSilence;
    }
    mComm& comm() { return m_comm; }
    Link& link() { return m_link; }
    Poller& poller() { return m_poller; }
    Receiver& receiver() { return m_receiver; }
    LineRecovery& recovery() { return m_recovery; }

    void InitLinkDefaults() { m_state.InitLinkDefaults(); }
    // Start: run flag on, port opened afresh, polling; false when the port cannot be opened.
    bool Start();
    // After a Start that could not open the port: Start again by itself once the port opens, trying every
    // LineRecovery::kRetryInterval, until the operator's Stop or Start.
    void retryStart() { m_recovery.startFailed(); }
    // Stop: the run flag goes off; the pass under way ends and the port stays open.
    void Stop();
    // ASK CPU: poll the unit at the typed address once.
    void AskCPU(quint8 address);
    // Emergy: a fixed direct text to counter display 1, written without waiting for an answer.
    void Emergy();
    // Test Printer: a test ticket for the key at each dispenser.
    void TestPrinter(int key);

signals:
    // A presence mark goes on (a frame came from the unit) or off (the unit is being polled).
    void presenceChanged(quint8 address, bool present);
    void portLost(const QString& reason);
    // The lost line is open again and polling has resumed, without anyone pressing Start.
    void lineRecovered(const QString& device);

private:
    bool startPolling();

    LinkState m_state;
    FrameHandlers m_logOnly;
    Receiver m_receiver;
    mComm m_comm;
    Link m_link;
    Poller m_poller;
    LineRecovery m_recovery;
};
