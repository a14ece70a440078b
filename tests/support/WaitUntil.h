#pragma once

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>

// Runs this thread's event loop until done() holds or the limit passes, checking every few milliseconds;
// whether done() held. What is awaited may live in this loop (an in-process simulator, a socket) or on
// another thread (a writer, a process): either way the loop keeps this thread's own work going.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(2);
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}
