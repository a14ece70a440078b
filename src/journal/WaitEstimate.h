#pragma once

#include "core/HallEvent.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>
#include <atomic>
#include <bitset>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AsyncFileWriter;

// How long a customer who takes a ticket of a key now can expect to wait, made from the hall's events:
// the customers of the key already waiting, and how fast the counters that have been serving that key
// call their next customer. Each counter's pace is the time from one of its calls to its next request
// (its service and the walk to the counter), so the minutes a counter sat idle for want of customers do
// not slow the estimate down. A counter that finished and has not asked again for a while, or whose unit
// went silent, is taken as closed; a counter that has not served the key lately does not count for it.
//
// Counters keep to their shifts and breaks from day to day, so each counter's hours are learned: the
// times of day at which it was calling customers on past days. The projection follows them: a counter
// that usually goes to lunch at noon stops calling then, one that usually opens at ten starts then. A
// counter that is off its usual pattern today keeps its present state until its pattern next changes.
// How a counter shares itself between keys is learned too: of its calls made while the key had
// customers waiting, the share that went to the key (a counter that serves one key first gives it all).
//
// With few customers ahead the wait is mostly the luck of a few customers' times, which spread widely, so
// the estimate draws many such days from the key's latest customers' times (the customer at a counter
// from those that took longer than it has had so far) and gives the wait that the most of them come close
// enough to (within a quarter, or two minutes), not their mean, which may be near none of them. Further,
// each projection is kept beside the wait that followed, and per band of projected wait the factor that
// would have brought the most of them close enough corrects the next estimates.
//
// What it learned (the counters' hours, shares and paces, and the past projections beside their waits)
// is kept in a small file of its own, so that the program started again the next morning estimates as
// well as one that ran through: saved when a day is learned, every half hour of a day, and when the
// program ends. A day that ended without midnight being seen is learned at the first event of a later day.
// The hall's thread only copies what was learned; a writer thread of its own makes it into the file's
// bytes and writes them, and the last save is on disk before the estimate is gone.
//
// Widget-free and cheap: an event is a few assignments (a ticket one estimate), an estimate a projection
// over at most four counters, drawn a few hundred times when few are ahead (under 0.1 ms). It runs on
// the hall's thread as a subscriber of the events.
class WaitEstimate : public HallEventSink
{
public:
    static constexpr int kKeys = 2;
    static constexpr int kCounters = 4;
    // A counter that finished its customer and has not asked for the next one within this long has
    // closed (a break, the end of its shift).
    static constexpr int kClosedAfterFinishS = 120;
    // A counter that asked and found nobody is free for this long; after that it counts as closed.
    static constexpr int kIdleOpenS = 30 * 60;
    // A counter serves a key while one of its last kRecentCalls calls was of that key.
    static constexpr size_t kRecentCalls = 12;
    // How many of a key's latest customers its pace is the mean of, and its customers' times are drawn
    // from: about a busy day's, since one customer's time varies far more than a counter's pace over the
    // day, and the draws need the rare long customers among them.
    static constexpr size_t kPaceSamples = 200;
    // The counters' hours are learned in slots of this many minutes of the day.
    static constexpr int kSlotMinutes = 5;
    static constexpr int kSlots = 24 * 60 / kSlotMinutes;
    // The projection's error is learned apart for a few bands of the wait projected: up to 1, 3, 6, 10,
    // 20, 40 minutes, and longer.
    static constexpr int kWaitBands = 7;
    // How many past tickets of a band its correction is chosen from, and how many it needs first.
    static constexpr size_t kCorrectionSamples = 600;
    static constexpr size_t kCorrectionMinSamples = 40;

    // The file the learned state is kept in, beside the day files.
    static constexpr const char* kFileName = "waits.json";
    // What a day adds to the file is saved at least this often (of the events' time): a program killed
    // loses no more of the day's hours than this.
    static constexpr int kSaveEveryS = 30 * 60;

    // With a path, starts from what the file holds and keeps it up to date; without, learns in memory only.
    explicit WaitEstimate(QString path = {});
    ~WaitEstimate() override;
    WaitEstimate(const WaitEstimate&) = delete;
    WaitEstimate& operator=(const WaitEstimate&) = delete;

    void onHallEvent(const HallEvent& event) override;

