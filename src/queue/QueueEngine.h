#pragma once

#include "link/FrameHandlers.h"

#include <QByteArray>

#include <array>
#include <functional>

struct Frame;
struct HallState;
class LinkSink;
class Clock;
class Configuration;
class TicketPrinter;
class VniTable;
class Announcer;
class NumberLedger;
class HallEventSink;
struct HallEvent;

// What the controller's events do to the day's queues: tickets issued at the dispensers, numbers
// routed to and called by the counters, finishes and transfers, and what the displays, boards, printers
// and voice are told. Every frame and pause goes to the link in order; no handler waits.
class QueueEngine : public FrameHandlers
{
public:
    struct Services
    {
        HallState& hall;
        LinkSink& link;
        Clock& clock;
        Configuration& config;
        TicketPrinter& tickets;
        const VniTable& vni;
        std::function<Announcer&()> announcer;
        // Where a ticket's number is made durable before the ticket prints; none: not checked.
        NumberLedger* ledger = nullptr;
        // Where the engine raises the hall's events (tickets, calls, finishes...); may be null.
        HallEventSink* events = nullptr;
    };

    explicit QueueEngine(Services services);

    void OnDispenserKeys(const Frame& frame) override;
    void IssueTicket(int key, quint8 dispenser) override;
    void OnUnitReport(const Frame& frame) override;
    void OnNextNumber(const Frame& frame) override;
    void OnCallReport(const Frame& frame) override;
    void OnRepeatCall(const Frame& frame) override;
    void OnFinish(const Frame& frame) override;
    void OnTransfer(const Frame& frame) override;

    // The print job for a dispenser printer that prints from its own layout: number, date, time.
    void SendTicketToPrinter(quint8 dispenser, const QByteArray& number);

    // Announces a number as a call from counter k, in each ticked language.
    void announce(int k, const QByteArray& number);

    // Maintenance: a test call on the boards ("Test QB"): number testCount from counter testCount % 22.
    void testBoards(qint16& testCount);

    // Counter display marks: work waiting, and nothing waiting.
    static QByteArray waitingMark() { return QByteArray("\x1A   ", 4); }
    static QByteArray idleMark() { return QByteArray("\x1B   ", 4); }

    // Called when a ticket could not be printed (the number is not entered).
    std::function<void(const QString&)> ticketAbandoned;

    // More tickets waiting for one printer than a real queue of customers could make: the line or the
    // dispenser is at fault, and further presses there are refused until the printer has caught up.
    static constexpr int kMaxPrinterBacklog = 20;

private:
    // True when a press at this dispenser's printer is to be refused; warns once per episode.
    bool printerBacklogFull(quint8 printer);
    // True when the day file now holds the new number; otherwise the press is refused, told once per
    // episode, until a save succeeds again.
    bool numberIsDurable(int key);
    void raise(const HallEvent& event);
    // Shows counter k's display text and raises the change when it was sent.
    void showCounter(quint8 k);
    void raiseBoardLines();
    // The id of the ticket counter k calls with this number (0: none in its queue).
    quint64 calledTicket(quint8 k, const QByteArray& number) const;
    // Slot work of a counter: waiting tickets of the keypads that feed it, and its own.
    qint16 keyWork(quint8 k) const;

    Services m_s;
    std::array<bool, 256> m_refusing{};
    bool m_refusingUnsaved = false;
};
