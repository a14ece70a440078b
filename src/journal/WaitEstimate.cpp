#include "journal/WaitEstimate.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// How much a new measure of a counter's pace moves it: enough to follow a counter that slows down over
// an hour, not so much that one long customer doubles every estimate.
constexpr double kPaceWeight = 0.15;
// A measure longer than this many paces is a break without a finish, not a customer.
constexpr double kPaceOutlier = 3.0;
// A counter serving for longer than its pace is expected to finish soon, but not at once.
constexpr double kMinResidual = 0.3;
// A counter serving far longer than this has left its customer (or the hall) and no longer counts.
constexpr double kServingOpenPaces = 5.0;
constexpr int kServingOpenMinS = 30 * 60;
// No projection runs past this many customers ahead (a key queue holds 999).
constexpr int kMaxAhead = 999;
// How much a new day moves a counter's learned hours: the last few days count most, so a new shift
// pattern is followed within the week.
constexpr float kDayWeight = 0.3f;
// A counter counts as usually calling in a slot when it did on at least this share of the days.
constexpr float kUsually = 0.5f;
// The projection looks no further ahead than this.
constexpr double kHorizonS = 12 * 3600;
constexpr qint64 kSlotMs = qint64(WaitEstimate::kSlotMinutes) * 60 * 1000;
// A counter is following its usual pattern when the pattern changed this many slots ago or less (half an
// hour): the one finishing its last customer before its usual break is going on it.
constexpr int kLateSlots = 6;

qint64 msOf(const QDateTime& t)
{
    return t.toMSecsSinceEpoch();
}

int slotOf(qint64 msOfDay)
{
    return int(std::clamp<qint64>(msOfDay / kSlotMs, 0, WaitEstimate::kSlots - 1));
}

// The earliest time at or after t within one of the hours, or empty.
std::optional<double> within(const std::vector<std::pair<double, double>>& hours, double t)
{
    for (const auto& [from, to] : hours)
        if (t < to)
            return std::max(t, from);
    return std::nullopt;
}
} // namespace

void WaitEstimate::seen(Counter& c, qint64 at, const QDateTime& when)
{
    const qint64 ofDay = when.time().msecsSinceStartOfDay();
    int from = slotOf(ofDay);
    // Open since its last request or call (serving, or free and waiting for customers): calling all along.
    if (c.seenMs >= 0 && at >= c.seenMs && open(c, at))
        from = slotOf(std::max<qint64>(0, ofDay - (at - c.seenMs)));
    for (int s = from; s <= slotOf(ofDay); ++s)
        c.today.set(size_t(s));
    c.seenMs = at;
}

void WaitEstimate::learnDay()
{
    bool any = false;
    for (const Counter& c : m_counters)
        any = any || c.today.any();
    if (!any)
        return;
    for (Counter& c : m_counters) {
        for (size_t s = 0; s < size_t(kSlots); ++s) {
            const float v = c.today[s] ? 1.0f : 0.0f;
            c.usual[s] = m_daysLearned == 0 ? v : c.usual[s] + kDayWeight * (v - c.usual[s]);
        }
        c.today.reset();
        c.seenMs = -1;
    }
    ++m_daysLearned;
}

