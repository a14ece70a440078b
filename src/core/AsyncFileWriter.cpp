/*
 * Writes one file through AtomicFile on a background thread. write() hands content over under the
 * mutex and wakes the thread. run() produces and writes the bytes outside the lock, reports
 * through the written callback, and records the result for flush(). Only the latest content handed
 * over is kept, so saves arriving faster than the disk coalesce.
 */
#include "core/AsyncFileWriter.h"

#include "core/AtomicFile.h"

#include <condition_variable>
#include <mutex>
#include <thread>

struct AsyncFileWriter::Impl
{
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    Content waiting; // empty: nothing to write
    quint64 handedOver = 0;
    quint64 finished = 0; // the latest save handed over that is written or failed
    bool lastWritten = true;
    bool stop = false;
    Written written;
    std::thread thread;

    void run(const QString& path);
};

AsyncFileWriter::AsyncFileWriter(QString path, Written written)
    : m_path(std::move(path)), d(std::make_unique<Impl>())
{
    d->written = std::move(written);
    // The thread starts only once d is set up, and the destructor joins it before d is destroyed.
    d->thread = std::thread([this] { d->run(m_path); });
}

AsyncFileWriter::~AsyncFileWriter()
{
    {
        const std::lock_guard lock(d->mutex);
        d->stop = true;
    }
    d->wake.notify_all();
    d->thread.join();
}

void AsyncFileWriter::write(Content content)
{
    {
        const std::lock_guard lock(d->mutex);
        d->waiting = std::move(content);
        ++d->handedOver;
    }
    d->wake.notify_one();
}

bool AsyncFileWriter::flush(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(d->mutex);
    const quint64 ticket = d->handedOver;
    // Waits at most timeout for everything handed over so far; false on timeout or when the last
    // write failed.
    d->done.wait_for(lock, timeout, [&] { return d->finished >= ticket; });
    return d->finished >= ticket && d->lastWritten;
}

void AsyncFileWriter::Impl::run(const QString& path)
{
    std::unique_lock lock(mutex);
    for (;;) {
        // Sleeps until there is something to write: no wake-ups of an idle process.
        wake.wait(lock, [&] { return stop || waiting; });
        // With stop set but content still waiting, the loop writes it first, so destruction
        // finishes the last save.
        if (!waiting)
            break; // stopping, with nothing left to write
        const Content content = std::move(waiting);
        waiting = nullptr;
        // E.g. write(A) then write(B) before A is taken: handedOver is 2, only B is written and
        // finished becomes 2, satisfying a flush taken at either.
        const quint64 ticket = handedOver;
        lock.unlock();
        QString error;
        const bool ok = AtomicFile::write(path, content(), &error);
        if (!ok && error.isEmpty())
            error = QStringLiteral("the file could not be written");
        // Called on the writer thread, with an empty string on success.
        if (written)
            written(ok ? QString() : error);
        lock.lock();
        finished = ticket;
        lastWritten = ok;
        done.notify_all();
    }
}
