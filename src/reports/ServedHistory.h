#pragma once

#include "platform/DataDir.h"
#include "core/QueueState.h"

#include <QByteArrayView>
#include <QDate>
#include <QMutex>
#include <QObject>
#include <QThreadPool>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Reports {
constexpr int kTables = QueueState::kTables;
// Entries per counter table, index 1..4 (0 unused). Wide, so years of busy counters never wrap.
using TableCounts = std::array<qint64, kTables + 1>;

// Both ends included.
struct DateRange
{
    QDate from;
    QDate to;
    bool operator==(const DateRange&) const = default;
};

void add(TableCounts& into, const TableCounts& counts);
// A slot's number counts as an entry unless it is "0000" or blank.
bool isEntryNumber(QByteArrayView number);
// The entries of the table queues in memory, by the same rule as a day file.
TableCounts countQueues(const QueueState& queues);

DateRange monthOf(int year, int month);
DateRange yearOf(int year);
} // namespace Reports

// The served counts of the day files, remembered per file by its size, modification time and inode, so
// that counting a year again reads only the files that changed. Safe to use from several threads.
class ServedHistory
{
public:
    // What the program holds in memory for today; it is newer than today's file.
    struct Today
    {
        QDate date;
        Reports::TableCounts counts{};
    };
    // Called after each file; returning false stops the count.
    using Progress = std::function<bool(int done, int total)>;

    explicit ServedHistory(DataDir dir);

    const DataDir& dir() const { return m_dir; }
    QString dayFilePath(const QDate& date) const;

    // One day file's counts; zero when it does not exist or cannot be read.
    Reports::TableCounts countFile(const QString& path);
    // The history readers of the reports: they add into TableServedCount.
    void CountServedInFile(const QString& path, Reports::TableCounts& TableServedCount);
    // The files named for days 01..31 of the month, the year taken by its last two characters.
    void CountServedInMonth(int month, const QString& year, Reports::TableCounts& TableServedCount);

    // The counts of each range, each day counted once however many ranges hold it; nullopt when stopped.
    std::optional<std::vector<Reports::TableCounts>> count(const std::vector<Reports::DateRange>& ranges,
                                                           const std::optional<Today>& today,
                                                           const Progress& progress = {});

    // One day's file, by date: the same counts as countFile(dayFilePath(date)), but a file that has not
    // changed since it was last counted costs one stat of its name and nothing else.
    Reports::TableCounts countDay(const QDate& date) { return countDay(date, -1); }

    // The counts of a day file's content: the number lines of the four tables, read in place.
    static Reports::TableCounts countContent(QByteArrayView content);

    // Files read from disk so far (a count served from memory reads none).
    int filesRead() const { return m_reads.load(); }
    void forget();

private:
    // dirFd, when open, is the data directory: the name is then looked up in it alone.
    Reports::TableCounts countDay(const QDate& date, int dirFd);

    struct Entry
    {
        qint64 size = 0;
        qint64 mtimeNs = 0;
        quint64 inode = 0;
        Reports::TableCounts counts{};
    };
    DataDir m_dir;
    QString m_prefix;           // the directory with its separator
    QByteArray m_encodedPrefix; // the same, as the file system's bytes
    QMutex m_mutex;
    std::unordered_map<QString, Entry> m_cache;
    // By Julian day: a recount builds no names and hashes no strings.
    std::unordered_map<qint64, Entry> m_days;
    std::atomic<int> m_reads{0};
};

// Runs counts of the history off the window's thread, one at a time. A request made while one runs
// stops it and takes its place, so fast typing ends in one count of what was typed last.
class ServedCounter : public QObject
{
    Q_OBJECT
public:
    explicit ServedCounter(ServedHistory& history, QObject* parent = nullptr);
    ~ServedCounter() override;

    quint64 request(std::vector<Reports::DateRange> ranges, std::optional<ServedHistory::Today> today);
    bool busy() const { return m_running || m_pending.has_value(); }
    // Blocks until the counts asked for are delivered (tests and shutdown only).
    void waitForIdle();
    quint64 lastRequest() const { return m_lastId; }

signals:
    void progress(quint64 id, int done, int total);
    void counted(quint64 id, const std::vector<Reports::TableCounts>& counts);

private:
    struct Job
    {
        quint64 id = 0;
        std::vector<Reports::DateRange> ranges;
        std::optional<ServedHistory::Today> today;
    };
    void startPending();
    void onFinished(quint64 id, std::optional<std::vector<Reports::TableCounts>> result);

    ServedHistory& m_history;
    QThreadPool m_pool;
    std::optional<Job> m_pending;
    bool m_running = false;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    quint64 m_lastId = 0;
};