std::vector<std::pair<double, double>> WaitEstimate::hoursAhead(const Counter& c, bool openNow,
                                                                const QDateTime& now) const
{
    std::vector<std::pair<double, double>> hours;
    if (m_daysLearned == 0) {
        if (openNow)
            hours.push_back({0, kHorizonS});
        return hours;
    }
    const double slotS = double(kSlotMs) / 1000.0;
    const double ofDay = double(now.time().msecsSinceStartOfDay()) / 1000.0;
    const int first = int(ofDay / slotS);
    auto usually = [&](int s) { return s >= 0 && s < kSlots && c.usual[size_t(s)] >= kUsually; };
    // The pattern says when today agrees with it now, or when it changed lately and the counter has not
    // asked or called since (one finishing its last customer before its usual break calls nobody after
    // it). Otherwise today is off its pattern, and today's state holds until the pattern next changes.
    bool calling = openNow;
    bool following = usually(first) == openNow;
    for (int s = first; s > first - kLateSlots && !following; --s) {
        if (usually(s) == usually(s - 1))
            continue;
        const double sinceChangeS = ofDay - double(s) * slotS;
        following = c.seenMs < 0 || double(msOf(now) - c.seenMs) / 1000.0 > sinceChangeS;
        break;
    }
    if (following)
        calling = usually(first);
    double start = 0;
    for (int s = first + 1; s <= kSlots; ++s) {
        const double at = double(s) * slotS - ofDay;
        if (at >= kHorizonS)
            break;
        following = following || usually(s) != usually(s - 1);
        const bool next = following ? usually(s) : calling;
        if (next == calling)
            continue;
        if (calling)
            hours.push_back({start, at});
        else
            start = at;
        calling = next;
    }
    if (calling)
        hours.push_back({start, kHorizonS});
    return hours;
}

void WaitEstimate::clear()
{
    m_waiting.fill(0);
    // The counters' paces and the keys they served stay: tomorrow's counters are the same people. Who is
    // open is learned again from their first request.
    for (Counter& c : m_counters) {
        c.state = Counter::State::Unknown;
        c.callMs = c.askMs = c.finishMs = -1;
        c.silent = false;
    }
}

void WaitEstimate::onHallEvent(const HallEvent& e)
{
    const qint64 at = msOf(e.time);
    auto counter = [this](int k) -> Counter* {
        return k >= 1 && k <= kCounters ? &m_counters[size_t(k)] : nullptr;
    };
    switch (e.kind) {
    case HallEvent::Kind::TicketIssued:
        if (e.key >= 1 && e.key <= kKeys)
            m_waiting[size_t(e.key)] = std::max(0, e.backlog);
        break;
    case HallEvent::Kind::CounterAsked:
        if (Counter* c = counter(e.counter)) {
            seen(*c, at, e.time);
            // The time since its call is one customer's service and walk, unless it went away meanwhile
            // (finished long ago, or a break without a finish: far beyond its pace).
            const bool fresh = c->state == Counter::State::Serving ||
                               (c->state == Counter::State::Finished &&
                                at - c->finishMs <= qint64(kClosedAfterFinishS) * 1000);
            if (fresh && c->callMs >= 0 && at >= c->callMs) {
                double sample = double(at - c->callMs) / 1000.0;
                if (c->paceS > 0)
                    sample = std::min(sample, c->paceS * kPaceOutlier);
                c->paceS = c->paceS > 0 ? c->paceS + kPaceWeight * (sample - c->paceS) : sample;
                if (c->callKey >= 1 && c->callKey <= kKeys) {
                    auto& paces = m_paces[size_t(c->callKey)];
                    paces.push_back(sample);
                    while (paces.size() > kPaceSamples)
                        paces.pop_front();
                }
            }
            c->askMs = at;
            // Found nobody, unless a call follows at once.
            c->state = Counter::State::Idle;
        }
        break;
    case HallEvent::Kind::NumberCalled:
        if (Counter* c = counter(e.counter)) {
            seen(*c, at, e.time);
            if (e.key >= 1 && e.key <= kKeys) {
                unsigned waitingKeys = 1u << e.key;
                for (int k = 1; k <= kKeys; ++k)
                    if (m_waiting[size_t(k)] > 0)
                        waitingKeys |= 1u << k;
                c->recentCalls.push_back({e.key, waitingKeys});
                while (c->recentCalls.size() > kRecentCalls)
                    c->recentCalls.pop_front();
            }
            c->callMs = at;
            c->callKey = e.key;
            c->state = Counter::State::Serving;
            c->silent = false;
            if (e.key >= 1 && e.key <= kKeys) {
                c->recentKeys.push_back(e.key);
                while (c->recentKeys.size() > kRecentCalls)
                    c->recentKeys.pop_front();
            }
        }
        if (e.key >= 1 && e.key <= kKeys && m_waiting[size_t(e.key)] > 0)
            --m_waiting[size_t(e.key)];
        break;
    case HallEvent::Kind::NumberFinished:
        if (Counter* c = counter(e.counter)) {
            c->finishMs = at;
            if (c->state == Counter::State::Serving)
                c->state = Counter::State::Finished;
        }
        break;
    case HallEvent::Kind::NumberTransferred:
        // The customer goes on elsewhere; for the counter it is a finish.
        if (Counter* c = counter(e.from)) {
            c->finishMs = at;
            if (c->state == Counter::State::Serving)
                c->state = Counter::State::Finished;
        }
        break;
    case HallEvent::Kind::UnitSilent:
    case HallEvent::Kind::UnitAnswering:
        if (Counter* c = counter(e.unit))
            c->silent = e.kind == HallEvent::Kind::UnitSilent;
        break;
    case HallEvent::Kind::NewDay:
        learnDay();
        clear();
        break;
    case HallEvent::Kind::DayReset:
    case HallEvent::Kind::DayRestored:
        // The same day goes on: its hours so far stay.
        clear();
        break;
    default:
        break;
    }
}

