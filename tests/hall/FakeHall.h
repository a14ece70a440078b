#pragma once

// The program's own branch (link, poller, queue engine, printing, voice, ledger, schedule and events, as
// the program wires them) against the simulated hall on a fake line and the fake clock: hours of a busy
// hall run in seconds.
#include "HallSimulator.h"
#include "SimLine.h"
#include "boardtext/VniText.h"
#include "branch/Branch.h"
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
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"
#include "printing/TicketPrinter.h"
#include "queue/QueueEngine.h"
#include "voice/SoundSettings.h"
#include "voice/VoiceSystem.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <functional>
#include <memory>

using namespace std::chrono_literals;

// One of the branch's parts, reached as h.link->... and h.link.get().
template <class T> struct BranchPart
{
    T* p;
    T* operator->() const { return p; }
    T& operator*() const { return *p; }
    T* get() const { return p; }
};

// What a suite may change: when the day starts, the sound devices, and files written into the data
// directory after the demo's settings and before the branch loads.
struct FakeHallSetup
{
    using AudioFactory = std::function<std::unique_ptr<AudioDevice>(Clock& clock, const QString& name)>;
    QDateTime start = QDateTime(QDate(2026, 12, 4), QTime(9, 0));
    // Null: devices whose plays are timed on the fake clock.
    AudioFactory audio;
    std::function<void(const QString& dataDir)> prepare;
};

struct FakeHall
{
    static constexpr auto kAnswerDelay = 1ms;

    using Setup = FakeHallSetup;

    explicit FakeHall(Setup setup = {})
        : clock(setup.start), prepared(prepareDir(dir.path(), settings, setup.prepare)),
          branch(options(dir.path()), clock, settings, prompter, audioFactory(setup.audio), devices()),
          hall(branch.hall()), events{&branch.events()}, ledger{&branch.ledger()},
          config{&branch.configuration()}, lpt(*printer), tickets{&branch.tickets()}, vni(branch.vni()),
          voice{&branch.voice()}, line{simLine}, link{&branch.link()}, engine{&branch.engine()}
    {
        loaded = branch.Form_Load();
    }

    // The start delay ends now: Start is pressed as the program presses it, once.
    bool start()
    {
        if (!loaded)
            return false;
        if (branch.tmrStart()->isEnabled())
            emit branch.tmrStart()->timeout();
        else
            branch.start();
        return branch.linkRunning();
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

    QTemporaryDir dir;
    FakeClock clock;
    MemorySettingsStore settings;
    ScriptedPrompter prompter;
    HallSimulator sim;

private:
    SimLine* simLine = nullptr;
    FakeLinePrinter* printer = nullptr;
    bool prepared;

public:
    Branch branch;
    bool loaded = false;

    HallState& hall;
    BranchPart<HallEvents> events;
    BranchPart<NumberLedger> ledger;
    BranchPart<Configuration> config;
    FakeLinePrinter& lpt;
    BranchPart<TicketPrinter> tickets;
    VniTable& vni;
    BranchPart<VoiceSystem> voice;
    BranchPart<SimLine> line;
    BranchPart<ControllerLink> link;
    BranchPart<QueueEngine> engine;

private:
    static BranchOptions options(const QString& dataDir)
    {
        BranchOptions o;
        o.dataDir = dataDir;
        o.serialDevice = QStringLiteral("/dev/fake");
        o.lptDevice = QStringLiteral("/dev/lp-fake");
        return o;
    }

    // The demo's groups, working hours and title; one speaker list; the fastest line speed.
    static bool prepareDir(const QString& dataDir, SettingsStore& settings,
                           const std::function<void(const QString&)>& more)
    {
        DemoData::prepare(dataDir);
        SoundSettings sound;
        sound.chkVersion = 1;
        sound.chkLanguage = {1, 0, 0};
        sound.save(QDir(dataDir).filePath(QStringLiteral("sound.txt")));
        if (more)
            more(dataDir);
        settings.setValue(QStringLiteral("STARTUP"), QStringLiteral("PORTSPEED"), QStringLiteral("7"));
        return true;
    }

    VoiceSystem::DeviceFactory audioFactory(FakeHallSetup::AudioFactory audio)
    {
        if (!audio)
            return [this](const QString& name) { return std::make_unique<TimedAudioDevice>(clock, name); };
        return [this, audio](const QString& name) { return audio(clock, name); };
    }

    BranchDevices devices()
    {
        sim.setTimeSource([this] { return clock.elapsedMs(); });
        BranchDevices d;
        auto l = std::make_unique<SimLine>(clock, sim, kAnswerDelay);
        simLine = l.get();
        d.line = std::move(l);
        auto p = std::make_unique<FakeLinePrinter>();
        printer = p.get();
        d.lpt = std::move(p);
        return d;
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
