/*
 * Counts how many numbers entered each counter table's queue, either from the queues in memory or
 * from the per-day files of the data directory. ServedHistory reads a day file's four number lines
 * and counts the slots that hold a number. It caches the result per path and per Julian day,
 * checked against the file's size, modification time and inode, so an unchanged file is not read
 * again; a mutex guards both caches. count gathers the days of several date ranges, counts each
 * day once and sums the days per range. ServedCounter runs those counts on a one-thread pool,
 * stops a running count when a new request comes, and delivers results by id through queued calls
 * on its own thread.
 */
#include "reports/ServedHistory.h"

#include "core/AtomicFile.h"
#include "core/DayFile.h"
#include "core/RecordFile.h"
#include "platform/Logging.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutexLocker>
#include <QScopeGuard>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Reports {
void add(TableCounts& into, const TableCounts& counts)
{
    for (int t = 1; t <= kTables; ++t)
        into[t] += counts[t];
}

bool isEntryNumber(QByteArrayView number)
{
    // The blank characters here are the ones trimmed() strips, so both paths agree: "  7 " counts,
    // while "    " and "0000" do not.
    if (number.size() == 4) {
        // The usual four-character slot, checked without building a trimmed copy: thousands per file.
        const char* p = number.data();
        if (std::memcmp(p, "0000", 4) == 0)
            return false;
        auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
        return !(blank(p[0]) && blank(p[1]) && blank(p[2]) && blank(p[3]));
    }
    const QByteArrayView n = number.trimmed();
    return !n.isEmpty() && n != "0000";
}

TableCounts countQueues(const QueueState& queues)
{
    TableCounts counts{};
    for (int t = 1; t <= kTables; ++t) {
        const QueueRecord& q = queues.TableQueue[t];
        for (int j = 1; j <= QueueRecord::kSlots; ++j)
            if (isEntryNumber(QByteArrayView(q.Number[j].data(), QueueRecord::kNumberLen)))
                ++counts[t];
    }
    return counts;
}

DateRange monthOf(int year, int month)
{
    // QDate gives the month's length, so monthOf(2024, 2) ends on the 29th. An invalid month gives
    // invalid dates, which count skips.
    const QDate first(year, month, 1);
    return {first, QDate(year, month, first.daysInMonth())};
}

DateRange yearOf(int year)
{
    return {QDate(year, 1, 1), QDate(year, 12, 31)};
}
} // namespace Reports

using Reports::TableCounts;

ServedHistory::ServedHistory(DataDir dir)
    : m_dir(std::move(dir)), m_prefix(m_dir.filePath(QStringLiteral("x")))
{
    // filePath of a one-letter name, minus that letter, leaves the directory with its separator.
    m_prefix.chop(1);
    m_encodedPrefix = QFile::encodeName(m_prefix);
}

QString ServedHistory::dayFilePath(const QDate& date) const
{
    // The day file's name, "yymmddnum.txt", built directly: a year is hundreds of names per count.
    char name[16];
    // year % 100 keeps two digits: 5 March 2024 gives "240305num.txt".
    std::snprintf(name, sizeof name, "%02d%02d%02dnum.txt", date.year() % 100, date.month(), date.day());
    return m_prefix + QLatin1String(name);
}

TableCounts ServedHistory::countFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st = {};
    // A missing or non-regular path counts zero and is not cached.
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    const qint64 mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_cache.find(path);
        // A hit needs the size, the nanosecond modification time and the inode all to match. A
        // file replaced by a rename gets a new inode even at the same size and time.
        if (it != m_cache.end() && it->second.size == st.st_size && it->second.mtimeNs == mtimeNs &&
            it->second.inode == quint64(st.st_ino))
            return it->second.counts;
    }
    // One buffer per thread: a year's files are all about the same size, so it is allocated once.
    thread_local QByteArray content;
    // The lock is not held while reading, so two threads may read the same file, and each stores
    // the same counts. A failed read counts zero and caches nothing.
    if (!AtomicFile::read(path, &content))
        return {};
    ++m_reads;
    const TableCounts counts = countContent(content);
    QMutexLocker lock(&m_mutex);
    m_cache[path] = Entry{qint64(st.st_size), mtimeNs, quint64(st.st_ino), counts};
    return counts;
}