    // What it learned, as the file holds it.
    QByteArray learned() const;
    // Takes over what learned() gave; false (and nothing learned kept) when the bytes are not such a
    // record, why says what is wrong.
    bool restore(const QByteArray& bytes, QString* why = nullptr);
    // Hands what was learned to the writer thread, which writes the file (atomically); false when there
    // is no file.
    bool save();
    // Waits until every save handed over is written or failed, or the time is up; true when written.
    bool flush(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Seconds a ticket of key taken at now would wait; empty when there is nothing to go by yet (no
    // counter has served the key, or every counter that did has closed).
    std::optional<int> expectedWait(int key, const QDateTime& now) const;
    // The key's customers waiting, as the last ticket and the calls since say.
    int waiting(int key) const;

    // The wait in the whole minutes it is shown in: 0 under half a minute ("no wait"), else at least 1.
    static int minutesShown(int seconds);
    // The hall view's line: "wait ≈ 7 min", "no wait", "wait unknown".
    static QString text(std::optional<int> seconds);

private:
    struct Counter
    {
        qint64 callMs = -1;   // its latest call
        qint64 askMs = -1;    // its latest request for a next customer
        qint64 finishMs = -1; // its latest finish
        enum class State
        {
            Unknown,
            Serving,  // called a customer, not yet finished or asked again
            Finished, // finished, not yet asked again
            Idle      // asked and found nobody
        } state = State::Unknown;
        bool silent = false;
        int callKey = 0; // the keypad of its latest call; 0: a transferred number
        // The time from a call to the counter's next request, smoothed; 0 until measured.
        double paceS = 0;
        std::deque<int> recentKeys; // the keys of its latest calls (transferred numbers not counted)
        // Its latest calls: the key called, and the keys (bits 1 << key) that had customers waiting.
        std::deque<std::pair<int, unsigned>> recentCalls;
        qint64 seenMs = -1;                // its latest request or call
        std::bitset<kSlots> today;         // the slots of today in which it was calling customers
        std::array<float, kSlots> usual{}; // of past days, the share on which it was, per slot
    };

    bool open(const Counter& c, qint64 nowMs) const;
    // Marks the counter as calling from its latest request or call to at, when it stayed open meanwhile.
    void seen(Counter& c, qint64 at, const QDateTime& when);
    // Today's hours of every counter join the days learned.
    void learnDay();
    // When the counter will be calling, from now on: [from, to) in seconds from now, in order.
    std::vector<std::pair<double, double>> hoursAhead(const Counter& c, bool openNow,
                                                      const QDateTime& now) const;
    // The time a customer of key takes at a counter: the mean of the key's latest customers at every
    // counter (the business a key stands for sets the pace more than who serves it); 0: not measured.
    double keyPace(int key) const;
    // A counter's calls to come, for one key: the first at next, then one every step, within its hours.
    struct Stream
    {
        double next = 0;
        double step = 0;
        std::vector<std::pair<double, double>> hours;
        bool overtime = false; // past its usual hours: called on only when no other counter is left
        // What a drawn day needs: the share of its calls for the key, the other key it serves, and the
        // key of the customer it is serving now (-1: none; 0: a transferred number) and for how long.
        double share = 1;
        int otherKey = 0;
        int servingKey = -1;
        double servingS = 0;
        double ownPace = 0, otherPace = 0, servingPace = 0;
    };
    // The projection alone: when the (ahead + 1)th customer of key from now would be called.
    std::optional<double> projected(int key, int ahead, const QDateTime& now) const;
    // The same over days drawn from the customers' latest times; empty when too few draws reach the
    // customer.
    std::optional<double> drawnWait(int key, int ahead, const std::vector<Stream>& streams) const;
    // The band of the projected wait its correction is learned in.
    static int waitBand(double projectedS);
    // Chooses the band's factor anew from its tickets' projections and actual waits.
    void correct(int key, int band);
    void clear();

    std::array<Counter, kCounters + 1> m_counters{};
    std::array<int, kKeys + 1> m_waiting{};
    // The latest customers' times per key, newest last.
    std::array<std::deque<double>, kKeys + 1> m_paces{};
    int m_daysLearned = 0;

    // Each ticket of the day whose call is still to come, with what was projected for it when taken.
    struct Pending
    {
        QByteArray number;
        qint64 takenMs = 0;
        double projectedS = 0;
        int band = 0;
    };
    std::array<std::deque<Pending>, kKeys + 1> m_pending{};
    // Per key and band, the latest called tickets' projection and actual wait, newest last, and the factor
    // that brought the most of them close enough.
    struct Band
    {
        std::deque<std::pair<int, int>> samples; // whole seconds
        double factor = 1.0;
    };
    std::array<std::array<Band, kWaitBands>, kKeys + 1> m_bands{};
    using Bands = std::array<std::array<Band, kWaitBands>, kKeys + 1>;
    using Paces = std::array<std::deque<double>, kKeys + 1>;
    using Counters = std::array<Counter, kCounters + 1>;
    // The file's bytes of such a state: learned() of this one, or of a copy on the writer's thread.
    static QByteArray learnedBytes(const Counters& counters, const Paces& paces, const Bands& bands,
                                   int daysLearned, const QDate& today);

    QDate m_today; // the day the counters' today belongs to; null while nothing of it was seen
    QString m_path;
    qint64 m_savedMs = -1; // the event time of the latest save
    // Set on the writer's thread.
    std::atomic<bool> m_saveFailed{false};
    // Last, so that it is gone first: its end writes the save the destructor handed over.
    std::unique_ptr<AsyncFileWriter> m_writer;
};
