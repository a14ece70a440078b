#pragma once

#include "core/HallEvent.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QObject>

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

class Clock;
class VniTable;
struct HallState;

// What the web side reads of the running hall besides its events, handed over by whoever owns it. All
// of it is read on the hall's thread only.
struct HallSources
{
    Clock* clock = nullptr;
    const HallState* hall = nullptr;
    // Whether the unit at an address answered its last poll.
    std::function<bool(quint8)> present;
    // Whether the link polls the hall.
    std::function<bool()> polling;
    // A counter's floor text as stored (two characters).
    std::function<QByteArray(int counter)> floorOf;
    // Seconds a ticket of the key taken now would wait, empty while there is nothing to go by.
    std::function<std::optional<int>(int key)> expectedWait;
    // The boards' letter table, to read the guide board's running message into letters and colours.
    const VniTable* vni = nullptr;
};

// The hall as the web pages see it: a bounded ring of the latest events as JSON, for clients that catch
// up, and the snapshot the pages start from. It is fed on the hall's thread (as a subscriber of the
// hall's events and by refresh()) and read from the web server's thread: the ring and the snapshot are
// changed together under one lock, so a snapshot and the events after its seq never overlap or leave a
// gap.
class LiveHall : public QObject, public HallEventSink
{
    Q_OBJECT
public:
    static constexpr size_t kRingSize = 4096;
    static constexpr size_t kLastCalls = 10;
    // One catch-up answer holds at most this much (and at least one event); the client asks again.
    static constexpr qsizetype kMaxAnswerBytes = 1024 * 1024;

    // firstSeq: the number the stream hands out next (what the ring can start with).
    LiveHall(quint64 firstSeq, HallSources sources, QObject* parent = nullptr);

    // The hall's thread.
    void onHallEvent(const HallEvent& event) override;
    // Samples what comes without an event (units answering, the line, the waiting counts); publishes a
    // new snapshot only when something changed.
    void refresh();

    // Any thread.
    struct Catchup
    {
        // The events after the asked seq are no longer (or never were) all in the ring: the client takes
        // a fresh snapshot instead.
        bool resync = false;
        quint64 latest = 0; // the seq of the latest event raised, 0 for none yet
        quint64 oldest = 0; // the oldest seq still in the ring, 0 for none
        bool more = false;  // limit reached: ask again from the last one given
        std::vector<QByteArray> events;
        quint64 last = 0; // the seq of the last event looked at (given or filtered out)
        // The hall as it stood at the latest event, taken under the same lock as the events: a client
        // that has them all gets the snapshot that counts exactly them, never one a call ahead.
        QByteArray snapshot;
    };
    Catchup since(quint64 seq, bool withPrivate, size_t limit) const;
    // The snapshot as JSON bytes, with "seq" the latest event it includes.
    QByteArray snapshot() const;
    quint64 latest() const;

signals:
    // An event or a new snapshot was published (emitted on the hall's thread).
    void published();

private:
    struct Entry
    {
        quint64 seq = 0;
        bool isPublic = false;
        QByteArray json;
    };
    struct Counter
    {
        QString display;
        QString serving;
        QString servingSince;
        quint64 servingSeq = 0;
        // Called before this program started: the time since the call covers the downtime, while the
        // counter's display came back blank.
        bool servingBeforeRestart = false;
    };
    // A dispenser's printer is never polled, so whether it answers says nothing: what it last printed
    // and what last went wrong with it do.
    struct PrinterNews
    {
        QJsonValue lastTicket; // {number, at}
        QJsonValue lastFault;  // {type, number or text, at}: a ticket cut short, or a fault the printer had
    };
    struct Call
    {
        quint64 seq = 0;
        QString number;
        int counter = 0;
        int key = 0;
        QString at;
    };

    // The running message the guide board shows, as runs of text in one colour.
    struct Guide
    {
        int message = -1; // none shown yet
        QString text;
        QJsonArray runs;
        QString at;
    };

    // What the pages show that comes without an event, as plain values: looked at every second, and
    // turned into JSON only when it changed.
    struct Facts
    {
        struct Key
        {
            int waiting = 0;
            int done = 0;
            std::optional<int> expectedMinutes;
            bool operator==(const Key&) const = default;
        };
        std::array<Key, 3> keys{};
        std::array<std::array<int, 2>, 5> served{}; // per counter: done, waiting
        std::array<bool, 8> answering{};
        std::array<QByteArray, 5> floors{};
        bool guideShowing = false;
        bool polling = false;
        bool operator==(const Facts&) const = default;
    };

    void seedFromDay();
    void apply(const HallEvent& event);
    // The index into m_printers, -1 for another unit.
    static int printerIndex(int printer);
    QJsonArray guideRuns(const QByteArray& boardText) const;
    Facts facts() const;
    static QJsonObject sampled(const Facts& facts);
    QByteArray buildSnapshot(const QJsonObject& sample) const;

    HallSources m_sources;
    // The hall's thread only.
    std::array<Counter, 5> m_counters{};
    std::array<PrinterNews, 2> m_printers{}; // the dispensers' printers, in the order the units list them
    std::deque<Call> m_calls;
    QStringList m_boardLines;
    Guide m_guide;
    QString m_lineText;
    bool m_lineLost = false;
    Facts m_lastFacts;
    QJsonObject m_lastSample;
    quint64 m_seenSeq = 0;

    mutable QMutex m_lock;
    // Under the lock.
    std::deque<Entry> m_ring;
    quint64 m_firstSeq = 1;
    quint64 m_latest = 0;
    QByteArray m_snapshot;
};
