/*
 * Queues hall events on the caller's thread and writes them to the journal file from a thread of
 * its own. onHallEvent pushes onto the shared queue under the mutex and wakes the writer only when
 * that queue was empty. run() waits, gathers for a moment, moves the queue into the backlog and
 * writes it with the lock released. writeBacklog opens the file when needed and writes in
 * transactions. On failure the unwritten events stay in the backlog and the journal counts as
 * failing until a later pass writes them all. flush() takes a ticket that run() answers by raising
 * flushDone after each pass.
 */
#include "journal/Journal.h"

#include "journal/JournalFile.h"
#include "journal/JournalWriter.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QStorageInfo>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

Q_LOGGING_CATEGORY(lcJournal, "qc.journal")

namespace {
// A catch-up after a long outage goes in transactions of this many events, so none grows huge.
constexpr size_t kEventsPerTransaction = 5000;
} // namespace

struct Journal::Impl
{
    Impl(Journal& owner, Options o) : q(owner), options(std::move(o)) {}

    Journal& q;
    const Options options;

    // Shared with the hall's thread, under the mutex.
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable flushed;
    std::deque<HallEvent> queue;
    bool stop = false;
    // flushAsked counts flush requests; flushDone is the latest request a pass of run() had seen
    // before it wrote, so a flush is answered only by a pass that began after it.
    quint64 flushAsked = 0;
    quint64 flushDone = 0;
    // Counts events from queueing until written, in the queue and the backlog alike; atomic so
    // onHallEvent can check the bound without the lock.
    std::atomic<qint64> waiting{0};
    std::atomic<qint64> dropped{0};
    std::atomic<bool> failing{false};

    // The writer thread's own.
    std::deque<HallEvent> backlog;
    QString connection;
    std::unique_ptr<JournalWriter> writer;
    // Whether this file needs no integrity check: set after the first successful open, and by
    // setAside so a freshly started file is not checked.
    bool checked = false;
    // The part of dropped already reported in a recovered message, so each message names only
    // losses since the last one.
    qint64 droppedTold = 0;
    // Running total of events the writer skipped; the warning about them is logged only while this
    // is still zero.
    qint64 skippedSeqs = 0;
    // The day prune last succeeded, so pruning runs at most once a day.
    QDate prunedOn;
    std::thread thread;

    void run();
    void writeBacklog();
    bool open(QString* why);
    void close();
    bool roomLeft(QString* why) const;
    bool setAside(const QString& reason);
    void fail(const QString& why);
    void prune();
};

Journal::Journal(Options options, QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>(*this, std::move(options)))
{
    // The writer starts at once and runs until the destructor sets stop; d is already built by the
    // initializer list.
    d->thread = std::thread([this] { d->run(); });
}

Journal::~Journal()
{
    {
        const std::lock_guard lock(d->mutex);
        // Set under the mutex so run's wait predicate sees it; the join then waits for the last
        // pass, which writes what is queued once.
        d->stop = true;
    }
    d->wake.notify_all();
    d->thread.join();
}

