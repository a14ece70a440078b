#pragma once

#include "core/HallEvent.h"

#include <QString>

#include <deque>
#include <vector>

class Clock;

// The hall's one stream of events. Whoever knows a fact hands it here as a HallEvent (this is the sink
// they raise into); the stream gives it the next sequence number of the data directory and the wall
// time, and hands it to every subscriber in order. An event raised by a subscriber while another is being
// delivered waits its turn, so every subscriber sees the events in sequence order.
//
// The sequence only grows for the data directory, across restarts. The file (kFileName) holds the first
// number not yet handed out; it is written ahead in blocks of kReserve, so a kill costs at most one
// block of numbers and never reuses one, and close() writes the exact next number, so a clean restart
// goes on without a gap.
class HallEvents : public HallEventSink
{
public:
    static constexpr const char* kFileName = "events.seq";
    static constexpr quint64 kReserve = 1000;

    // seqPath: the sequence file (usually kFileName in the data directory); empty keeps it in memory.
    HallEvents(Clock& clock, QString seqPath);
    ~HallEvents() override;
    HallEvents(const HallEvents&) = delete;
    HallEvents& operator=(const HallEvents&) = delete;

    // Raising: stamps the event and delivers it.
    void onHallEvent(const HallEvent& event) override;
    void raise(const HallEvent& event) { onHallEvent(event); }

    // Subscribers are called in the order they subscribed. A subscriber must outlive its subscription.
    // Either may be done while an event is delivered: a sink unsubscribed then is called no more, not
    // even for that event, and every other sink still gets it.
    void subscribe(HallEventSink& sink);
    void unsubscribe(HallEventSink& sink);

    // The number the next event gets.
    quint64 nextSeq() const { return m_next; }
    // Writes the exact next number (the unload sequence); false when the file could not be written.
    bool close();

private:
    bool writeSeq(quint64 value);

    Clock& m_clock;
    QString m_path;
    quint64 m_next = 1;
    // The first number not covered by what the file says.
    quint64 m_reservedTo = 1;
    bool m_writeFailed = false;
    std::vector<HallEventSink*> m_sinks;
    std::deque<HallEvent> m_pending;
    bool m_delivering = false;
};

// The log's subscriber: each event's line at info level in category qc.events.
class HallEventLog : public HallEventSink
{
public:
    void onHallEvent(const HallEvent& event) override;
};
