#pragma once

// The program's model against the simulated hall on a real pseudo-terminal and the real clock: the link
// reads and writes the line as it does with the controller, the simulator answers from the other end.
#include "HallSimulator.h"
#include "branch/DemoData.h"
#include "boardtext/VniText.h"
#include "config/Configuration.h"
#include "core/HallEvents.h"
#include "core/HallState.h"
#include "core/NumberLedger.h"
#include "hall/HallWatch.h"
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

#include <QDir>
#include <QTemporaryDir>

#include <memory>

struct PtyHall
{
    QTemporaryDir dir;
    SystemClock clock;
    // The hall's events, kept in memory: what the hall view watches.
    HallEvents events{clock, QString()};
    HallState hall;
    std::unique_ptr<NumberLedger> ledger;
    std::unique_ptr<Configuration> config;
    FakeLinePrinter lpt;
    std::unique_ptr<TicketPrinter> tickets;
    VniTable vni;
    std::unique_ptr<VoiceSystem> voice;
    HallSimulator sim;
    QtSerialLine line;
    PortSettings port;
    MemorySettingsStore settings;
    std::unique_ptr<ControllerLink> link;
    std::unique_ptr<QueueEngine> engine;

    PtyHall()
    {
        DemoData::prepare(dir.path());
        SoundSettings sound;
        sound.chkVersion = 1;
        sound.save(QDir(dir.path()).filePath(QStringLiteral("sound.txt")));
        hall.queues.InitDefault();
        ledger = std::make_unique<NumberLedger>(hall, clock, DataDir(dir.path()));
        config = std::make_unique<Configuration>(DataDir(dir.path()), clock);
        tickets = std::make_unique<TicketPrinter>(clock, lpt);
        vni.parse(VniTable::defaultFileBytes());
        voice = std::make_unique<VoiceSystem>(DataDir(dir.path()), hall, [this](const QString& name) {
            return std::make_unique<TimedAudioDevice>(clock, name);
        });
        voice->buildSoundTables();
        port.PortSpeedIndex = 7;
    }

    // Opens the simulator's pseudo-terminal and starts polling it.
    bool start()
    {
        if (!sim.start())
            return false;
        link = std::make_unique<ControllerLink>(clock, line, port, settings, sim.devicePath());
        link->setEventSink(&events);
        engine = std::make_unique<QueueEngine>(
            QueueEngine::Services{hall, link->sink(), clock, *config, *tickets, vni,
                                  [this]() -> Announcer& { return voice->announcer(); }, ledger.get(),
                                  &events});
        link->setHandlers(*engine);
        QObject::connect(&link->link(), &Link::batchStarting, ledger.get(), &NumberLedger::saveIfChanged);
        ledger->LoadNum();
        link->InitLinkDefaults();
        return link->comm().OpenPort() && link->Start();
    }

    HallViewSources sources(HallControls* controls = nullptr)
    {
        return {&clock, &events, link.get(), &hall, &vni, [this] { return config->title(); }, controls};
    }
};
