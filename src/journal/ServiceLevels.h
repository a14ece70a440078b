#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <vector>

// How long customers waited and were served, over a date range of the journal, grouped one way. The
// figures a branch manager asks for first; the window, quvelcall-report, the web API and the head
// office all give the same fields with the same definitions:
//   waiting time: the ticket taken to its first call;
//   service time: the first call to the finish;
//   within target: called within the key's target wait, of the tickets called (a ticket never called
//   counts against the target once its wait has passed it).
enum class LevelGrouping
{
    Key,
    Counter,
    Hour,
    Day
};

struct LevelQuery
{
    QDate from;
    QDate to; // inclusive
    LevelGrouping by = LevelGrouping::Key;
    // The target wait per key in seconds; a key not named here has defaultTargetWait.
    std::map<int, int> targetWaitSeconds;
    static constexpr int kDefaultTargetWait = 600;
    int defaultTargetWait = kDefaultTargetWait;
};

// The service-time bands: 0-3, 3-6, 6-9, 9-12, 12-15 and 15+ minutes.
constexpr int kServiceBands = 6;

// The waiting-time distribution's buckets: 0-1, 1-2, ... minutes, the last one holding the rest.
constexpr int kWaitMinuteBuckets = 31;

struct LevelRow
{
    // The grouping value as reports show it: key "1", counter "3", hour "09", day "2026-12-13"; the
    // total row has "total".
    QString group;
    qint64 tickets = 0;
    qint64 called = 0;
    qint64 finished = 0;
    qint64 neverCalled = 0;
    // Seconds; empty when no ticket of the row was called (or finished, for the service times).
    std::optional<double> waitP50, waitP90, waitP95, waitMax;
    std::optional<double> withinTargetPct;
    std::optional<double> serviceP50, serviceP90;
    std::array<qint64, kServiceBands> serviceBands{};
    // Counters only: the share of the counter's open time spent serving.
    std::optional<double> busyPct;
};

struct LevelHour
{
    int hour = 0; // 0-23, local time
    qint64 arrivals = 0;
    qint64 calls = 0;
};

struct LevelDay
{
    QDate day;
    std::optional<double> withinTargetPct;
};

struct ServiceLevels
{
    LevelQuery query;
    std::vector<LevelRow> rows; // in grouping order
    LevelRow total;
    std::vector<LevelHour> perHour;  // 24 entries
    std::vector<LevelDay> perDay;    // one per day of the range
    std::vector<qint64> waitMinutes; // how many waited 0-1, 1-2, ... minutes; the last bucket holds the rest
};

// Reads the service levels of a journal file. Opens its own read-only connection, so it may run on any
// thread while the journal writes. progress (0-100) is called on the calling thread and may be empty.
class ServiceLevelReader
{
public:
    explicit ServiceLevelReader(QString journalPath);
    // Empty with *error set when the journal is missing, damaged or of a newer schema.
    std::optional<ServiceLevels> compute(const LevelQuery& query, QString* error,
                                         const std::function<void(int)>& progress = {}) const;

private:
    QString m_path;
};

// The one written form, shared by the report command, the window's exports and the web API: JSON as
// {"from", "to", "by", "rows": [...], "total": {...}} with the grouping value under the name of the
// grouping ("key", "counter", "hour", "day"), the fields tickets, called, finished, never_called,
// wait_p50_s, wait_p90_s, wait_p95_s, wait_max_s, within_target_pct, service_p50_s, service_p90_s
// (null when empty), and for the extras the window uses: service_bands, busy_pct, per_hour, per_day,
// wait_minutes.
QJsonObject serviceLevelsToJson(const ServiceLevels& levels);
QString serviceLevelsToCsv(const ServiceLevels& levels);
// One row's fields in those forms, without its grouping value: for a report that groups its own way
// (the head office's, by branch) and must still write every figure as a branch does.
QJsonObject levelRowToJson(const LevelRow& row);
QString levelRowCsvHeader(); // "tickets,called,...,busy_pct"
QString levelRowToCsv(const LevelRow& row);
QString serviceLevelsToTable(const ServiceLevels& levels);
const char* groupingName(LevelGrouping by);
std::optional<LevelGrouping> groupingFromName(const QString& name);
