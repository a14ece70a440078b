// A question box does not stop the hall: the program with its windows against the simulated hall on a
// pseudo-terminal, the operator's question left open while customers take tickets.
#include "HallHost.h"
#include "HallSimulator.h"
#include "app/mMain.h"
#include "core/HallState.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"
#include "windows/main/frmMain.h"
#include "windows/main/frmReset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr int kLimitMs = 20000;

// The start number asked for at a new day, with customers already holding tickets: OK asks whether to
// give their numbers again. While that question is open the link goes on polling and tickets are
// issued; the answer then counts the tickets issued meanwhile too, before anything is moved.
TEST(OpenQuestion, TheHallIsServedWhileTheResetQuestionIsOpen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(HallHost::prepareData(dir.path()));
    HallSimulator sim;
    if (!sim.start())
        GTEST_SKIP() << "no pseudo-terminal on this machine";

    CommandLine options;
    options.dataDir = dir.path();
    options.serialDevice = sim.devicePath();
    options.lptDevice = dir.filePath(QStringLiteral("lp0"));
    SystemClock clock;
    MemorySettingsStore settings;
    settings.setValue(QStringLiteral("STARTUP"), QStringLiteral("PORTSPEED"), QStringLiteral("7"));
    ScriptedPrompter prompter;
    prompter.holdQuestions = true;
    mMain program(options, clock, settings, prompter);
    QElapsedTimer sinceLoad;
    sinceLoad.start();
    ASSERT_TRUE(program.Main());
    QPointer<frmReset> reset = program.mainWindow()->resetDialog();
    ASSERT_FALSE(reset.isNull()) << "a new day asks for the start number";
    QueueRecord& keypad = program.hall().queues.KeyQueue[1];

    // Two customers before the operator answers the start number.
    sim.pressDispenserKey(255, 1);
    sim.pressDispenserKey(255, 1);
    ASSERT_TRUE(HallHost::runUntil([&] { return sim.devices().tickets().size() == 2; }, kLimitMs));
    ASSERT_FALSE(reset.isNull()) << "the countdown closed the window before the test could press OK";

    reset->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    ASSERT_EQ(prompter.open(), 1u) << "OK over issued numbers asks, and returns with the box open";
    EXPECT_TRUE(prompter.asked.back().text.contains(QStringLiteral("0001, 0002")));

    // The box is open: the controller is polled, presses become tickets, and the countdown waits.
    sim.pressDispenserKey(255, 1);
    sim.pressDispenserKey(255, 1);
    ASSERT_TRUE(HallHost::runUntil([&] { return sim.devices().tickets().size() == 4; }, kLimitMs));
    EXPECT_EQ(keypad.writeSlot(), 5);
    HallHost::runUntil([] { return false; }, int(16000 - sinceLoad.elapsed())); // past the whole countdown
    ASSERT_FALSE(reset.isNull()) << "the countdown went on under the question";
    EXPECT_EQ(prompter.open(), 1u);

    // Yes to the numbers it named: two more were issued meanwhile, so it asks again with all four.
    ASSERT_TRUE(prompter.answerPending(Prompter::Answer::Yes));
    EXPECT_EQ(keypad.writeSlot(), 5) << "nothing moved on an answer to an outdated question";
    ASSERT_EQ(prompter.open(), 1u);
    EXPECT_TRUE(prompter.asked.back().text.contains(QStringLiteral("0001, 0002, 0003, 0004")))
        << prompter.asked.back().text.toStdString();
    ASSERT_TRUE(prompter.answerPending(Prompter::Answer::Yes));
    EXPECT_EQ(keypad.writeSlot(), 1);
    EXPECT_EQ(program.hall().queues.KeyQueue[2].writeSlot(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(reset.isNull() || !reset->isVisible()) << "the window closes once the operator agreed";

    program.mainWindow()->close();
}

} // namespace
