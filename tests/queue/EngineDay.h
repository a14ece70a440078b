#pragma once

#include "EventRecorder.h"
#include "boardtext/VniText.h"
#include "config/Configuration.h"
#include "core/HallState.h"
#include "core/LinkSink.h"
#include "link/Frame.h"
#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/LinePrinter.h"
#include "printing/TicketPrinter.h"
#include "queue/QueueEngine.h"
#include "voice/VoiceSystem.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// The engine over a fresh day at 10:00 on 4 December 2026, open 08:00 to 17:00 (key 1 feeds counters 1
// and 2, key 2 counter 3), on a link of the test's kind, a fake ticket printer and fake sound devices; the
// hall's events go to `events` when the test asks for them.
template <class Link> class EngineDay : public ::testing::Test
{
protected:
    explicit EngineDay(bool recordEvents = false)
        : clock(QDateTime(QDate(2026, 12, 4), QTime(10, 0))), config(DataDir(dir.path()), clock),
          tickets(clock, lpt), voice(DataDir(dir.path()), hall,
                                     [](const QString&) { return std::make_unique<FakeAudioDevice>(); }),
          engine({hall, link, clock, config, tickets, vni,
                  [this]() -> Announcer& { return voice.announcer(); }, nullptr,
                  recordEvents ? &events : nullptr})
    {
        hall.queues.InitDefault();
        vni.parse(VniTable::defaultFileBytes());
        auto& hours = config.schedule();
        hours.txtBeginTime[1] = "08:00";
        hours.txtBeginTime[2] = "17:00";
        auto& groups = config.groups();
        groups.cboTables[0] = {"01", "02"}; // key 1 feeds counters 1 and 2
        groups.cboTables[1] = {"03"};       // key 2 feeds counter 3
        voice.settings().chkLanguage = {1, 0, 0};
        voice.settings().chkVersion = 1;
    }

    // A received command frame as the receiver hands it over: STX, address, code, data, checksum, ETX.
    static Frame frame(quint8 address, const char* code, const QByteArray& data)
    {
        return *Frame::parse("\x02" + QByteArray::number(address, 16).toUpper().rightJustified(2, '0') +
                             code + data.rightJustified(9, '0') + "00\x03");
    }

    QTemporaryDir dir;
    FakeClock clock;
    HallState hall;
    Link link;
    Configuration config;
    FakeLinePrinter lpt;
    TicketPrinter tickets;
    VniTable vni;
    VoiceSystem voice;
    EventRecorder events;
    QueueEngine engine;
};
