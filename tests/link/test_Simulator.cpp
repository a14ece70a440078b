#include "LinkTestSupport.h"
#include "WaitUntil.h"

#include "HallSimulator.h"
#include "core/PortSettings.h"
#include "link/ControllerLink.h"
#include "platform/Clock.h"
#include "platform/SerialLine.h"
#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace {
// Runs the event loop until done() or the limit.
void runUntil(const std::function<bool()>& done, int limitMs)
{
    waitUntil(done, std::chrono::milliseconds(limitMs));
}
} // namespace

// The real serial port against the simulated hall: key presses reach their handlers with the simulator's
// own frames, faults on the line are survived, and a hang-up stops polling without spinning.
TEST(Simulator, KeysFaultsAndHangUp)
{
    HallSimulator sim;
    if (!sim.start())
        GTEST_SKIP() << "no pseudo-terminal on this machine";
    SystemClock clock;
    QtSerialLine line;
    PortSettings port;
    port.PortSpeedIndex = 7;
    MemorySettingsStore settings;
    ControllerLink link(clock, line, port, settings, sim.devicePath());
    RecordingHandlers handlers;
    link.setHandlers(handlers);
    bool lost = false;
    QObject::connect(&link, &ControllerLink::portLost, [&] { lost = true; });

    sim.pressDispenserKey(255, 2);
    sim.pressDispenserKey(170, 10);
    sim.pressCounterKey(3, "04", "000000012");
    sim.corruptNextAnswer(170);
    sim.tooLongNextAnswer(1);
    sim.silence(2, 1);
    sim.sendRaw("garbage\x03\x02");
    ASSERT_TRUE(link.comm().OpenPort());
    ASSERT_TRUE(link.Start());
    runUntil([&] { return sim.polls(3) >= 2 && handlers.calls.size() >= 6; }, 5000);

    auto find = [&](const char* code, quint8 unit) -> const RecordingHandlers::Call* {
        for (const auto& c : handlers.calls)
            if (c.handler == code && c.rxAddress == unit)
                return &c;
        return nullptr;
    };
    const auto* key2 = find("0B", 255);
    ASSERT_TRUE(key2);
    EXPECT_EQ(key2->frame.mid(5, 4), QByteArray("0200")) << "key 2 is bit 1 of the first mask";
    // Dispenser 170's first answer was corrupt; its key press came with the next poll.
    bool key10 = false;
    for (const auto& c : handlers.calls)
        key10 = key10 || (c.rxAddress == 170 && c.frame.mid(5, 4) == "0002");
    EXPECT_TRUE(key10);
    const auto* finish = find("04", 3);
    ASSERT_TRUE(finish);
    EXPECT_EQ(finish->frame.mid(10, 4), QByteArray("0012"));
    EXPECT_TRUE(find("00", 4)) << "an idle counter reports";
    for (const auto& r : sim.received())
        EXPECT_NE(r.frame.kind, SimCodec::HostFrame::Kind::Malformed);

    sim.hangUp();
    runUntil([&] { return lost; }, 2000);
    EXPECT_TRUE(lost);
    EXPECT_FALSE(link.comm().IsRunning());
    EXPECT_FALSE(line.isOpen());
    EXPECT_EQ(link.link().state(), Link::State::Idle);
}
