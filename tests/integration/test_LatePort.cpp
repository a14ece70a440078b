// The real program started before its controller's device exists, as a USB adapter that appears late at
// boot: the device shows up 8 s after the start, and tickets flow within 3 s of it, nobody pressing
// Start.
#include "BinDir.h"
#include "HallHost.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {
using HallHost::commands;
using HallHost::runUntil;
} // namespace

TEST(LatePort, TheServicePollsADeviceThatAppearsEightSecondsAfterItsStart)
{
    HallSimulator sim;
    if (!sim.start())
        GTEST_SKIP() << "no pseudo-terminal on this machine";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(HallHost::prepareData(data));
    // The path the program is given is the link udev makes once the adapter is there.
    const QString device = dir.filePath(QStringLiteral("ttyController"));
    for (int i = 0; i < 2; ++i)
        sim.pressDispenserKey(255, 1);

    HallHost::Program host(kBin, dir, device, HallHost::kHeadless);
    ASSERT_TRUE(host.process.waitForStarted(5000));
    QElapsedTimer sinceStart;
    sinceStart.start();
    QByteArray log;
    runUntil(
        [&] {
            log += host.log();
            return sinceStart.elapsed() >= 8000 || host.process.state() != QProcess::Running;
        },
        9000);
    ASSERT_EQ(host.process.state(), QProcess::Running) << log.constData();
    EXPECT_TRUE(log.contains("ComPort can not open! Trying again every 2 seconds")) << log.constData();
    EXPECT_EQ(sim.devices().tickets().size(), 0u);

    ASSERT_TRUE(QFile::link(sim.devicePath(), device));
    QElapsedTimer sinceDevice;
    sinceDevice.start();
    // Within 3 s the dispenser is polled and its customer's ticket is on its way to the printer (a
    // retry every 2 s, a poll, the first pieces); the whole ticket follows.
    ASSERT_TRUE(runUntil([&] { return !commands(sim, 254, "F2").empty(); }, 3000))
        << "no ticket on its way within 3 s of the device\n"
        << (log + host.log()).right(3000).constData();
    const qint64 firstPiece = sinceDevice.elapsed();
    const auto& tickets = sim.devices().tickets();
    ASSERT_TRUE(runUntil([&] { return tickets.size() >= 2; }, 5000));
    std::printf("after the device appeared: the first ticket's first piece at %lld ms, both tickets printed "
                "at %lld ms\n",
                static_cast<long long>(firstPiece), static_cast<long long>(sinceDevice.elapsed()));
    EXPECT_EQ(tickets[0].number, QByteArray("0001"));
    EXPECT_EQ(tickets[1].number, QByteArray("0002"));
    ASSERT_TRUE(runUntil([&] { return commands(sim, 255, "F3").size() >= 2; }, 2000));

    host.process.terminate();
    ASSERT_TRUE(host.process.waitForFinished(10000));
    log += host.log();
    EXPECT_EQ(host.process.exitCode(), 0) << log.right(3000).constData();
    EXPECT_EQ(log.count("ComPort can not open!"), 1) << "one message, not one per retry:\n"
                                                     << log.constData();
}
