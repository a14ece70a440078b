// A whole working day of 5,000 customers on the fake clock: the program's own branch (link, receiver,
// poller, queue engine, ticket printing, voice, ledger and schedule), against the simulated hall on a fake
// line whose answers come a millisecond after each frame. Resident memory after the first customers
// and at the end of the day: the day must not make the program grow.
#include "../tests/support/ProcessCpu.h"
#include "FakeHall.h"
#include "HallSimulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

using namespace std::chrono_literals;

namespace {
constexpr int kCustomers = 5000;
constexpr int kWarmUpCustomers = 200;
constexpr auto kArrivalEvery = 6s; // 5,000 customers from 08:00 to about 16:20
constexpr auto kStaffLook = 700ms;

void BM_DayOf5000Customers(benchmark::State& state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("qc.*.info=false\nqc.*.debug=false"));
    for (auto _ : state) {
        FakeHall::Setup setup;
        setup.start = QDateTime(QDate(2026, 12, 4), QTime(7, 59));
        FakeHall h(setup);
        FakeClock& clock = h.clock;
        HallSimulator& sim = h.sim;
        sim.setRecordLimit(64);
        if (!h.start()) {
            state.SkipWithError("the fake line did not open");
            return;
        }

        ClockTimer staff(clock);
        staff.setInterval(kStaffLook);
        QObject::connect(&staff, &ClockTimer::timeout, &sim, &HallSimulator::serveCounters);
        staff.setEnabled(true);
        int finished = 0;
        int transferred = 0;
        QObject::connect(&sim, &HallSimulator::hallEvent, &sim, [&](const QString& event) {
            finished += event.contains(QStringLiteral(" finishes "));
            transferred += event.contains(QStringLiteral(" sends "));
        });
        int customers = 0;
        ClockTimer arrivals(clock);
        arrivals.setInterval(kArrivalEvery);
        QObject::connect(&arrivals, &ClockTimer::timeout, &sim, [&] {
            if (customers < kCustomers) {
                sim.pressDispenserKey(customers % 2 ? 170 : 255, 1 + (customers / 2) % 2);
                ++customers;
            }
        });
        arrivals.setEnabled(true);

        QElapsedTimer wall;
        wall.start();
        double rssStart = -1;
        while (customers < kCustomers || clock.now().time() < QTime(17, 0)) {
            clock.advance(1000ms);
            if (rssStart < 0 && customers >= kWarmUpCustomers)
                rssStart = residentMiB();
        }
        const double rssEnd = residentMiB();
        const double seconds = double(wall.elapsed()) / 1000.0;
        h.link->Stop();

        state.SetIterationTime(seconds);
        state.counters["customers"] = customers;
        state.counters["tickets_printed"] = double(sim.devices().ticketCount());
        state.counters["finished"] = finished;
        state.counters["transferred"] = transferred;
        state.counters["rss_start_MiB"] = rssStart;
        state.counters["rss_end_MiB"] = rssEnd;
        state.counters["rss_growth_percent"] = 100.0 * (rssEnd - rssStart) / rssStart;
        state.counters["fake_day_hours"] = double(clock.elapsedMs()) / 3600000.0;
    }
}
BENCHMARK(BM_DayOf5000Customers)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
} // namespace

#include "QtBenchmarkMain.h"
