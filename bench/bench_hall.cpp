// The program's answer time against the simulated hall on a pseudo-terminal: from the last byte of a
// dispenser's key frame to the first byte of the program's answer (the first piece of the ticket), and
// from the last byte of a counter's next-number frame to the first byte of its "E5". The floor is the
// same round trip through a pseudo-terminal to a peer that answers at once; the program's own time is
// the difference. BM_NextUnderBacklog: a counter's next number while about twenty tickets wait on the
// line. QUVELCALL_BIN_DIR runs another build's program (a before-and-after in one run of this binary).
#include "../tests/integration/HallHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {
constexpr int kRounds = 25;

double percentile(std::vector<double> v, int p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * size_t(p) / 100)];
}

// Microseconds from the simulator's answer with this code to the first byte of the next frame it read.
double answerTimeUs(const HallSimulator& sim, const HallSimulator::Answer& answer,
                    const QByteArray& expectCode)
{
    for (const auto& r : sim.received()) {
        if (r.firstByteNs < answer.sentNs)
            continue;
        if (r.frame.code != expectCode && !expectCode.isEmpty())
            return -1;
        return double(r.firstByteNs - answer.sentNs) / 1000.0;
    }
    return -1;
}

// A peer on the slave side that writes a byte back as soon as a frame's last byte arrives.
std::vector<double> ptyFloorUs(int rounds)
{
    std::vector<double> out;
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return out;
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    std::atomic<bool> stop{false};
    std::thread peer([&] {
        char buf[64];
        while (!stop) {
            pollfd p{slave, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const ssize_t n = ::read(slave, buf, sizeof buf);
            if (n > 0 && buf[n - 1] == SimCodec::kEtx) [[maybe_unused]]
                auto w = ::write(slave, "\x02", 1);
        }
    });
    const QByteArray frame = SimCodec::unitFrame(255, "0B", "010000000");
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (::write(master, frame.constData(), size_t(frame.size())) != frame.size())
            break;
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0)
            break;
        const auto t1 = std::chrono::steady_clock::now();
        char c;
        [[maybe_unused]] auto r = ::read(master, &c, 1);
        out.push_back(double(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count()) / 1000.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop = true;
    peer.join();
    ::close(master);
    ::close(slave);
    return out;
}

QString programDir()
{
    return qEnvironmentVariable("QUVELCALL_BIN_DIR", QCoreApplication::applicationDirPath());
}

// Argument journal: 1 the program as it runs, 0 without its journal (QUVELCALL_NO_JOURNAL=1), so that
// what the journal costs the answer times shows in one run (with --benchmark_repetitions and
// --benchmark_enable_random_interleaving, the two take turns under the same load).
void BM_AnswerTime(benchmark::State& state)
{
    const QString bin = programDir();
    const QByteArray given = qgetenv("QUVELCALL_NO_JOURNAL");
    const bool wasSet = qEnvironmentVariableIsSet("QUVELCALL_NO_JOURNAL");
    const auto restore = qScopeGuard([&] {
        if (wasSet)
            qputenv("QUVELCALL_NO_JOURNAL", given);
        else
            qunsetenv("QUVELCALL_NO_JOURNAL");
    });
    if (state.range(0) == 0)
        qputenv("QUVELCALL_NO_JOURNAL", "1");
    else
        qunsetenv("QUVELCALL_NO_JOURNAL");
    for (auto _ : state) {
        HallSimulator sim;
        QTemporaryDir dir;
        if (!sim.start() || !HallHost::prepareData(dir.filePath(QStringLiteral("data")))) {
            state.SkipWithError("no pseudo-terminal or data directory");
            return;
        }
        HallHost::Program host(bin, dir, sim.devicePath());
        std::vector<double> keyUs;
        std::vector<double> nextUs;
        QElapsedTimer wall;
        wall.start();
        for (int i = 0; i < kRounds; ++i) {
            // A customer at key 1; counter 1 asks for the number, then finishes it.
            const size_t tickets = sim.devices().tickets().size();
            sim.pressDispenserKey(255, 1);
            if (!HallHost::runUntil([&] { return sim.devices().tickets().size() > tickets; }, 15000)) {
                state.SkipWithError("no ticket printed");
                return;
            }
            const size_t calls = HallHost::commands(sim, 1, "E5").size();
            sim.pressCounterKey(1, "02");
            if (!HallHost::runUntil([&] { return HallHost::commands(sim, 1, "E5").size() > calls; }, 5000)) {
                state.SkipWithError("no E5");
                return;
            }
            const QByteArray number = HallHost::commands(sim, 1, "E5").back().data.right(4);
            const size_t finishes = HallHost::commands(sim, 1, "E3").size();
            sim.pressCounterKey(1, "04", "00000" + number);
            HallHost::runUntil([&] { return HallHost::commands(sim, 1, "E3").size() > finishes; }, 5000);
        }
        for (const auto& a : sim.answers()) {
            if (a.address == 255 && a.code == "0B" && a.data != "000000000") {
                const double us = answerTimeUs(sim, a, "F2");
                if (us >= 0)
                    keyUs.push_back(us);
            } else if (a.address == 1 && a.code == "02") {
                const double us = answerTimeUs(sim, a, "E5");
                if (us >= 0)
                    nextUs.push_back(us);
            }
        }
        const std::vector<double> floorUs = ptyFloorUs(kRounds);
        state.SetIterationTime(double(wall.elapsed()) / 1000.0);
        const double floorMedian = percentile(floorUs, 50);
        state.counters["key_to_answer_median_us"] = percentile(keyUs, 50);
        state.counters["key_to_answer_p90_us"] = percentile(keyUs, 90);
        state.counters["next_to_E5_median_us"] = percentile(nextUs, 50);
        state.counters["next_to_E5_p90_us"] = percentile(nextUs, 90);
        state.counters["pty_floor_median_us"] = floorMedian;
        state.counters["key_host_own_median_us"] = percentile(keyUs, 50) - floorMedian;
        state.counters["next_host_own_median_us"] = percentile(nextUs, 50) - floorMedian;
        state.counters["samples"] = double(std::min(keyUs.size(), nextUs.size()));
    }
}
BENCHMARK(BM_AnswerTime)
    ->ArgName("journal")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Each round: ten presses at each dispenser, then one counter asks while their tickets are queued; the
// time from the counter's "02" leaving the simulator to the first byte of its "E5".
void BM_NextUnderBacklog(benchmark::State& state)
{
    constexpr int kBacklogRounds = 4;
    const QString bin = programDir();
    for (auto _ : state) {
        HallSimulator sim;
        QTemporaryDir dir;
        if (!sim.start() || !HallHost::prepareData(dir.filePath(QStringLiteral("data")))) {
            state.SkipWithError("no pseudo-terminal or data directory");
            return;
        }
        // A busy controller: presses ride on the acknowledgements of ticket pieces, so they are heard
        // faster than the printers print and the tickets queue up.
        sim.setKeysOnAcks(true);
        HallHost::Program host(bin, dir, sim.devicePath());
        if (!HallHost::runUntil([&] { return sim.polls(1) > 0; }, 15000)) {
            state.SkipWithError("no polls");
            return;
        }
        QElapsedTimer wall;
        wall.start();
        std::vector<double> nextUs;
        double backlog = 0;
        for (int round = 0; round < kBacklogRounds; ++round) {
            const int counter = 1 + round % 4;
            const size_t tickets = sim.devices().tickets().size();
            for (int i = 0; i < 10; ++i) {
                sim.pressDispenserKey(255, 1);
                sim.pressDispenserKey(170, 2);
            }
            // Most presses heard (and their tickets queued), then the counter asks.
            HallHost::runUntil([&] { return sim.pending(255) + sim.pending(170) <= 2; }, 30000);
            backlog += double(tickets + 20 - sim.devices().tickets().size());
            const size_t calls = HallHost::commands(sim, counter, "E5").size();
            sim.pressCounterKey(counter, "02");
            if (!HallHost::runUntil([&] { return HallHost::commands(sim, counter, "E5").size() > calls; },
                                    60000)) {
                state.SkipWithError("no E5");
                return;
            }
            // The printers catch up before the next round.
            HallHost::runUntil([&] { return sim.devices().tickets().size() >= tickets + 20; }, 60000);
        }
        for (const auto& a : sim.answers()) {
            if (a.address < 1 || a.address > 4 || a.code != "02")
                continue;
            for (const auto& r : sim.received()) {
                if (r.firstByteNs >= a.sentNs && r.frame.address == a.address && r.frame.code == "E5") {
                    nextUs.push_back(double(r.firstByteNs - a.sentNs) / 1000.0);
                    break;
                }
            }
        }
        state.SetIterationTime(double(wall.elapsed()) / 1000.0);
        state.counters["tickets_queued_at_ask_mean"] = backlog / kBacklogRounds;
        state.counters["next_to_E5_median_ms"] = percentile(nextUs, 50) / 1000.0;
        state.counters["next_to_E5_p90_ms"] = percentile(nextUs, 90) / 1000.0;
        state.counters["samples"] = double(nextUs.size());
    }
}
BENCHMARK(BM_NextUnderBacklog)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
} // namespace

#include "QtBenchmarkMain.h"
