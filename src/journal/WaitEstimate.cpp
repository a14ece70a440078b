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

qint64 msOf(const QDateTime& t)
{
    return t.toMSecsSinceEpoch();
}
} // namespace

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
    case HallEvent::Kind::DayReset:
    case HallEvent::Kind::NewDay:
    case HallEvent::Kind::DayRestored:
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
    };
    std::vector<Stream> streams;
    bool freeCounter = false;
    for (int k = 1; k <= kCounters; ++k) {
        const Counter& c = m_counters[size_t(k)];
        if (c.recentKeys.empty() || !open(c, nowMs))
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
        const double share = calls[size_t(key)] / total;
        const bool free = c.state != Counter::State::Serving;
        freeCounter = freeCounter || free;
        double cycle = 0;
        for (int j = 1; j <= kKeys; ++j)
            cycle += calls[size_t(j)] / total * paceOfKey(j, c);
        if (cycle <= 0)
            continue;
        double first = 0;
        if (!free) {
            const double current = paceOfKey(c.callKey, c);
            const double elapsed = double(nowMs - c.callMs) / 1000.0;
            first = std::max(current - elapsed, current * kMinResidual);
        }
        // A shared counter's next call goes to the other keys as often as their share says.
        first += (1.0 - share) * cycle;
        streams.push_back({first, cycle / share});
    }
    // A free counter calls the first customer at once.
    if (ahead == 0 && freeCounter)
        return 0;
    if (streams.empty())
        return std::nullopt;
    // The customer taking a ticket now is called at the (ahead + 1)th call of the key.
    double at = 0;
    for (int i = 0; i <= ahead; ++i) {
        auto s = std::min_element(streams.begin(), streams.end(),
                                  [](const Stream& a, const Stream& b) { return a.next < b.next; });
        at = s->next;
        s->next += s->step;
    }
    return int(std::lround(std::max(0.0, at)));
}

QString WaitEstimate::text(std::optional<int> seconds)
{
    if (!seconds)
        return QStringLiteral("wait unknown");
    if (*seconds < 30)
        return QStringLiteral("no wait");
    const int minutes = std::max(1, int(std::lround(*seconds / 60.0)));
    return QStringLiteral("wait ≈ %1 min").arg(minutes);
}
