// The service levels of a year of a busy branch: 150,000 tickets (about 500 a day over 300 working days,
// two keys, four counters, transfers now and then) written straight into a journal through the journal's
// own writer, then read by key for the year cold (the file's pages dropped from the page cache first),
// warm, and for one day. The figures to hold: the year cold within 1 s, warm within 100 ms, a day within
// 20 ms. QC_BENCH_JOURNAL=PATH keeps the generated file there and reuses it on the next run.
#include "QtBenchmarkMain.h"

#include "core/HallEvent.h"
#include "journal/JournalFile.h"
#include "journal/JournalWriter.h"
#include "journal/ServiceLevels.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {
// kTickets / kDays gives exactly 500 tickets a day.
constexpr int kTickets = 150'000;
constexpr int kDays = 300;
const QDate kFirstDay(2025, 1, 2);

// Takes the event by value and returns it stamped. The sequence number and time are set only after
// a day's events are sorted into time order.
HallEvent at(HallEvent e, quint64 seq, const QDateTime& t)
{
    e.seq = seq;
    e.time = t;
    return e;
}

// One working day: arrivals spread over 08:00-17:00, the four counters serving in turn, a log-normal-ish
// service time, one ticket in twelve transferred, one in fifty never called.
std::vector<HallEvent> dayEvents(const QDate& day, int tickets, quint64& seq, QRandomGenerator& random)
{
    // Pairs an event with its time in milliseconds, so the day can be sorted before sequence
    // numbers are handed out.
    struct Timed
    {
        qint64 ms;
        HallEvent e;
    };
    std::vector<Timed> out;
    const QDateTime open(day, QTime(8, 0));
    // Indexed by counter 1 to 4, with index 0 unused. Each entry is the millisecond its counter
    // becomes free; all start at 08:00.
    std::array<qint64, 5> freeAt{};
    freeAt.fill(open.toMSecsSinceEpoch());
    // Indexed by key 1 and 2, with index 0 unused, so each key numbers its own tickets from 0001.
    std::array<int, 3> numbers{0, 0, 0};
    for (int i = 0; i < tickets; ++i) {
        const int key = 1 + int(random.bounded(2));
        // Arrivals are spaced evenly over nine hours, plus up to 30 s of jitter. With 500 tickets,
        // ticket 250 is taken at 08:00 + 4.5 h, about 12:30.
        const qint64 taken =
            open.toMSecsSinceEpoch() + qint64(i) * 9 * 3600 * 1000 / tickets + qint64(random.bounded(30000));
        const QByteArray number = QByteArray::number(++numbers[size_t(key)]).rightJustified(4, '0');
        // A key-1 ticket is issued at unit 255 and printed at 254; a key-2 ticket at 170 and 253.
        // The print follows 2 s later.
        out.push_back({taken, HallEvent::ticketIssued(key == 1 ? 255 : 170, key, number, 3)});
        out.push_back({taken + 2000, HallEvent::ticketPrinted(key == 1 ? 254 : 253, number, true)});
        // One ticket in fifty is issued and printed but never called or finished.
        if (random.bounded(50) == 0)
            continue;
        // Key 1 is served by counter 1 or 2, key 2 by counter 3 or 4.
        int counter = key == 1 ? 1 + int(random.bounded(2)) : 3 + int(random.bounded(2));
        // A number is called at least 5 s after it was taken, and not before its counter is free,
        // so a busy counter pushes the call later.
        const qint64 called = std::max(taken + 5000, freeAt[size_t(counter)]);
        // 60 s times e^(1.2 + u), with u uniform in [-0.5, 0.5), so a service runs from about 121
        // s (e^0.7) to about 328 s (e^1.7).
        const qint64 service = qint64(60000 * std::exp(1.2 + 0.5 * (random.generateDouble() - 0.5) * 2));
        out.push_back({called, HallEvent::numberCalled(counter, number, key, 1)});
        qint64 end = called + service;
        // One ticket in twelve moves along the ring 1→2→3→4→1. The first counter is freed at the
        // transfer, the next calls the number at least 3 s later, and serves it for half the
        // original service time.
        if (random.bounded(12) == 0) {
            const int to = counter % 4 + 1;
            out.push_back({end, HallEvent::numberTransferred(counter, to, number)});
            freeAt[size_t(counter)] = end;
            counter = to;
            const qint64 again = std::max(end + 3000, freeAt[size_t(counter)]);
            out.push_back({again, HallEvent::numberCalled(counter, number, 0, 1)});
            end = again + service / 2;
        }
        // Seconds from the first call, so for a transferred ticket the figure includes the time at
        // both counters.
        out.push_back({end, HallEvent::numberFinished(counter, number, int((end - called) / 1000))});
        freeAt[size_t(counter)] = end;
    }
    // A stable sort keeps events with equal times in the order they were generated.
    std::stable_sort(out.begin(), out.end(), [](const Timed& a, const Timed& b) { return a.ms < b.ms; });
    std::vector<HallEvent> events;
    events.reserve(out.size() + 1);
    for (const Timed& t : out)
        events.push_back(at(t.e, seq++, QDateTime::fromMSecsSinceEpoch(t.ms)));
    // A new-day event at 00:00:05 of the next day closes each day; the reserve of size + 1 leaves
    // room for it.
    events.push_back(at(HallEvent::newDay(), seq++, QDateTime(day.addDays(1), QTime(0, 0, 5))));
    return events;
}