TableCounts ServedHistory::countDay(const QDate& date, int dirFd)
{
    // The name as the file system's bytes, built in place: no allocation when the file is unchanged.
    char name[4096];
    const qsizetype prefix = m_encodedPrefix.size();
    // The day name is 13 characters plus a NUL; a prefix too long for the buffer falls back to the
    // path-keyed countFile.
    if (prefix + 16 > qsizetype(sizeof name))
        return countFile(dayFilePath(date));
    std::memcpy(name, m_encodedPrefix.constData(), size_t(prefix));
    std::snprintf(name + prefix, sizeof name - size_t(prefix), "%02d%02d%02dnum.txt", date.year() % 100,
                  date.month(), date.day());
    struct stat st = {};
    // With the directory open, only the bare name is looked up in it; otherwise the full path is
    // stat'ed.
    const int found = dirFd >= 0 ? ::fstatat(dirFd, name + prefix, &st, 0) : ::stat(name, &st);
    if (found != 0 || !S_ISREG(st.st_mode))
        return {};
    const qint64 mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // This cache is keyed by day alone and is separate from the path cache of countFile.
    const qint64 day = date.toJulianDay();
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_days.find(day);
        if (it != m_days.end() && it->second.size == st.st_size && it->second.mtimeNs == mtimeNs &&
            it->second.inode == quint64(st.st_ino))
            return it->second.counts;
    }
    thread_local QByteArray content;
    // The read goes by the full path even when dirFd is open.
    if (!AtomicFile::read(QFile::decodeName(name), &content))
        return {};
    ++m_reads;
    const TableCounts counts = countContent(content);
    QMutexLocker lock(&m_mutex);
    m_days[day] = Entry{qint64(st.st_size), mtimeNs, quint64(st.st_ino), counts};
    return counts;
}

namespace {
// The table queues' number lines are lines 9, 13, 17 and 21 of a day file.
constexpr int kFirstNumberLine = 9;
constexpr int kLinesPerTable = 4;
} // namespace

TableCounts ServedHistory::countContent(QByteArrayView content)
{
    TableCounts counts{};
    const char* p = content.data();
    const char* const end = p + content.size();
    // The last number line is 9 + 4 × 3 = 21, and the loop stops there without scanning the rest
    // of the file.
    constexpr int lastLine = kFirstNumberLine + kLinesPerTable * (Reports::kTables - 1);
    for (int line = 1; p < end && line <= lastLine; ++line) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* lineEnd = nl ? nl : end;
        if (line >= kFirstNumberLine && (line - kFirstNumberLine) % kLinesPerTable == 0) {
            // Read as the ledger reads it, so that the statistics never count what the day's load does not.
            const QByteArrayView numbers = RecordText::unquote(QByteArrayView(p, lineEnd - p));
            const int t = (line - kFirstNumberLine) / kLinesPerTable + 1;
            // A 10-byte number text holds two whole slots, so its last two bytes are ignored; no
            // more than kSlots are counted.
            const qsizetype whole = std::min<qsizetype>(numbers.size() / 4, QueueRecord::kSlots);
            for (qsizetype j = 0; j < whole; ++j)
                if (Reports::isEntryNumber(numbers.sliced(4 * j, 4)))
                    ++counts[t];
        }
        // A last line without a newline has already been counted, and the loop ends here.
        if (!nl)
            break;
        p = nl + 1;
    }
    return counts;
}

void ServedHistory::CountServedInFile(const QString& path, TableCounts& TableServedCount)
{
    Reports::add(TableServedCount, countFile(path));
}

void ServedHistory::CountServedInMonth(int month, const QString& year, TableCounts& TableServedCount)
{
    // For month 3 and "2024" the prefix is "2403".
    const QString yymm = year.right(2) + QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'));
    // Days past the month's end name no file and count zero.
    for (int d = 1; d <= 31; ++d)
        CountServedInFile(m_dir.filePath(yymm + QStringLiteral("%1num.txt").arg(d, 2, 10, QLatin1Char('0'))),
                          TableServedCount);
}

