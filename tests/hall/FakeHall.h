#pragma once

// The program's model as it runs a branch (link, poller, queue engine, printing, voice and ledger) against
// the simulated hall on a fake line and the fake clock: hours of a busy hall run in seconds.
#include "HallSimulator.h"
#include "SimLine.h"
#include "boardtext/VniText.h"
#include "branch/DemoData.h"
#include "config/Configuration.h"
#include "core/DayFile.h"
#include "core/HallEvents.h"
#include "core/HallState.h"
#include "core/NumberLedger.h"
#include "link/ControllerLink.h"
#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/LinePrinter.h"
#include "platform/SettingsStore.h"
#include "printing/TicketPrinter.h"
#include "queue/QueueEngine.h"
#include "voice/SoundSettings.h"
#include "voice/VoiceSystem.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <memory>

using namespace std::chrono_literals;

struct FakeHall
{
    static constexpr auto kAnswerDelay = 1ms;

    QTemporaryDir dir;
    FakeClock clock{QDateTime(QDate(2026, 12, 4), QTime(9, 0))};
    HallState hall;
    // The hall's events, numbered in the data directory as the program does.
    std::unique_ptr<HallEvents> events;
    std::unique_ptr<NumberLedger> ledger;
    std::unique_ptr<Configuration> config;
    FakeLinePrinter lpt;
    std::unique_ptr<TicketPrinter> tickets;
    VniTable vni;
    std::unique_ptr<VoiceSystem> voice;
    HallSimulator sim;
    std::unique_ptr<SimLine> line;
    PortSettings port;
    MemorySettingsStore settings;
    std::unique_ptr<ControllerLink> link;
    std::unique_ptr<QueueEngine> engine;
    ClockTimer autoSave{clock};
    ClockTimer clockTick{clock};

    FakeHall()
    {
        DemoData::prepare(dir.path());
        SoundSettings sound;
        sound.chkVersion = 1;
        sound.chkLanguage = {1, 0, 0};
        sound.save(QDir(dir.path()).filePath(QStringLiteral("sound.txt")));

        hall.queues.InitDefault();
        events = std::make_unique<HallEvents>(
            clock, QDir(dir.path()).filePath(QLatin1String(HallEvents::kFileName)));
        ledger = std::make_unique<NumberLedger>(hall, clock, DataDir(dir.path()));
        ledger->setEventSink(events.get());
        config = std::make_unique<Configuration>(DataDir(dir.path()), clock);
        tickets = std::make_unique<TicketPrinter>(clock, lpt);
        vni.parse(VniTable::defaultFileBytes());
        voice = std::make_unique<VoiceSystem>(DataDir(dir.path()), hall, [this](const QString& name) {
            return std::make_unique<TimedAudioDevice>(clock, name);
        });
        voice->buildSoundTables();

        sim.setTimeSource([this] { return clock.elapsedMs(); });
        line = std::make_unique<SimLine>(clock, sim, kAnswerDelay);
        port.PortSpeedIndex = 7;
        link = std::make_unique<ControllerLink>(clock, *line, port, settings, QStringLiteral("/dev/fake"));
        link->setEventSink(events.get());
        engine = std::make_unique<QueueEngine>(
            QueueEngine::Services{hall, link->sink(), clock, *config, *tickets, vni,
                                  [this]() -> Announcer& { return voice->announcer(); }, ledger.get(),
                                  events.get()});
        link->setHandlers(*engine);
        // As the program wires it: the day's state is on disk before each batch of frames leaves.
        QObject::connect(&link->link(), &Link::batchStarting, ledger.get(), &NumberLedger::saveIfChanged);
        ledger->hooks().readmitSilentUnits = [this] { link->poller().readmitSilentUnits(); };
        ledger->LoadNum();

        autoSave.setInterval(50000ms);
        QObject::connect(&autoSave, &ClockTimer::timeout, ledger.get(), &NumberLedger::autoSaveTick);
        autoSave.setEnabled(true);
        clockTick.setInterval(5000ms);
        QObject::connect(&clockTick, &ClockTimer::timeout, ledger.get(), &NumberLedger::clockTick);
        clockTick.setEnabled(true);
    }

    bool start()
    {
        link->InitLinkDefaults();
        return link->comm().OpenPort() && link->Start();
    }

    // The day file as it stands on disk now.
    QueueState onDisk()
    {
        QueueState q;
        KeyLocks locks;
        QByteArray content;
        QFile f(ledger->todayFilePath());
        if (f.open(QIODevice::ReadOnly))
            content = f.readAll();
        DayFile::parse(content, clock.now().date(), q, locks);
        return q;
    }
};

// A busy hour on the fake clock: a customer at a random dispenser key every arrivalEvery and the counters
// served every 700 ms. The generator is shared so that a test may draw more from the same sequence.
struct BusyHall
{
    BusyHall(FakeHall& h, quint32 seed, std::chrono::milliseconds arrivalEvery)
        : random(seed), arrivals(h.clock), staff(h.clock)
    {
        arrivals.setInterval(arrivalEvery);
        QObject::connect(&arrivals, &ClockTimer::timeout, &h.sim, [this, &h] {
            h.sim.pressDispenserKey(random.bounded(2) ? 170 : 255, 1 + int(random.bounded(2)));
        });
        arrivals.setEnabled(true);
        staff.setInterval(700ms);
        QObject::connect(&staff, &ClockTimer::timeout, &h.sim, &HallSimulator::serveCounters);
        staff.setEnabled(true);
    }
    void stop()
    {
        arrivals.setEnabled(false);
        staff.setEnabled(false);
    }

    QRandomGenerator random;
    ClockTimer arrivals;
    ClockTimer staff;
};
