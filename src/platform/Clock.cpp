/*
 * Implements the real and the fake clock and a QTimer-like timer on top of either. SystemClock
 * gives each timer an id of its own backed by a Qt event-loop timer of this object; timerEvent
 * kills that Qt timer, drops the entry and runs the callback, so each timer fires at most once.
 * FakeClock keeps due times in elapsed milliseconds and fires them only inside advance. ClockTimer
 * holds at most one pending id on its Clock and, unless single-shot, arms a new one each time the
 * old one fires.
 */
#include "platform/Clock.h"

#include <QTimerEvent>

#include <algorithm>
#include <chrono>

using namespace std::chrono;

// Only differences of this value mean anything, so elapsedMs subtracts the origin taken when the
// clock was built.
static qint64 monotonicMs()
{
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

SystemClock::SystemClock() : m_origin(monotonicMs()) {}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

qint64 SystemClock::elapsedMs() const
{
    // Example: origin 1000 and now 4500 give 3500.
    return monotonicMs() - m_origin;
}

Clock::TimerId SystemClock::after(milliseconds ms, std::function<void()> fn)
{
    return start(ms, Qt::PreciseTimer, std::move(fn));
}

Clock::TimerId SystemClock::afterAbout(milliseconds ms, std::function<void()> fn)
{
    // Qt fires very coarse timers on whole seconds, all of them in one turn of the event loop.
    return start(ms, ms >= 1s ? Qt::VeryCoarseTimer : Qt::PreciseTimer, std::move(fn));
}

Clock::TimerId SystemClock::start(milliseconds ms, Qt::TimerType type, std::function<void()> fn)
{
    // Ids start at 1, so 0 stays free to mean "nothing pending" in ClockTimer.
    const TimerId id = m_nextId++;
    // A negative wait is clamped to 0, which fires on the next turn of the event loop.
    const int qtId = startTimer(std::max(ms, 0ms), type);
    // startTimer returns 0 when it cannot start; the id then has no entry, so cancel finds nothing
    // and nothing ever fires.
    if (qtId == 0)
        return id; // no event loop to fire it: a timer that never comes, as Qt's own would be
    m_pending.push_back({id, qtId, std::move(fn)});
    return id;
}

void SystemClock::timerEvent(QTimerEvent* event)
{
    const int qtId = event->timerId();
    // Qt timers repeat, so it is killed before anything else to make this a one-shot.
    killTimer(qtId);
    const auto it = std::find_if(m_pending.begin(), m_pending.end(),
                                 [qtId](const Pending& p) { return p.qtId == qtId; });
    // An event for a Qt timer that is not in the list is ignored.
    if (it == m_pending.end())
        return;
    // Taken out first: what it runs may arm or cancel timers.
    std::function<void()> fn = std::move(it->fn);
    m_pending.erase(it);
    fn();
}

void SystemClock::cancel(TimerId id)
{
    const auto it =
        std::find_if(m_pending.begin(), m_pending.end(), [id](const Pending& p) { return p.id == id; });
    if (it == m_pending.end())
        return;
    // Cancelling an unknown or already fired id falls through above as a no-op.
    killTimer(it->qtId);
    m_pending.erase(it);
}

FakeClock::FakeClock(QDateTime start) : m_start(std::move(start)) {}

QDateTime FakeClock::now() const
{
    // Wall time is the start plus the monotonic time plus any jump made by setNow.
    return m_start.addMSecs(m_elapsed + m_wallOffset);
}

Clock::TimerId FakeClock::after(milliseconds ms, std::function<void()> fn)
{
    const TimerId id = m_nextId++;
    // The map is keyed by id, which only grows, so iterating it visits timers in the order they
    // were armed.
    m_pending[id] = Entry{m_elapsed + std::max<qint64>(0, ms.count()), id, std::move(fn)};
    return id;
}

void FakeClock::cancel(TimerId id)
{
    m_pending.erase(id);
}

void FakeClock::advance(milliseconds ms)
{
    const qint64 target = m_elapsed + ms.count();
    for (;;) {
        // Earliest due first; equal due times in the order they were armed.
        auto next = m_pending.end();
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
            // The strict < keeps the first one found among equal due times, which is the lowest
            // id.
            if (it->second.due <= target && (next == m_pending.end() || it->second.due < next->second.due))
                next = it;
        }
        if (next == m_pending.end())
            break;
        m_elapsed = std::max(m_elapsed, next->second.due);
        // The callback may arm new timers; the outer loop scans again, so one falling due before
        // the target fires in this same advance, e.g. at 300 arming 200 within advance(1000) fires
        // at 500.
        auto fn = std::move(next->second.fn);
        m_pending.erase(next);
        fn();
    }
    // Time lands on the target even when no timer fired.
    m_elapsed = target;
}

void FakeClock::setNow(const QDateTime& t)
{
    // Example: with 60000 ms elapsed and t one hour after the start, the offset is 3600000 - 60000
    // = 3540000, so now() returns t.
    m_wallOffset = m_start.msecsTo(t) - m_elapsed;
}

ClockTimer::ClockTimer(Clock& clock, QObject* parent) : QObject(parent), m_clock(clock) {}

ClockTimer::~ClockTimer()
{
    // A pending callback captures this and must not run after the timer is gone.
    if (m_pending)
        m_clock.cancel(m_pending);
}

void ClockTimer::setInterval(milliseconds ms)
{
    m_interval = ms;
    // Changing the interval of a running timer restarts its countdown from now.
    if (m_enabled)
        arm();
}

void ClockTimer::setEnabled(bool on)
{
    m_enabled = on;
    if (on) {
        // Starting a timer that is already running restarts its countdown.
        arm();
    } else if (m_pending) {
        m_clock.cancel(m_pending);
        m_pending = 0;
    }
}

void ClockTimer::arm()
{
    if (m_pending)
        m_clock.cancel(m_pending);
    m_pending = 0;
    // An interval of 0 means a disabled timer control, as the windows use it.
    if (m_interval.count() <= 0)
        return;
    auto fn = [this] { fire(); };
    // The lambda captures this; the destructor's cancel keeps it from outliving the object.
    m_pending = m_coarse ? m_clock.afterAbout(m_interval, fn) : m_clock.after(m_interval, fn);
}

void ClockTimer::fire()
{
    // The id has fired and is gone from the clock, so it must not be cancelled later.
    m_pending = 0;
    if (!m_enabled)
        return;
    // A repeating timer is re-armed before timeout is emitted, so a slot that calls stop() cancels
    // the new one.
    if (m_singleShot)
        m_enabled = false;
    else
        arm();
    emit timeout();
}