std::optional<std::vector<TableCounts>> ServedHistory::count(const std::vector<Reports::DateRange>& ranges,
                                                             const std::optional<Today>& today,
                                                             const Progress& progress)
{
    // Every day of the ranges once, by Julian day, in order.
    std::vector<qint64> days;
    for (const auto& r : ranges) {
        // A range with an invalid end is skipped here and keeps zero counts in the result.
        if (!r.from.isValid() || !r.to.isValid())
            continue;
        // The two ends may be given in either order.
        const qint64 from = std::min(r.from, r.to).toJulianDay(), to = std::max(r.from, r.to).toJulianDay();
        for (qint64 d = from; d <= to; ++d)
            days.push_back(d);
    }
    std::sort(days.begin(), days.end());
    // Sorted and unique, so a day in two ranges is read once. January plus 15 January–14 February
    // make 45 days, with 15–31 January added to both results.
    days.erase(std::unique(days.begin(), days.end()), days.end());
    std::vector<TableCounts> counts(days.size());
    const int total = int(days.size());
    // Each name is looked up in the directory, not walked to from the root: a recount of unchanged files
    // is little more than these lookups.
    const int dirFd = ::open(m_encodedPrefix.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const auto closeDir = qScopeGuard([dirFd] {
        if (dirFd >= 0)
            ::close(dirFd);
    });
    for (size_t i = 0; i < days.size(); ++i) {
        const QDate date = QDate::fromJulianDay(days[i]);
        // For today, the counts held in memory replace the file's, which may be older.
        counts[i] = today && today->date == date ? today->counts : countDay(date, dirFd);
        // A stop returns nullopt, but the days counted so far stay cached.
        if (progress && !progress(int(i) + 1, total))
            return std::nullopt;
    }
    std::vector<TableCounts> result(ranges.size(), TableCounts{});
    for (size_t i = 0; i < ranges.size(); ++i) {
        const auto& r = ranges[i];
        if (!r.from.isValid() || !r.to.isValid())
            continue;
        // The days are sorted, so each range's days form one contiguous span, found by binary
        // search.
        const auto first = std::lower_bound(days.begin(), days.end(), std::min(r.from, r.to).toJulianDay());
        const auto last = std::upper_bound(days.begin(), days.end(), std::max(r.from, r.to).toJulianDay());
        for (auto it = first; it != last; ++it)
            Reports::add(result[i], counts[size_t(it - days.begin())]);
    }
    return result;
}

void ServedHistory::forget()
{
    QMutexLocker lock(&m_mutex);
    // m_reads is not reset.
    m_cache.clear();
    m_days.clear();
}

ServedCounter::ServedCounter(ServedHistory& history, QObject* parent) : QObject(parent), m_history(history)
{
    // With one thread, at most one count runs at a time.
    m_pool.setMaxThreadCount(1);
}

ServedCounter::~ServedCounter()
{
    // The pending job is dropped before the running one is told to stop, and the destructor then
    // waits for it to end.
    m_pending.reset();
    if (m_cancel)
        m_cancel->store(true);
    m_pool.waitForDone();
}

quint64 ServedCounter::request(std::vector<Reports::DateRange> ranges,
                               std::optional<ServedHistory::Today> today)
{
    // A new request replaces any pending one. A running count is only told to stop, and onFinished
    // then starts this one.
    m_pending = Job{++m_lastId, std::move(ranges), std::move(today)};
    if (m_running) {
        m_cancel->store(true);
        return m_lastId;
    }
    startPending();
    return m_lastId;
}

void ServedCounter::startPending()
{
    if (!m_pending)
        return;
    Job job = std::move(*m_pending);
    m_pending.reset();
    m_running = true;
    // Each job captures its own flag, so replacing m_cancel for a later job leaves this job's flag
    // as it is.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    m_cancel = cancel;
    // The destructor waits for the pool, so this object outlives the job; events it posts to a
    // destroyed object are dropped with it.
    m_pool.start([this, job = std::move(job), cancel] {
        int reported = 0;
        auto result = m_history.count(job.ranges, job.today, [&](int done, int total) {
            if (cancel->load())
                return false;
            // A few updates a second are enough for a progress bar; one per file would flood the loop.
            if (done == total || done - reported >= 16) {
                reported = done;
                // Queued to this object's thread, where the signal is emitted.
                QMetaObject::invokeMethod(
                    this, [this, id = job.id, done, total] { emit progress(id, done, total); },
                    Qt::QueuedConnection);
            }
            return true;
        });
        QMetaObject::invokeMethod(
            this, [this, id = job.id, result = std::move(result)] { onFinished(id, result); },
            Qt::QueuedConnection);
    });
}

void ServedCounter::onFinished(quint64 id, std::optional<std::vector<TableCounts>> result)
{
    m_running = false;
    // A stopped count gives no result, and a finished one is dropped when a newer request waits,
    // so counts are emitted only for the request that came last.
    if (result && !m_pending) {
        qCDebug(lcReports) << "count" << id << "done";
        emit counted(id, *result);
    }
    startPending();
}

void ServedCounter::waitForIdle()
{
    while (busy()) {
        m_pool.waitForDone();
        // Delivers the queued onFinished, which may start the pending job; the loop then waits for
        // that job too.
        QCoreApplication::sendPostedEvents(this);
    }
}