int WaitEstimate::waiting(int key) const
{
    return key >= 1 && key <= kKeys ? m_waiting[size_t(key)] : 0;
}

bool WaitEstimate::open(const Counter& c, qint64 nowMs) const
{
    if (c.silent)
        return false;
    switch (c.state) {
    case Counter::State::Serving: {
        const double limit = std::max(double(kServingOpenMinS), c.paceS * kServingOpenPaces);
        return double(nowMs - c.callMs) / 1000.0 < limit;
    }
    case Counter::State::Finished:
        return nowMs - c.finishMs < qint64(kClosedAfterFinishS) * 1000;
    case Counter::State::Idle:
        return nowMs - c.askMs < qint64(kIdleOpenS) * 1000;
    case Counter::State::Unknown:
        break;
    }
    return false;
}

double WaitEstimate::keyPace(int key) const
{
    const auto& paces = m_paces[size_t(key)];
    if (paces.empty())
        return 0;
    double sum = 0;
    for (double p : paces)
        sum += p;
    return sum / double(paces.size());
}

std::optional<int> WaitEstimate::expectedWait(int key, const QDateTime& now) const
{
    if (key < 1 || key > kKeys)
        return std::nullopt;
    const qint64 nowMs = msOf(now);
    const int ahead = std::min(m_waiting[size_t(key)], kMaxAhead);

    // What a customer takes: the key's own measure, else what the counters measured, else the other
    // keys' (a first customer of a key is still a customer).
    double fallback = 0;
    {
        double sum = 0;
        int n = 0;
        for (int k = 1; k <= kCounters; ++k)
            if (m_counters[size_t(k)].paceS > 0) {
                sum += m_counters[size_t(k)].paceS;
                ++n;
            }
        fallback = n > 0 ? sum / n : 0;
    }
    auto paceOfKey = [&](int k, const Counter& c) {
        const double p = k >= 1 && k <= kKeys ? keyPace(k) : 0;
        return p > 0 ? p : c.paceS > 0 ? c.paceS : fallback;
    };

    // Each open counter that serves the key calls its customers one after another, sharing its time with
    // the other keys it served lately that have customers waiting now (a counter whose other key is
    // empty calls only this one): the times at which it will call this key's next customers are first,
    // first + step, first + 2 step, ...
    struct Stream
    {
        double next;
        double step;
        std::vector<std::pair<double, double>> hours;
        bool overtime = false; // past its usual hours: called on only when no other counter is left
    };
    std::vector<Stream> streams;
    bool freeCounter = false;
    for (int k = 1; k <= kCounters; ++k) {
        const Counter& c = m_counters[size_t(k)];
        if (c.recentKeys.empty())
            continue;
        const bool openNow = open(c, nowMs);
        auto hours = hoursAhead(c, openNow, now);
        if (hours.empty())
            continue;
        std::array<double, kKeys + 1> calls{};
        for (int served : c.recentKeys)
            if (served == key || m_waiting[size_t(served)] > 0)
                calls[size_t(served)] += 1;
        double total = 0;
        for (double n : calls)
            total += n;
        if (calls[size_t(key)] <= 0)
            continue;
        // While the other keys it serves have customers waiting too, the share of its calls that went to
        // this key when both had: a counter that serves this key first gives it every call, one that
        // serves it last none until the others are empty.
        double share = calls[size_t(key)] / total;
        unsigned othersWaiting = 0;
        for (int j = 1; j <= kKeys; ++j)
            if (j != key && m_waiting[size_t(j)] > 0)
                othersWaiting |= 1u << j;
        if (othersWaiting != 0) {
            int both = 0, toKey = 0;
            for (const auto& [called, waitingKeys] : c.recentCalls)
                if ((waitingKeys & (1u << key)) && (waitingKeys & othersWaiting)) {
                    ++both;
                    toKey += called == key;
                }
            if (both > 0)
                share = double(toKey) / both;
        }
        if (share <= 0)
            continue;
        const bool free = openNow && c.state != Counter::State::Serving;
        freeCounter = freeCounter || free;
        // The time of one of its calls, whichever key it goes to.
        double others = 0, otherCalls = 0;
        for (int j = 1; j <= kKeys; ++j)
            if (j != key) {
                others += calls[size_t(j)] * paceOfKey(j, c);
                otherCalls += calls[size_t(j)];
            }
        const double own = paceOfKey(key, c);
        const double cycle = share * own + (1.0 - share) * (otherCalls > 0 ? others / otherCalls : own);
        if (cycle <= 0)
            continue;
        double first = 0;
        if (openNow && !free) {
            const double current = paceOfKey(c.callKey, c);
            const double elapsed = double(nowMs - c.callMs) / 1000.0;
            first = std::max(current - elapsed, current * kMinResidual);
        }
        // A shared counter's next call goes to the other keys as often as their share says.
        first += (1.0 - share) * cycle;
        const auto start = within(hours, first);
        if (!start)
            continue;
        streams.push_back({*start, cycle / share, std::move(hours)});
    }
    // A free counter calls the first customer at once.
    if (ahead == 0 && freeCounter)
        return 0;
    if (streams.empty())
        return std::nullopt;
    // The customer taking a ticket now is called at the (ahead + 1)th call of the key. A counter whose
    // usual hours end goes on calling only when no counter within its hours is left (the last counters
    // of a key stay until its customers are served).
    double at = 0;
    for (int i = 0; i <= ahead; ++i) {
        auto s = std::min_element(streams.begin(), streams.end(), [](const Stream& a, const Stream& b) {
            return a.overtime != b.overtime ? !a.overtime : a.next < b.next;
        });
        at = s->next;
        s->next += s->step;
        if (!s->overtime) {
            if (const auto next = within(s->hours, s->next))
                s->next = *next;
            else
                s->overtime = true;
        }
    }
    return int(std::lround(std::max(0.0, at)));
}

int WaitEstimate::minutesShown(int seconds)
{
    return seconds < 30 ? 0 : std::max(1, int(std::lround(seconds / 60.0)));
}

QString WaitEstimate::text(std::optional<int> seconds)
{
    if (!seconds)
        return QStringLiteral("wait unknown");
    const int minutes = minutesShown(*seconds);
    return minutes == 0 ? QStringLiteral("no wait") : QStringLiteral("wait ≈ %1 min").arg(minutes);
}
