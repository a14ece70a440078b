// The poll loop against the simulated hall on a pseudo-terminal, answering at once: the pass period
// against its floor (the 0.1 s pause plus the frames' time on the wire, none on a pseudo-terminal), and
// the program's CPU time while it polls an idle hall. BM_IdleHall: two minutes of the idle hall, the
// program's CPU beside the simulator's (the floor: the same frames answered). QUVELCALL_BIN_DIR runs
// another build's program and simulator.
#include "../tests/support/ProcessCpu.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <unistd.h>
#include <vector>

namespace {
constexpr double kFloorMs = 100.0;
constexpr int kStartDelayMs = 5000;

// Times (ms since the simulator started) of the polls of dispenser 255: one per pass.
std::vector<qint64> passStarts(const QString& record)
{
    std::vector<qint64> out;
    QFile f(record);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.contains("<STX>FFEE"))
            out.push_back(line.left(line.indexOf(' ')).toLongLong());
    return out;
}

void BM_PollPass(benchmark::State& state)
{
    const QString bin = qEnvironmentVariable("QUVELCALL_BIN_DIR", QCoreApplication::applicationDirPath());
    const int measureMs = int(state.range(0));
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString record = dir.filePath(QStringLiteral("record.txt"));
        QDir().mkpath(dir.filePath(QStringLiteral("cfg/VARNETT")));
        QFile conf(dir.filePath(QStringLiteral("cfg/VARNETT/QuvelCall.conf")));
        conf.open(QIODevice::WriteOnly);
        conf.write("[STARTUP]\nPORTSPEED=7\n");
        conf.close();

        QProcess sim;
        sim.start(bin + QStringLiteral("/quvelcall-sim"), {QStringLiteral("--record"), record});
        if (!sim.waitForReadyRead(5000)) {
            state.SkipWithError("simulator did not start");
            return;
        }
        const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
        QProcess host;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("cfg")));
        host.setProcessEnvironment(env);
        host.setStandardOutputFile(QProcess::nullDevice());
        host.setStandardErrorFile(dir.filePath(QStringLiteral("host.log")));
        host.start(bin + QStringLiteral("/quvelcall"),
                   {QStringLiteral("--serial-device"), device, QStringLiteral("--data-dir"),
                    dir.filePath(QStringLiteral("data")), QStringLiteral("-platform"),
                    QStringLiteral("offscreen")});
        host.waitForStarted();
        QThread::msleep(kStartDelayMs + 1000);

        const double cpu0 = processCpuSeconds(host.processId());
        const double simCpu0 = processCpuSeconds(sim.processId());
        QElapsedTimer wall;
        wall.start();
        QThread::msleep(measureMs);
        const double cpu1 = processCpuSeconds(host.processId());
        const double simCpu1 = processCpuSeconds(sim.processId());
        const double wallSec = double(wall.elapsed()) / 1000.0;

        host.terminate();
        host.waitForFinished(10000);
        sim.terminate();
        sim.waitForFinished(5000);

        const auto starts = passStarts(record);
        if (starts.size() < 20) {
            state.SkipWithError("too few passes");
            return;
        }
        // The passes of the measured window only (skip the first second of polling).
        std::vector<double> periods;
        for (size_t i = 11; i < starts.size(); ++i)
            periods.push_back(double(starts[i] - starts[i - 1]));
        std::sort(periods.begin(), periods.end());
        double sum = 0;
        for (double p : periods)
            sum += p;
        const double mean = sum / double(periods.size());
        state.SetIterationTime(wallSec);
        state.counters["passes"] = double(periods.size());
        state.counters["period_mean_ms"] = mean;
        state.counters["period_median_ms"] = periods[periods.size() / 2];
        state.counters["period_p99_ms"] = periods[periods.size() * 99 / 100];
        state.counters["floor_ms"] = kFloorMs;
        state.counters["period_vs_floor"] = mean / kFloorMs;
        state.counters["cpu_percent_of_core"] = 100.0 * (cpu1 - cpu0) / wallSec;
        state.counters["sim_cpu_percent_of_core"] = 100.0 * (simCpu1 - simCpu0) / wallSec;
        state.counters["cpu_vs_sim"] = simCpu1 > simCpu0 ? (cpu1 - cpu0) / (simCpu1 - simCpu0) : -1;
    }
}
BENCHMARK(BM_PollPass)->Arg(20000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_IdleHall(benchmark::State& state)
{
    BM_PollPass(state);
}
BENCHMARK(BM_IdleHall)->Arg(120000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
} // namespace

#include "QtBenchmarkMain.h"