void Journal::onHallEvent(const HallEvent& event)
{
    // waiting includes the backlog, so while the file fails, events beyond maxWaiting are only
    // counted in dropped and never queued.
    if (d->waiting.load(std::memory_order_relaxed) >= d->options.maxWaiting) {
        d->dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    bool first = false;
    {
        const std::lock_guard lock(d->mutex);
        first = d->queue.empty();
        d->queue.push_back(event);
    }
    d->waiting.fetch_add(1, std::memory_order_relaxed);
    // Only the first event of a batch wakes the writer: it then gathers for a while and takes the rest
    // itself, so a ticket's few events do not each switch threads on the hall's path.
    if (first)
        d->wake.notify_one();
}

bool Journal::flush(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(d->mutex);
    // With flushAsked and flushDone both 3, this call takes ticket 4 and waits until a pass
    // records flushDone 4, or the timeout passes.
    const quint64 ticket = ++d->flushAsked;
    d->wake.notify_all();
    d->flushed.wait_for(lock, timeout, [&] { return d->flushDone >= ticket; });
    // Whether the wait timed out is not returned: the result is true only when nothing is queued
    // or held in the backlog.
    return d->queue.empty() && d->waiting.load() == 0;
}

qint64 Journal::waiting() const
{
    return d->waiting.load();
}

qint64 Journal::dropped() const
{
    return d->dropped.load();
}

bool Journal::writing() const
{
    return !d->failing.load();
}

QString Journal::path() const
{
    return d->options.path;
}

void Journal::Impl::run()
{
    // The name includes this object and the thread, since a QSqlDatabase connection is used from
    // the thread that made it.
    connection = JournalFile::connectionName("writer", this);
    std::unique_lock lock(mutex);
    for (;;) {
        // While failing, new events do not wake the writer; only stop, a flush or the retry
        // interval does.
        const auto due = [&] { return stop || flushAsked > flushDone || (!queue.empty() && !failing); };
        // An open, healthy journal has nothing to do until an event or a flush comes: the writer sleeps
        // until then, rather than waking the idle hall's process every second.
        if (failing)
            wake.wait_for(lock, options.retryEvery, due);
        else if (writer)
            wake.wait(lock, due);
        else
            wake.wait_for(lock, std::chrono::milliseconds(1000), due);
        // Gather a little, so a busy hall costs a few commits a second rather than one per event.
        if (!stop && flushAsked == flushDone && !queue.empty() && !failing)
            wake.wait_for(lock, options.gather, [&] { return stop || flushAsked > flushDone; });
        // The whole queue moves into the backlog, so onHallEvent's next push finds it empty and
        // wakes the writer again.
        while (!queue.empty()) {
            backlog.push_back(std::move(queue.front()));
            queue.pop_front();
        }
        // Read before unlocking, so flushDone answers only flushes asked before this write
        // started.
        const bool stopping = stop;
        const quint64 asked = flushAsked;
        lock.unlock();
        // With no writer the pass tries to open even with nothing to write, so a file that would
        // not open is retried while the hall is idle.
        if (!backlog.empty() || !writer)
            writeBacklog();
        lock.lock();
        flushDone = asked;
        flushed.notify_all();
        // Stops only if no events arrived during the last write; otherwise another pass writes
        // them first.
        if (stopping && queue.empty())
            break;
    }
    lock.unlock();
    // Events still in the backlog here are only logged; nothing else keeps them.
    if (!backlog.empty())
        qCWarning(lcJournal).noquote() << backlog.size() << "events could not be written to the journal"
                                       << options.path << "before the end";
    close();
    // Removed after close() has dropped the writer and closed the database.
    QSqlDatabase::removeDatabase(connection);
}

bool Journal::Impl::roomLeft(QString* why) const
{
    if (options.reserveBytes <= 0)
        return true;
    QStorageInfo storage(QFileInfo(options.path).absolutePath());
    const qint64 free = storage.bytesAvailable();
    // A disk size that cannot be read counts as room. Example: reserve 8 MiB with 5 MiB free
    // returns false with "only 5120 KB free".
    if (!storage.isValid() || free < 0 || free >= options.reserveBytes)
        return true;
    *why = QStringLiteral("only %1 KB free on its disk, which the day file needs").arg(free / 1024);
    return false;
}

bool Journal::Impl::open(QString* why)
{
    if (!roomLeft(why))
        return false;
    QSqlDatabase db = QSqlDatabase::contains(connection)
                          ? QSqlDatabase::database(connection, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    const bool existed = QFileInfo::exists(options.path);
    // The integrity check runs only for a file that existed before and has not been checked yet.
    switch (JournalFile::openForWriting(db, options.path, existed && !checked, why)) {
    case JournalFile::Opened::Ok:
        break;
    case JournalFile::Opened::Damaged:
        db.close();
        if (!setAside(*why))
            return false;
        // setAside moved the file away and set checked, so this opens a new file at the same path
        // without a check.
        return open(why);
    case JournalFile::Opened::Newer:
    case JournalFile::Opened::Failed:
        db.close();
        return false;
    }
    checked = true;
    writer = std::make_unique<JournalWriter>(db);
    if (!writer->ready()) {
        *why = writer->lastError();
        close();
        return false;
    }
    // Pruning follows each successful open, at most once a day.
    prune();
    return true;
}

void Journal::Impl::close()
{
    writer.reset();
    if (QSqlDatabase::contains(connection))
        QSqlDatabase::database(connection, false).close();
}

bool Journal::Impl::setAside(const QString& reason)
{
    // Closed first so the file is not held open while it is renamed.
    close();
    QString why;
    const QString kept = JournalFile::setAside(options.path, QDateTime::currentDateTime(), &why);
    if (kept.isEmpty()) {
        fail(QStringLiteral("it is damaged (%1) and %2").arg(reason, why));
        return false;
    }
    checked = true; // the new one is ours
    const QString text =
        QObject::tr("The journal was damaged (%1); it is kept as %2 and a new one is started.")
            .arg(reason, QFileInfo(kept).fileName());
    qCWarning(lcJournal).noquote() << text;
    emit q.problem(text);
    return true;
}

void Journal::Impl::fail(const QString& why)
{
    // Only the call that turns failing on reports, so the operator hears once per episode;
    // writeBacklog clears it after a full write.
    if (failing.exchange(true))
        return;
    const QString text =
        QObject::tr("The journal %1 cannot be written (%2); the hall goes on, its events wait "
                    "in memory and are written when it can.")
            .arg(options.path, why);
    qCWarning(lcJournal).noquote() << text;
    emit q.problem(text);
}

void Journal::Impl::prune()
{
    if (options.keepYears <= 0 || !writer)
        return;
    const QDate today = QDate::currentDate();
    if (prunedOn == today)
        return;
    QString why;
    JournalFile::Failure failure = JournalFile::Failure::None;
    // With keepYears 2 the cutoff is today two years back; prunedOn is set only on success, so a
    // failed prune is tried again at the next open or new day.
    if (writer->prune(today.addYears(-options.keepYears), &why, &failure))
        prunedOn = today;
    else
        qCWarning(lcJournal).noquote() << "the journal's old years could not be deleted:" << why;
}

void Journal::Impl::writeBacklog()
{
    QString why;
    if (!writer && !open(&why)) {
        fail(why);
        return;
    }
    // Checked even with an open writer, so a disk filling up stops writing before the reserve is
    // used.
    if (!roomLeft(&why)) {
        fail(why);
        return;
    }
    // Taken before the loop: recovery is announced only when this pass writes the whole backlog.
    const bool wasFailing = failing.load();
    qint64 written = 0;
    bool newDay = false;
    bool setAsideOnce = false;
    while (!backlog.empty()) {
        // 12000 waiting events go as 5000, 5000 and 2000; each committed chunk leaves the backlog,
        // so a later failure keeps only the unwritten ones.
        const size_t n = std::min(backlog.size(), kEventsPerTransaction);
        const std::vector<HallEvent> chunk(backlog.begin(), backlog.begin() + qsizetype(n));
        JournalFile::Failure failure = JournalFile::Failure::None;
        qint64 skipped = 0;
        if (!writer->write(chunk, &why, &failure, &skipped)) {
            // A damaged file is set aside and replaced at most once per call, and the same chunk
            // is tried again in the new file.
            if (failure == JournalFile::Failure::Damaged && !setAsideOnce) {
                setAsideOnce = true;
                if (setAside(why) && open(&why))
                    continue;
            }
            // Any other failure drops the writer so a later pass reopens the file; the backlog is
            // kept.
            close();
            fail(why);
            return;
        }
        if (skipped > 0 && skippedSeqs == 0)
            qCWarning(lcJournal) << skipped
                                 << "events carried numbers already in the journal and were not kept"
                                 << "(the event sequence file went back)";
        // Skipped events still leave the backlog and count as written.
        skippedSeqs += skipped;
        for (const HallEvent& e : chunk)
            newDay = newDay || e.kind == HallEvent::Kind::NewDay;
        backlog.erase(backlog.begin(), backlog.begin() + qsizetype(n));
        waiting.fetch_sub(qint64(n));
        written += qint64(n);
    }
    // A new day in what was written prunes again.
    if (newDay)
        prune();
    if (wasFailing) {
        failing = false;
        // With dropped 150 and droppedTold 100, 50 are reported lost and droppedTold becomes 150.
        const qint64 lost = dropped.load() - droppedTold;
        droppedTold += lost;
        QString text =
            QObject::tr("The journal is written again; %1 events that waited are in it.").arg(written);
        if (lost > 0)
            text += QObject::tr(" %1 events did not fit in memory and are missing from it.").arg(lost);
        qCInfo(lcJournal).noquote() << text;
        emit q.recovered(text);
    }
}
