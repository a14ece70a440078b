#pragma once

// A watchdog on a thread of its own that asks the main thread's event loop to answer every interval and
// keeps the longest time it took: a frozen loop shows as a long answer (or none at all).
#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class LoopWatch
{
public:
    explicit LoopWatch(std::chrono::milliseconds interval = std::chrono::milliseconds(1000))
        : m_interval(interval), m_thread([this] { run(); })
    {
    }
    ~LoopWatch()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    LoopWatch(const LoopWatch&) = delete;
    LoopWatch& operator=(const LoopWatch&) = delete;

    // The longest wait for an answer so far, the one still open included.
    std::chrono::milliseconds longest() const
    {
        const qint64 asked = m_s->askedAt.load();
        const qint64 open = asked ? nowMs() - asked : 0;
        return std::chrono::milliseconds(std::max<qint64>(m_s->longest.load(), open));
    }
    int answers() const { return m_s->answers.load(); }

private:
    static qint64 nowMs()
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            if (!m_s->askedAt.load()) {
                const qint64 asked = nowMs();
                m_s->askedAt = asked;
                // The answer may come after this watch is gone; it only touches the shared state.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [s = m_s, asked] {
                        s->longest = std::max<qint64>(s->longest.load(), nowMs() - asked);
                        ++s->answers;
                        s->askedAt = 0;
                    },
                    Qt::QueuedConnection);
            }
            m_wake.wait_for(lock, m_interval, [this] { return m_stop; });
        }
    }

    std::chrono::milliseconds m_interval;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    struct Shared
    {
        std::atomic<qint64> askedAt{0};
        std::atomic<qint64> longest{0};
        std::atomic<int> answers{0};
    };
    std::shared_ptr<Shared> m_s = std::make_shared<Shared>();
    std::thread m_thread;
};
