#pragma once

// The program's own branch against the simulated hall on a real pseudo-terminal and the real clock: the
// link reads and writes the line as it does with the controller, the simulator answers from the other end.
#include "HallSimulator.h"
#include "boardtext/VniText.h"
#include "branch/Branch.h"
#include "branch/DemoData.h"
#include "config/Configuration.h"
#include "core/HallState.h"
#include "core/NumberLedger.h"
#include "hall/HallWatch.h"
#include "link/ControllerLink.h"
#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/LinePrinter.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"
#include "printing/TicketPrinter.h"
#include "queue/QueueEngine.h"
#include "voice/SoundSettings.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

struct PtyHall
{
    PtyHall()
        : simStarted(prepare()),
          branch(
              options(), clock, settings, prompter,
              [this](const QString& name) { return std::make_unique<TimedAudioDevice>(clock, name); },
              devices()),
          hall(branch.hall()), lpt(*printer), vni(branch.vni())
    {
        loaded = branch.Form_Load();
    }

    // Polls the simulator's pseudo-terminal: the start delay ends now, and Start is pressed once.
    bool start()
    {
        if (!simStarted || !loaded)
            return false;
        if (branch.tmrStart()->isEnabled())
            emit branch.tmrStart()->timeout();
        else
            branch.start();
        return branch.linkRunning();
    }

    HallViewSources sources(HallControls* controls = nullptr)
    {
        return {&clock, &branch.events(), &branch.link(), &hall, &vni,
                [this] { return branch.configuration().title(); }, controls};
    }

    QTemporaryDir dir;
    SystemClock clock;
    MemorySettingsStore settings;
    ScriptedPrompter prompter;
    HallSimulator sim;

private:
    FakeLinePrinter* printer = nullptr;
    bool simStarted;

public:
    Branch branch;
    bool loaded = false;
    HallState& hall;
    FakeLinePrinter& lpt;
    VniTable& vni;

private:
    bool prepare()
    {
        DemoData::prepare(dir.path());
        SoundSettings sound;
        sound.chkVersion = 1;
        sound.save(QDir(dir.path()).filePath(QStringLiteral("sound.txt")));
        settings.setValue(QStringLiteral("STARTUP"), QStringLiteral("PORTSPEED"), QStringLiteral("7"));
        return sim.start();
    }

    BranchOptions options() const
    {
        BranchOptions o;
        o.dataDir = dir.path();
        // Without the simulator's terminal, a device that is not there rather than the machine's port.
        o.serialDevice =
            simStarted ? sim.devicePath() : QDir(dir.path()).filePath(QStringLiteral("no-controller"));
        o.lptDevice = QDir(dir.path()).filePath(QStringLiteral("lp0"));
        return o;
    }

    BranchDevices devices()
    {
        BranchDevices d;
        auto p = std::make_unique<FakeLinePrinter>();
        printer = p.get();
        d.lpt = std::move(p);
        return d;
    }
};
