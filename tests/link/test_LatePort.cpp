// A controller port that is missing when the hall starts (a USB adapter that appears late at boot) is
// tried every 2 s until it opens, and a line that goes away says so in words.
#include "branch/Branch.h"
#include "link/ControllerLink.h"
#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "platform/SerialDevices.h"
#include "platform/SerialLine.h"
#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {
// A pseudo-terminal pair for as long as the object lives; the slave's path stands for the controller.
struct Pty
{
    int master = -1;
    int slave = -1;
    QString path;
    bool open()
    {
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return false;
        path = QString::fromLocal8Bit(name);
        return true;
    }
    void closeMaster()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    ~Pty()
    {
        closeMaster();
        if (slave >= 0)
            ::close(slave);
    }
};

struct LatePort : ::testing::Test
{
    QTemporaryDir dir;
    FakeClock clock{QDateTime(QDate(2026, 12, 4), QTime(9, 0))};
    MemorySettingsStore settings;
    ScriptedPrompter prompter;
    std::unique_ptr<Branch> branch;
    QString device;

    void make(bool retryStart)
    {
        branch.reset();
        device = dir.filePath(QStringLiteral("ttyController"));
        BranchOptions o;
        o.dataDir = dir.path();
        o.lptDevice = dir.filePath(QStringLiteral("lp0"));
        o.serialDevice = device;
        o.retryStart = retryStart;
        branch = std::make_unique<Branch>(o, clock, settings, prompter,
                                          [](const QString&) -> std::unique_ptr<AudioDevice> {
                                              return std::make_unique<FakeAudioDevice>();
                                          });
        ASSERT_TRUE(branch->Form_Load());
    }
    bool waiting() { return branch->link().recovery().waiting(); }
};
} // namespace

TEST_F(LatePort, AServiceRetriesUntilThePortAppearsAndStopEndsTheRetries)
{
    make(true);
    // The start delay presses Start: the device is not there yet.
    clock.advance(5s);
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].text, QStringLiteral("ComPort can not open! Trying again every 2 seconds; or "
                                                     "select comport and press Start"));
    const QString status = branch->status(StatusPart::Link);
    EXPECT_TRUE(status.contains(QLatin1String("does not exist"))) << status.toStdString();
    EXPECT_TRUE(status.contains(QLatin1String("Trying again every 2 seconds"))) << status.toStdString();
    EXPECT_TRUE(waiting());

    // Still missing: the retries go on quietly, no message each time.
    clock.advance(6s);
    EXPECT_TRUE(waiting());
    EXPECT_EQ(prompter.asked.size(), 1u);
    EXPECT_FALSE(branch->link().comm().isOpen());

    // The adapter appears: at the next retry the hall is polled, nobody pressed Start.
    Pty pty;
    ASSERT_TRUE(pty.open());
    ASSERT_TRUE(QFile::link(pty.path, device));
    bool running = false;
    QObject::connect(branch.get(), &Branch::linkRunningChanged, [&](bool on) { running = on; });
    clock.advance(LineRecovery::kRetryInterval);
    EXPECT_TRUE(running);
    EXPECT_TRUE(branch->linkRunning());
    EXPECT_TRUE(branch->link().comm().isOpen());
    EXPECT_FALSE(waiting());
    EXPECT_TRUE(branch->status(StatusPart::Link).startsWith(QStringLiteral("Polling the controller on ")));

    // Missing again at a later Start, then the operator's Stop: the retries end for good.
    branch->link().comm().ClosePort();
    QFile::remove(device);
    branch->start();
    EXPECT_TRUE(waiting());
    branch->stop();
    EXPECT_FALSE(waiting());
    ASSERT_TRUE(QFile::link(pty.path, device));
    clock.advance(10s);
    EXPECT_FALSE(branch->link().comm().isOpen());
    EXPECT_FALSE(branch->linkRunning());
    branch->Form_Unload();
}

TEST_F(LatePort, WithWindowsTheFirstRunWaitsForTheOperatorALaterRunRetries)
{
    // No port choice in the store: the operator is asked to choose, nothing is tried behind them.
    make(false);
    clock.advance(5s);
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].text,
              QStringLiteral("ComPort can not open! Please select comport and press Start"));
    EXPECT_FALSE(waiting());
    branch->Form_Unload();

    // The unload stored the port: the next run retries as a service does.
    prompter.asked.clear();
    make(false);
    clock.advance(5s);
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_TRUE(prompter.asked[0].text.contains(QLatin1String("Trying again every 2 seconds")));
    EXPECT_TRUE(waiting());
    branch->Form_Unload();
    EXPECT_FALSE(waiting()) << "no retry opens the port behind the unload";
}

// The cause of a lost line in words: the port's own error text after a hang-up is whatever call failed
// last, so it is only passed on where a write really failed.
TEST(LineLoss, TheCauseSaysWhatHappened)
{
    const QString dev = QStringLiteral("/dev/ttyUSB0");
    struct Case
    {
        SerialLoss loss;
        bool stillThere;
        QString systemError;
        QString expected;
    } cases[] = {
        {SerialLoss::Gone, false, QStringLiteral("File exists"),
         QStringLiteral("the device /dev/ttyUSB0 went away (unplugged, or whatever provided it ended)")},
        {SerialLoss::Gone, true, QStringLiteral("File exists"),
         QStringLiteral("the device /dev/ttyUSB0 went away (its cable or adapter was pulled, it was switched "
                        "off, or the other end hung up)")},
        {SerialLoss::WriteFailed, true, QStringLiteral("Input/output error"),
         QStringLiteral("writing to the device /dev/ttyUSB0 failed: Input/output error")},
        {SerialLoss::WriteFailed, false, QStringLiteral("Input/output error"),
         QStringLiteral("the device /dev/ttyUSB0 went away (unplugged, or whatever provided it ended)")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describeSerialLoss(dev, c.loss, c.stillThere, c.systemError), c.expected);
}

// The real line on a pseudo-terminal whose other end closes, as a pulled adapter's does.
TEST(LineLoss, ARealLineThatHangsUpSaysTheDeviceWentAway)
{
    Pty pty;
    ASSERT_TRUE(pty.open());
    QtSerialLine line;
    ASSERT_TRUE(line.open(pty.path, 38400)) << line.errorString().toStdString();
    QString reason;
    QObject::connect(&line, &SerialLine::lost, [&](const QString& why) { reason = why; });
    pty.closeMaster();
    ::close(pty.slave);
    pty.slave = -1;
    QElapsedTimer waited;
    waited.start();
    while (reason.isEmpty() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(reason.isEmpty()) << "the hang-up was not noticed";
    EXPECT_TRUE(reason.contains(QLatin1String("went away"))) << reason.toStdString();
    EXPECT_TRUE(reason.contains(pty.path)) << reason.toStdString();
    EXPECT_FALSE(reason.contains(QLatin1String("File exists"))) << reason.toStdString();
    EXPECT_FALSE(line.isOpen());
}
