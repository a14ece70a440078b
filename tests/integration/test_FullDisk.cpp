// The real program on a small file system that fills while customers keep coming: a ticket whose number
// cannot be saved is not printed, tickets come back by themselves when there is room again, and after a
// restart no number printed before is printed again.
#include "BinDir.h"
#include "HallHost.h"

#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <csignal>
#include <set>

#include <sys/mount.h>
#include <unistd.h>

namespace {
using HallHost::runUntil;

// Writes a filler file until the file system refuses more.
bool fill(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(4096, 'x');
    while (f.write(block) == block.size()) {
    }
    return true;
}

TEST(FullDisk, NoTicketWithoutItsNumberOnDiskAndNoNumberTwice)
{
    HallSimulator sim;
    if (!sim.start())
        GTEST_SKIP() << "no pseudo-terminal on this machine";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data));
    const QByteArray mountPoint = QFile::encodeName(data);
    // Room for the settings, the day file and its previous generation, and one save's copy.
    if (::geteuid() != 0 || ::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=600k") != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    struct Unmount
    {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{mountPoint};
    ASSERT_TRUE(HallHost::prepareData(data));

    QRandomGenerator random(5);
    QTimer customers;
    QObject::connect(&customers, &QTimer::timeout, &sim, [&] {
        if (sim.pending(255) + sim.pending(170) < 2)
            sim.pressDispenserKey(random.bounded(2) ? 170 : 255, 1); // one key: its numbers are one series
    });
    customers.start(200);
    const auto& tickets = sim.devices().tickets();
    const QString filler = QDir(data).filePath(QStringLiteral("filler"));

    auto host = std::make_unique<HallHost::Program>(kBin, dir, sim.devicePath(), HallHost::kHeadless);
    ASSERT_TRUE(host->process.waitForStarted(5000));
    ASSERT_TRUE(runUntil([&] { return tickets.size() >= 4; }, 30000));

    // The disk fills: presses go on, tickets stop.
    ASSERT_TRUE(fill(filler));
    runUntil([] { return false; }, 1500); // what was under way when it filled comes out
    const size_t whenFull = tickets.size();
    const size_t pressesBefore =
        HallHost::commands(sim, 255, "F3").size() + HallHost::commands(sim, 170, "F3").size();
    runUntil([] { return false; }, 4000);
    const size_t pressesFull =
        HallHost::commands(sim, 255, "F3").size() + HallHost::commands(sim, 170, "F3").size() - pressesBefore;
    EXPECT_GE(pressesFull, 5u) << "the dispensers kept being answered";
    EXPECT_LE(tickets.size(), whenFull + 1) << "tickets printed while nothing could be saved";

    // Room again: tickets come back by themselves.
    ASSERT_TRUE(QFile::remove(filler));
    const size_t freed = tickets.size();
    ASSERT_TRUE(runUntil([&] { return tickets.size() >= freed + 3; }, 15000));
    const QByteArray log = host->log();
    EXPECT_EQ(log.count("qc.queue: Tickets are refused"), 1) << "told once for the episode\n"
                                                             << log.constData();
    EXPECT_TRUE(log.contains("tickets are issued again")) << log.constData();

    // Full once more, then a kill and a restart with room: the day goes on past every printed number.
    ASSERT_TRUE(fill(filler));
    runUntil([] { return false; }, 2000);
    ::kill(pid_t(host->process.processId()), SIGKILL);
    host->process.waitForFinished(5000);
    sim.flushPrinters();
    ASSERT_TRUE(QFile::remove(filler));
    host = std::make_unique<HallHost::Program>(kBin, dir, sim.devicePath(), HallHost::kHeadless);
    ASSERT_TRUE(host->process.waitForStarted(5000));
    const size_t restarted = tickets.size();
    ASSERT_TRUE(runUntil([&] { return tickets.size() >= restarted + 4; }, 30000));
    customers.stop();
    host->process.terminate();
    ASSERT_TRUE(host->process.waitForFinished(10000));

    std::set<QByteArray> seen;
    for (const auto& t : tickets) {
        if (t.number.isEmpty())
            continue;
        EXPECT_TRUE(seen.insert(t.number).second) << "number " << t.number.constData() << " printed twice";
    }
}

} // namespace