bool generateYear(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    // Any old file is removed, so the year is always written from scratch; writing stops at the
    // first day that fails.
    QFile::remove(path);
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("generate"));
        QString why;
        if (JournalFile::openForWriting(db, path, false, &why) != JournalFile::Opened::Ok) {
            std::fprintf(stderr, "cannot create %s: %s\n", qPrintable(path), qPrintable(why));
            return false;
        }
        // Skips the sync of each commit while the year is generated; only the generation's own
        // time sees this.
        QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous=OFF"));
        JournalWriter writer(db);
        QRandomGenerator random(2025);
        quint64 seq = 1;
        for (int d = 0; d < kDays && ok; ++d) {
            const int tickets = kTickets / kDays;
            // Adding d / 6 skips one date after every six working days: d = 6 lands on day 7. The
            // 300 working days end at day 348.
            QDate day = kFirstDay.addDays(d + d / 6); // six days a week
            ok = writer.write(dayEvents(day, tickets, seq, random), &why, nullptr);
            if (!ok)
                std::fprintf(stderr, "writing: %s\n", qPrintable(why));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("generate"));
    std::fprintf(stderr, "generated %d tickets in %s: %.1f MB in %.1f s\n", kTickets, qPrintable(path),
                 double(QFileInfo(path).size()) / 1e6, double(timer.elapsed()) / 1000.0);
    return ok;
}

// Resolved once, on the first call. If QC_BENCH_JOURNAL names a file that exists, it is reused as
// it stands. An empty result means generation failed, and every benchmark then skips.
const QString& yearJournal()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString kept = qEnvironmentVariable("QC_BENCH_JOURNAL");
        const QString p = kept.isEmpty() ? dir.filePath(QStringLiteral("journal.sqlite")) : kept;
        if (!QFileInfo::exists(p) && !generateYear(p))
            return QString();
        return p;
    }();
    return path;
}

void dropFromPageCache(const QString& path)
{
    // Covers the file and its -wal beside it; a file that is missing is skipped. The data is
    // synced first because dirty pages are not dropped by POSIX_FADV_DONTNEED.
    for (const char* suffix : {"", "-wal"}) {
        const int fd = ::open(QFile::encodeName(path + QLatin1String(suffix)).constData(), O_RDONLY);
        if (fd < 0)
            continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

void compute(benchmark::State& state, const LevelQuery& query)
{
    QString error;
    // A new reader is opened on each call, so its opening cost is part of every timed iteration.
    const auto levels = ServiceLevelReader(yearJournal()).compute(query, &error);
    if (!levels) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    // Using a figure from the result keeps the computation from being optimized away.
    benchmark::DoNotOptimize(levels->total.waitP50);
    state.counters["tickets"] = double(levels->total.tickets);
}

LevelQuery yearBy(LevelGrouping by)
{
    LevelQuery q;
    q.from = kFirstDay;
    // kDays * 7 / 6 + 7 is 357 days, which reaches past the last working day at day 348.
    q.to = kFirstDay.addDays(kDays * 7 / 6 + 7);
    q.by = by;
    return q;
}

void BM_YearByKeyCold(benchmark::State& state)
{
    if (yearJournal().isEmpty())
        return state.SkipWithError("no journal");
    for (auto _ : state) {
        // Timing is paused so that dropping the cache is not counted in the cold read.
        state.PauseTiming();
        dropFromPageCache(yearJournal());
        state.ResumeTiming();
        compute(state, yearBy(LevelGrouping::Key));
    }
}
// A fixed five iterations, each started cold.
BENCHMARK(BM_YearByKeyCold)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_YearByKeyWarm(benchmark::State& state)
{
    if (yearJournal().isEmpty())
        return state.SkipWithError("no journal");
    for (auto _ : state)
        compute(state, yearBy(LevelGrouping::Key));
}
BENCHMARK(BM_YearByKeyWarm)->Unit(benchmark::kMillisecond);

void BM_YearByCounterWarm(benchmark::State& state)
{
    if (yearJournal().isEmpty())
        return state.SkipWithError("no journal");
    for (auto _ : state)
        compute(state, yearBy(LevelGrouping::Counter));
}
BENCHMARK(BM_YearByCounterWarm)->Unit(benchmark::kMillisecond);

void BM_DayByKey(benchmark::State& state)
{
    if (yearJournal().isEmpty())
        return state.SkipWithError("no journal");
    LevelQuery q;
    // Day 100 is a working day: d = 86 gives 86 + 86 / 6 = 100, so the query covers 500 tickets.
    q.from = q.to = kFirstDay.addDays(100);
    for (auto _ : state)
        compute(state, q);
}
BENCHMARK(BM_DayByKey)->Unit(benchmark::kMillisecond);
} // namespace
