// A whole working day of 5,000 customers on the fake clock: the link, receiver, poller, queue engine,
// ticket printing, voice and ledger as the program wires them, against the simulated hall on a fake
// line whose answers come a millisecond after each frame. Resident memory after the first customers
// and at the end of the day: the day must not make the program grow.
#include "HallSimulator.h"
#include "../tests/support/ProcessCpu.h"
#include "SimLine.h"
#include "branch/DemoData.h"
#include "boardtext/VniText.h"
#include "config/Configuration.h"
#include "core/HallState.h"
#include "core/NumberLedger.h"
#include "link/ControllerLink.h"
#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/LinePrinter.h"
#include "platform/SerialLine.h"
#include "platform/SettingsStore.h"
#include "printing/TicketPrinter.h"
#include "queue/QueueEngine.h"
#include "voice/SoundSettings.h"
#include "voice/VoiceSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace std::chrono_literals;

namespace {
constexpr int kCustomers = 5000;
constexpr int kWarmUpCustomers = 200;
constexpr auto kArrivalEvery = 6s; // 5,000 customers from 08:00 to about 16:20
constexpr auto kStaffLook = 700ms;
constexpr auto kAnswerDelay = 1ms;


void BM_DayOf5000Customers(benchmark::State& state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("qc.*.info=false\nqc.*.debug=false"));
    for (auto _ : state) {
        QTemporaryDir dir;
        DemoData::prepare(dir.path());
        SoundSettings sound;
        sound.chkVersion = 1;
        sound.chkLanguage = {1, 0, 0};
        sound.save(QDir(dir.path()).filePath(QStringLiteral("sound.txt")));

        FakeClock clock(QDateTime(QDate(2026, 12, 4), QTime(7, 59)));
        HallState hall;
        hall.queues.InitDefault();
        NumberLedger ledger(hall, clock, DataDir(dir.path()));
        Configuration config(DataDir(dir.path()), clock);
        FakeLinePrinter lpt;
        TicketPrinter tickets(clock, lpt);
        VniTable vni;
        vni.parse(VniTable::defaultFileBytes());
        VoiceSystem voice(DataDir(dir.path()), hall, [&clock](const QString& name) {
            return std::make_unique<TimedAudioDevice>(clock, name);
        });
        voice.buildSoundTables();

        HallSimulator sim;
        sim.setRecordLimit(64);
        sim.setTimeSource([&clock] { return clock.elapsedMs(); });
        SimLine line(clock, sim, kAnswerDelay);
        PortSettings port;
        port.PortSpeedIndex = 7;
        MemorySettingsStore settings;
        ControllerLink link(clock, line, port, settings, QStringLiteral("/dev/fake"));
        QueueEngine engine({hall, link.sink(), clock, config, tickets, vni,
                            [&voice]() -> Announcer& { return voice.announcer(); }});
        link.setHandlers(engine);
        link.InitLinkDefaults();
        if (!link.comm().OpenPort() || !link.Start()) {
            state.SkipWithError("the fake line did not open");
            return;
        }

        ClockTimer autoSave(clock);
        autoSave.setInterval(50000ms);
        QObject::connect(&autoSave, &ClockTimer::timeout, &ledger, &NumberLedger::autoSaveTick);
        autoSave.setEnabled(true);
        ClockTimer clockTick(clock);
        clockTick.setInterval(5000ms);
        QObject::connect(&clockTick, &ClockTimer::timeout, &ledger, &NumberLedger::clockTick);
        clockTick.setEnabled(true);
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
        link.Stop();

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
