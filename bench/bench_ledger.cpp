// The day file's save against a durable replace of the same bytes and its load against reading them
// plainly, and the program's resident memory after start against an empty Qt Widgets window, each as a
// ratio from one run.
#include "core/DayFile.h"
#include "core/NumberLedger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {
const QDate kDay(2026, 12, 4);
// Set in main before any benchmark runs; every Fixture builds its ledger in this directory.
QTemporaryDir* g_dir = nullptr;

struct Fixture
{
    // The members are declared as hall, clock, then ledger, so hall and clock are already built
    // when the ledger receives them.
    Fixture() : clock(QDateTime(kDay, QTime(10, 0))), ledger(hall, clock, DataDir(g_dir->path()))
    {
        hall.queues.InitDefault();
        // A full day: every slot used, called and timed.
        for (int t = 1; t <= 4; ++t) {
            auto& q = hall.queues.TableQueue[t];
            for (int j = 1; j <= 999; ++j) {
                q.append(QByteArray::number(j).rightJustified(4, '0'));
                q.State[j] = 4;
                q.setCallTime(j, "10:00:00    04/12/26");
                q.setServiceSeconds(j, "0125");
            }
        }
        // Both key queues also hold 999 numbers each.
        for (int k = 1; k <= 2; ++k)
            for (int j = 1; j <= 999; ++j)
                hall.queues.KeyQueue[k].append(QByteArray::number(j).rightJustified(4, '0'));
    }
    HallState hall;
    FakeClock clock;
    NumberLedger ledger;
};

void BM_SaveNum(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state)
        benchmark::DoNotOptimize(f.ledger.SaveNum());
}
BENCHMARK(BM_SaveNum)->Unit(benchmark::kMicrosecond);

void BM_LoadNum(benchmark::State& state)
{
    Fixture f;
    // One save first, so that LoadNum has a file to read on every iteration.
    f.ledger.SaveNum();
    for (auto _ : state)
        f.ledger.LoadNum();
}
BENCHMARK(BM_LoadNum)->Unit(benchmark::kMicrosecond);

// The bytes DayFile makes from a full fixture, so both floors write or read exactly as much as the
// ledger does.
QByteArray fullDayBytes()
{
    Fixture f;
    return DayFile::serialize(f.hall.queues, f.hall.locks, kDay);
}

// What any durable replace of the file costs: a temporary file beside it, written and fsynced, renamed
// over it, and the directory fsynced so that the rename survives a power cut. The floor for SaveNum.
void BM_DurableReplace(benchmark::State& state)
{
    const QByteArray bytes = fullDayBytes();
    const QByteArray dir = QFile::encodeName(g_dir->path());
    const QByteArray path = QFile::encodeName(QDir(g_dir->path()).filePath(QStringLiteral("durable.txt")));
    // The temporary file sits beside the target, so the rename stays on one filesystem.
    const QByteArray temporary = path + ".tmp";
    for (auto _ : state) {
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        benchmark::DoNotOptimize(::write(fd, bytes.constData(), size_t(bytes.size())));
        ::fsync(fd);
        ::close(fd);
        ::rename(temporary.constData(), path.constData());
        const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(dfd);
        ::close(dfd);
    }
}
BENCHMARK(BM_DurableReplace)->Unit(benchmark::kMicrosecond);

void BM_PlainRead(benchmark::State& state)
{
    const QByteArray bytes = fullDayBytes();
    const QByteArray path = QFile::encodeName(QDir(g_dir->path()).filePath(QStringLiteral("plain.txt")));
    const int out = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Written once, outside the timed loop; each iteration only opens and reads the file.
    [[maybe_unused]] auto n = ::write(out, bytes.constData(), size_t(bytes.size()));
    ::close(out);
    std::vector<char> buf(size_t(bytes.size()));
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_RDONLY);
        benchmark::DoNotOptimize(::read(fd, buf.data(), buf.size()));
        ::close(fd);
    }
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMicrosecond);

// Records each run's adjusted real time under its benchmark name, then prints as usual; main turns
// these times into ratios.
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

// Returns the number after VmRSS: in kB. For example, "VmRSS:    51234 kB" gives 51234. It returns
// -1 if the file cannot be read or has no such line.
long residentKb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Waits 3 s after start before sampling resident memory, then terminates the process, and kills it
// if it has not ended within 10 s. Returns -1 if the process never starts.
long residentAfterStart(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForStarted(5000))
        return -1;
    QThread::msleep(3000);
    const long kb = residentKb(p.processId());
    p.terminate();
    if (!p.waitForFinished(10000))
        p.kill();
    return kb;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("qc.*=false"));
    QTemporaryDir dir;
    g_dir = &dir;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Gives -1 when either benchmark has no time recorded, for example when --benchmark_filter
    // left it out.
    auto ratio = [&](const char* a, const char* b) {
        return reporter.times.count(a) && reporter.times.count(b) ? reporter.times[a] / reporter.times[b]
                                                                  : -1.0;
    };
    printf("SaveNum / durable replace of the same bytes: %.2fx (goal <= 1.2x)\n",
           ratio("BM_SaveNum", "BM_DurableReplace"));
    printf("LoadNum / plain read of the same bytes:  %.2fx (goal <= 3x)\n",
           ratio("BM_LoadNum", "BM_PlainRead"));

    QTemporaryDir data;
    const QStringList offscreen = {QStringLiteral("-platform"), QStringLiteral("offscreen")};
    const long program = residentAfterStart(
        QStringLiteral(QC_PROGRAM), QStringList{QStringLiteral("--data-dir"), data.path()} + offscreen);
    const long empty = residentAfterStart(QStringLiteral(QC_EMPTY_WINDOW), offscreen);
    // The empty > 0 test avoids a division by zero or by the -1 of a failed start.
    printf("resident memory after start: program %ld kB, empty window %ld kB: %.2fx (goal <= 1.2x)\n",
           program, empty, empty > 0 ? double(program) / double(empty) : -1.0);
    benchmark::Shutdown();
    return 0;
}
