#pragma once

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>
#include <map>
#include <vector>

// Every "now" of the system and every timer go through this seam, so tests can move time by hand.
class Clock
{
public:
    using TimerId = quint64;
    virtual ~Clock() = default;

    // Local wall-clock date and time.
    virtual QDateTime now() const = 0;
    // Monotonic milliseconds; waits and timeouts use this so they end on time across midnight.
    virtual qint64 elapsedMs() const = 0;
    // Calls fn once after ms; the returned id cancels it.
    virtual TimerId after(std::chrono::milliseconds ms, std::function<void()> fn) = 0;
    // Calls fn once after about ms (whole seconds, give or take one), on a wake-up shared with every
    // other such timer: the once-a-second refreshes and watches of an idle hall then cost the program
    // one wake-up a second between them, not one each.
    virtual TimerId afterAbout(std::chrono::milliseconds ms, std::function<void()> fn)
    {
        return after(ms, std::move(fn));
    }
    virtual void cancel(TimerId id) = 0;
};

// The real clock: QDateTime and QTimer on the event loop.
class SystemClock : public QObject, public Clock
{
    Q_OBJECT
public:
    SystemClock();
    QDateTime now() const override;
    qint64 elapsedMs() const override;
    TimerId after(std::chrono::milliseconds ms, std::function<void()> fn) override;
    TimerId afterAbout(std::chrono::milliseconds ms, std::function<void()> fn) override;
    void cancel(TimerId id) override;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    TimerId start(std::chrono::milliseconds ms, Qt::TimerType type, std::function<void()> fn);
    // The link arms and cancels a timer for nearly every frame all day: each is an event-loop timer of
    // this object, kept in a short list, without a QTimer, a signal or a map node of its own.
    struct Pending
    {
        TimerId id;
        int qtId;
        std::function<void()> fn;
    };
    std::vector<Pending> m_pending;
    TimerId m_nextId = 1;
    qint64 m_origin;
};

// A clock whose time only moves when a test says so; due timers fire in order of their due time.
class FakeClock : public Clock
{
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 12, 4), QTime(9, 0, 0)));
    QDateTime now() const override;
    qint64 elapsedMs() const override { return m_elapsed; }
    TimerId after(std::chrono::milliseconds ms, std::function<void()> fn) override;
    void cancel(TimerId id) override;

    // Moves time forward, firing every timer that falls due on the way.
    void advance(std::chrono::milliseconds ms);
    // Jumps the wall clock without firing anything (the monotonic clock does not move).
    void setNow(const QDateTime& t);
    size_t pendingCount() const { return m_pending.size(); }

private:
    struct Entry
    {
        qint64 due;
        TimerId id;
        std::function<void()> fn;
    };
    QDateTime m_start;
    qint64 m_elapsed = 0;
    qint64 m_wallOffset = 0;
    TimerId m_nextId = 1;
    std::map<TimerId, Entry> m_pending;
};

// A repeating or one-shot timer on a Clock, shaped like QTimer so windows can hold one per timer control.
class ClockTimer : public QObject
{
    Q_OBJECT
public:
    ClockTimer(Clock& clock, QObject* parent = nullptr);
    ~ClockTimer() override;

    void setInterval(std::chrono::milliseconds ms);
    std::chrono::milliseconds interval() const { return m_interval; }
    void setSingleShot(bool single) { m_singleShot = single; }
    // A timer of a second or more that need not be exact (a view's refresh, a watch): it shares its
    // wake-ups with the others (Clock::afterAbout).
    void setCoarse(bool coarse) { m_coarse = coarse; }
    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }
    void start() { setEnabled(true); }
    void stop() { setEnabled(false); }

signals:
    void timeout();

private:
    void arm();
    void fire();

    Clock& m_clock;
    std::chrono::milliseconds m_interval{0};
    bool m_enabled = false;
    bool m_singleShot = false;
    bool m_coarse = false;
    Clock::TimerId m_pending = 0;
};
