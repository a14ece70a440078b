// The year count of the statistics views over 365 full day files against `cat` of the same files, in
// one run: cold (the files dropped from the page cache first), warm, and a recount with nothing changed.
#include "core/DayFile.h"
#include "core/HallState.h"
#include "reports/ServedHistory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>

// Passed to posix_spawnp in runCat so that cat runs with this process's environment, including its
// PATH.
extern char** environ;

namespace {
// Every day of this year gets a file; the year count reads it, and the five-year recount adds the
// four years before it.
constexpr int kYear = 2026;
// Points at main's QTemporaryDir, set before writeYear; every benchmark builds its paths from it,
// so the directory must live until the benchmarks have run, as it does in main.
QTemporaryDir* g_dir = nullptr;
// The kYear files in date order, filled by writeYear. cat, the plain reads and the cache drop go
// over exactly these, never over the earlier years that linkEarlierYears adds.
QStringList g_files;

// One queue state serialized once per date of kYear: 365 files for 2026, each holding 4 tables of
// 999 records.
void writeYear()
{
    // A busy day at every counter: all 999 slots used, called and timed.
    QueueState q;
    q.InitDefault();
    for (int t = 1; t <= 4; ++t)
        for (int j = 1; j <= 999; ++j) {
            // append returns the slot it filled, and the later setters address that slot; the
            // number is padded to four digits, so 7 becomes "0007".
            const int slot = q.TableQueue[t].append(QByteArray::number(j).rightJustified(4, '0'));
            q.TableQueue[t].State[slot] = QueueRecord::Done;
            q.TableQueue[t].setCallTime(slot, "10:00:00    04/12/26");
            q.TableQueue[t].setServiceSeconds(slot, "0125");
        }
    KeyLocks locks;
    // The loop stops at the first date whose year differs, so leap years get 366 files with no
    // special case.
    for (QDate d(kYear, 1, 1); d.year() == kYear; d = d.addDays(1)) {
        const QString path = QDir(g_dir->path()).filePath(DayFile::fileName(d));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(DayFile::serialize(q, locks, d));
        g_files << path;
    }
}

// Drops the files from the page cache (they are clean, so this needs no privilege).
void dropCache()
{
    // fdatasync comes first because POSIX_FADV_DONTNEED can only drop pages that are not dirty;
    // offset 0 with length 0 covers the whole file.
    for (const QString& path : std::as_const(g_files)) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        // A file that cannot be opened is passed over, and its pages stay wherever they were.
        if (fd >= 0) {
            ::fdatasync(fd);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    }
}

void runCat()
{
    std::vector<QByteArray> names;
    names.reserve(size_t(g_files.size()));
    for (const QString& p : std::as_const(g_files))
        names.push_back(QFile::encodeName(p));
    // cat gets every path in one run, with the list ended by the null that posix_spawnp needs;
    // names owns the encoded bytes, so these pointers stay valid until the spawn.
    std::vector<char*> argv{const_cast<char*>("cat")};
    for (auto& n : names)
        argv.push_back(n.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // cat's standard output goes to /dev/null, so the time is its reading, not a terminal's or a
    // pipe's writing.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // waitpid blocks until cat exits, so a timed iteration covers the whole run; if the spawn
    // fails there is nothing to wait for and the iteration times almost nothing.
    if (posix_spawnp(&pid, "cat", &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}

// The first row's entry at index 1, which main prints as table 1's count for the year.
qint64 countYear(ServedHistory& h)
{
    return h.count({Reports::yearOf(kYear)}, std::nullopt)->front()[1];
}

void BM_CatCold(benchmark::State& state)
{
    for (auto _ : state) {
        // The cache drop is outside the timing; only cat's cold reading is measured, and
        // Iterations(5) bounds how often the files are dropped.
        state.PauseTiming();
        dropCache();
        state.ResumeTiming();
        runCat();
    }
}
BENCHMARK(BM_CatCold)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CountCold(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        dropCache();
        // A new ServedHistory each iteration, built outside the timing, so each timed count starts
        // with no earlier count in that object.
        ServedHistory h{DataDir(g_dir->path())};
        state.ResumeTiming();
        benchmark::DoNotOptimize(countYear(h));
    }
}
BENCHMARK(BM_CountCold)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CatWarm(benchmark::State& state)
{
    // One untimed run first puts the files in the page cache, so the first timed iteration is
    // already warm.
    runCat();
    for (auto _ : state)
        runCat();
}
BENCHMARK(BM_CatWarm)->Unit(benchmark::kMillisecond);

void BM_CountWarm(benchmark::State& state)
{
    // The same untimed warm-up as BM_CatWarm, so both warm figures start from a filled page cache.
    runCat();
    for (auto _ : state) {
        state.PauseTiming();
        ServedHistory h{DataDir(g_dir->path())};
        state.ResumeTiming();
        benchmark::DoNotOptimize(countYear(h));
    }
}
BENCHMARK(BM_CountWarm)->Unit(benchmark::kMillisecond);

// The floor without a process start: every file read whole with plain calls, as cat does.
void BM_ReadWarm(benchmark::State& state)
{
    // A 256 KiB buffer (1 << 18 bytes); each file is read until read returns 0 at its end or -1 on
    // an error.
    std::vector<char> buf(1 << 18);
    for (auto _ : state) {
        for (const QString& path : std::as_const(g_files)) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
            while (::read(fd, buf.data(), buf.size()) > 0) {
            }
            ::close(fd);
        }
    }
}
BENCHMARK(BM_ReadWarm)->Unit(benchmark::kMillisecond);

void BM_RecountUnchanged(benchmark::State& state)
{
    // The count before the loop fills this object, so the loop times only recounts over files that
    // have not changed.
    ServedHistory h{DataDir(g_dir->path())};
    countYear(h);
    for (auto _ : state)
        benchmark::DoNotOptimize(countYear(h));
}
BENCHMARK(BM_RecountUnchanged)->Unit(benchmark::kMillisecond);

// Five years of day files, the four before kYear as second names of kYear's files (a recount of
// unchanged files looks at their names and states, not their bytes).
void linkEarlierYears()
{
    // The four years before kYear, 2022 to 2025 for 2026.
    for (int year = kYear - 4; year < kYear; ++year)
        for (QDate d(year, 1, 1); d.year() == year; d = d.addDays(1)) {
            // The day is clamped to kYear's month length, so 2024-02-29 is linked to 2026-02-28,
            // because February 2026 has 28 days.
            const QDate same(kYear, d.month(), std::min(d.day(), QDate(kYear, d.month(), 1).daysInMonth()));
            const QString from = QDir(g_dir->path()).filePath(DayFile::fileName(same));
            const QString to = QDir(g_dir->path()).filePath(DayFile::fileName(d));
            // A file system without hard links gets copies: the same files to count, more room.
            if (!QFile::exists(to) &&
                ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
                QFile::copy(from, to);
        }
}

void BM_RecountUnchangedFiveYears(benchmark::State& state)
{
    // The earlier years are added here, not in writeYear, and never to g_files, so the benchmarks
    // that take g_files keep to one year.
    linkEarlierYears();
    ServedHistory h{DataDir(g_dir->path())};
    // One range of 1826 days, from 2022-01-01 to 2026-12-31 with 2024 a leap year.
    const std::vector<Reports::DateRange> five{{QDate(kYear - 4, 1, 1), QDate(kYear, 12, 31)}};
    // An untimed first count, as in BM_RecountUnchanged, so the loop measures recounts only.
    h.count(five, std::nullopt);
    for (auto _ : state)
        benchmark::DoNotOptimize(h.count(five, std::nullopt)->front()[1]);
}
BENCHMARK(BM_RecountUnchangedFiveYears)->Unit(benchmark::kMillisecond);

// Prints the usual console report and also keeps each run's adjusted real time by benchmark name,
// in the benchmark's own unit, which is milliseconds for every benchmark here; main reads them
// once all runs are done.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Turns off the program's qc.* logging categories, so their output does not mix with the
    // report.
    QLoggingCategory::setFilterRules(QStringLiteral("qc.*=false"));
    QTemporaryDir dir;
    g_dir = &dir;
    // The files are written before benchmark::Initialize, so they exist before any benchmark runs.
    writeYear();
    {
        // An untimed count printed as a check of the data; the scope destroys this ServedHistory
        // before the benchmarks start.
        ServedHistory h{DataDir(dir.path())};
        printf("%lld files, table 1 counts %lld numbers in %d\n", qlonglong(g_files.size()),
               qlonglong(countYear(h)), kYear);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Looks a name up as a prefix, because run names carry suffixes such as
    // "BM_CountCold/iterations:5"; the map is ordered, so the first match by name wins, and a
    // benchmark that did not run gives -1, which makes its ratio negative.
    auto ms = [&](const char* name) {
        const auto name_it = std::find_if(reporter.times.begin(), reporter.times.end(),
                                          [&](const auto& kv) { return kv.first.rfind(name, 0) == 0; });
        return name_it == reporter.times.end() ? -1.0 : name_it->second;
    };
    printf("year count / cat, cold: %.2fx (goal <= 1.5x)\n", ms("BM_CountCold") / ms("BM_CatCold"));
    printf("year count / cat, warm: %.2fx (goal <= 1.5x)\n", ms("BM_CountWarm") / ms("BM_CatWarm"));
    printf("year count / plain reads in this process, warm: %.2fx\n", ms("BM_CountWarm") / ms("BM_ReadWarm"));
    printf("recount with nothing changed: %.2f ms (goal <= 5 ms)\n", ms("BM_RecountUnchanged"));
    printf("recount of five years with nothing changed: %.2f ms (goal <= 5 ms)\n",
           ms("BM_RecountUnchangedFiveYears"));
    benchmark::Shutdown();
    return 0;
}
