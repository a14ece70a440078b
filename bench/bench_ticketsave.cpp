// What the save before each batch costs a ticket: from the dispenser's key frame arriving to the first
// piece of its ticket written to the line, without the save and with it (the day file written and
// fsynced in a data directory on this machine's disk), in one run. Everything else on the path (link,
// receiver, engine, ticket layout) is the program's own, on a fake line and the fake clock.
#include "SimCodec.h"
#include "branch/DemoData.h"
#include "boardtext/VniText.h"
#include "config/Configuration.h"
#include "core/HallState.h"
#include "core/NumberLedger.h"
#include "link/ControllerLink.h"
#include "platform/Clock.h"
#include "platform/LinePrinter.h"
#include "platform/SerialLine.h"
#include "platform/SettingsStore.h"
#include "printing/TicketPrinter.h"
#include "queue/QueueEngine.h"
#include "voice/VoiceSystem.h"

#include <QDir>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace std::chrono_literals;

namespace {

void BM_KeyFrameToFirstPiece(benchmark::State& state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("qc.*.info=false\nqc.*.debug=false"));
    const bool saveFirst = state.range(0) != 0;
    // On the disk, not in memory: the fsync is the cost that matters.
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-ticketsave-XXXXXX"));
    DemoData::prepare(dir.path());
    FakeClock clock(QDateTime(QDate(2026, 12, 4), QTime(9, 0)));
    HallState hall;
    hall.queues.InitDefault();
    NumberLedger ledger(hall, clock, DataDir(dir.path()));
    ledger.LoadNum();
    Configuration config(DataDir(dir.path()), clock);
    FakeLinePrinter lpt;
    TicketPrinter tickets(clock, lpt);
    VniTable vni;
    vni.parse(VniTable::defaultFileBytes());
    VoiceSystem voice(DataDir(dir.path()), hall,
                      [&clock](const QString& name) { return std::make_unique<TimedAudioDevice>(clock, name); });
    FakeSerialLine line;
    PortSettings port;
    port.PortSpeedIndex = 7;
    MemorySettingsStore settings;
    ControllerLink link(clock, line, port, settings, QStringLiteral("/dev/fake"));
    QueueEngine engine({hall, link.sink(), clock, config, tickets, vni,
                        [&voice]() -> Announcer& { return voice.announcer(); }});
    link.setHandlers(engine);
    if (saveFirst)
        QObject::connect(&link.link(), &Link::batchStarting, &ledger, &NumberLedger::saveIfChanged);
    link.InitLinkDefaults();
    if (!link.comm().OpenPort() || !link.Start()) {
        state.SkipWithError("the fake line did not open");
        return;
    }
    const QByteArray press = SimCodec::unitFrame(255, "0B", "010000000");
    for (auto _ : state) {
        state.PauseTiming();
        // Wait, on the fake clock, until dispenser 255 has just been polled.
        for (int i = 0; i < 1000 && !(line.writes.size() && line.writes.back().mid(1, 4) == "FFEE"); ++i)
            clock.advance(5ms);
        const size_t before = line.writes.size();
        state.ResumeTiming();
        line.deliver(press);
        state.PauseTiming();
        if (line.writes.size() <= before || line.writes[before].mid(3, 2) != "F2")
            state.SkipWithError("no ticket piece followed the key frame");
        clock.advance(60s); // the ticket's pieces time out one by one on the fake clock
        line.writes.clear();
        state.ResumeTiming();
    }
    state.counters["save_before_batch"] = saveFirst;
}
BENCHMARK(BM_KeyFrameToFirstPiece)->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMicrosecond);
} // namespace

#include "QtBenchmarkMain.h"
