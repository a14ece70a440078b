/*
 * Tests of the port options dialog and of the program's start-up wiring, run against a fake serial
 * line, settings store, prompter and clock. OptionsTest opens an mComm on port index 1 at speed
 * index 5, then builds frmOptions with a callback that rewrites a bare window's title through
 * SetCommStatu. The dialog writes PortSettings as soon as a box changes, so cancel, escape,
 * destruction and a failed apply must each put back the saved pair. The LinkWiring tests start the
 * whole program on a device that does not exist and advance the fake clock to drive the start
 * delay and timers.
 */
#include "TestProgram.h"
#include "app/mMain.h"
#include "core/NumberLedger.h"
#include "core/PortSettings.h"
#include "link/ControllerLink.h"
#include "link/mComm.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "platform/SerialLine.h"
#include "platform/SettingsStore.h"
#include "windows/link/frmOptions.h"
#include "windows/main/frmMain.h"
#include "windows/main/frmReset.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
struct OptionsTest : ::testing::Test
{
    FakeSerialLine line;
    PortSettings port;
    MemorySettingsStore settings;
    ScriptedPrompter prompter;
    QWidget mainWindow;
    mComm comm{line, port, settings, QString()};
    // Declared last so it is destroyed first, while comm, port and mainWindow, which it refers to,
    // still exist; the shutdown test depends on its destructor writing port.
    std::unique_ptr<frmOptions> dialog;

    OptionsTest()
    {
        // The indices are set and the port opened before the dialog exists, because the dialog
        // loads its boxes and its Connect caption from them.
        port.ComPortIndex = 1;
        port.PortSpeedIndex = 5;
        comm.OpenPort();
        dialog = std::make_unique<frmOptions>(comm, port, prompter,
                                              [this] { SetCommStatu(mainWindow, comm, port); });
    }
};
} // namespace

TEST_F(OptionsTest, LoadSelectsTheSettings)
{
    // Index 0 reads "COM 1", so the saved index 1 is the port the title calls COM2; speed index 5
    // reads 9600.
    EXPECT_EQ(dialog->cboPort()->count(), 20);
    EXPECT_EQ(dialog->cboPort()->itemText(0), QStringLiteral("COM 1"));
    EXPECT_EQ(dialog->cboSpeed()->count(), 8);
    EXPECT_EQ(dialog->cboSpeed()->itemText(7), QStringLiteral("38400"));
    EXPECT_EQ(dialog->cboPort()->currentIndex(), 1);
    EXPECT_EQ(dialog->cboSpeed()->currentText(), QStringLiteral("9600"));
    EXPECT_FALSE(dialog->cmdApply()->isEnabled());
    EXPECT_EQ(dialog->cmdConnect()->text(), QStringLiteral("Disconnect"));
}

TEST_F(OptionsTest, FailedApplyNamesThePortAndGoesBack)
{
    dialog->cboPort()->setCurrentIndex(4);
    // The box writes through at once, before Apply; the failed apply must undo this.
    EXPECT_EQ(port.ComPortIndex, 4);
    EXPECT_TRUE(dialog->cmdApply()->isEnabled());
    // The fake line now refuses every open until the flag is set back.
    line.openSucceeds = false;
    dialog->cmdApply()->click();
    ASSERT_EQ(prompter.asked.size(), 1u);
    // The message names the port as index plus one: index 4 gives 5.
    EXPECT_EQ(prompter.asked[0].text, QStringLiteral("Can't open COM: 5"));
    EXPECT_EQ(prompter.asked[0].kind, Prompter::Kind::Plain) << "no icon";
    EXPECT_EQ(dialog->cboPort()->currentIndex(), 1);
    EXPECT_EQ(port.ComPortIndex, 1);
    // Apply stays enabled after the failure, so the operator can try again.
    EXPECT_TRUE(dialog->cmdApply()->isEnabled());
    EXPECT_EQ(mainWindow.windowTitle(), QStringLiteral("QuvelCall - Disconnected COM2"));
}

TEST_F(OptionsTest, ApplyAndConnectShowTheState)
{
    // Speed index 7 reaches the line as 38400, which lastBaud records.
    dialog->cboSpeed()->setCurrentIndex(7);
    dialog->cmdApply()->click();
    EXPECT_EQ(line.lastBaud, 38400);
    EXPECT_FALSE(dialog->cmdApply()->isEnabled());
    EXPECT_EQ(mainWindow.windowTitle(), QStringLiteral("QuvelCall- Connected to COM2"));

    // The port starts open, so the first click disconnects; the second, with opens refused, tries
    // to connect, fails and leaves the caption at Connect.
    dialog->cmdConnect()->click();
    EXPECT_EQ(dialog->cmdConnect()->text(), QStringLiteral("Connect"));
    EXPECT_FALSE(comm.PortOpened);
    line.openSucceeds = false;
    dialog->cmdConnect()->click();
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].kind, Prompter::Kind::Critical);
    EXPECT_EQ(prompter.asked[0].title, QStringLiteral("Didi vivi ze"));
    EXPECT_EQ(dialog->cmdConnect()->text(), QStringLiteral("Connect"));
}

TEST_F(OptionsTest, DisconnectOfAPortClosedBehindTheDialogsBack)
{
    // Closing the fake line does not clear comm's PortOpened, so the dialog still believes the
    // port is open.
    line.close();
    dialog->cmdConnect()->click();
    EXPECT_EQ(dialog->cmdConnect()->text(), QStringLiteral("Disconnect"));
    EXPECT_TRUE(comm.PortOpened);
}

TEST_F(OptionsTest, EscapeAndShutdownRestoreTheSavedPair)
{
    // Escape hides the dialog without a close event; the choice was never applied.
    dialog->show();
    dialog->cboPort()->setCurrentIndex(9);
    dialog->cboSpeed()->setCurrentIndex(0);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers the key at once, so the checks below already see its effect.
    QApplication::sendEvent(dialog.get(), &escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(port.ComPortIndex, 1);
    EXPECT_EQ(port.PortSpeedIndex, 5);

    // The dialog goes with the program still holding an unapplied choice.
    dialog->cboPort()->setCurrentIndex(7);
    // Destroying the dialog with an unapplied index 7 still leaves the saved index 1.
    dialog.reset();
    EXPECT_EQ(port.ComPortIndex, 1);
}

TEST_F(OptionsTest, CancelRestoresTheSavedPair)
{
    dialog->cboPort()->setCurrentIndex(9);
    dialog->cboSpeed()->setCurrentIndex(0);
    // Found by object name.
    dialog->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
    EXPECT_EQ(port.ComPortIndex, 1);
    EXPECT_EQ(port.PortSpeedIndex, 5);
}

// The first start on a PC whose port is missing: the start number is asked in the middle of the main
// window; the port's box keeps its words and gives the device, the cause and the remedy below them; the
// status line leads with the stopped line's cause, ahead of any other notice.
TEST(LinkWiring, TheFirstStartCentresTheStartNumberAndSaysWhyThePortIsShut)
{
    TestProgram fakes(QDateTime(QDate(2026, 12, 4), QTime(9, 0)), [](CommandLine& options) {
        // The device path lies inside the data directory but is never created, so opening it fails
        // with a does-not-exist cause.
        options.serialDevice = QDir(options.dataDir).filePath(QStringLiteral("no-such-tty"));
    });
    mMain& program = *fakes.main;
    ScriptedPrompter& prompter = fakes.prompter;
    ASSERT_TRUE(program.Main());
    frmMain& w = *program.mainWindow();
    auto* reset = w.findChild<frmReset*>(QStringLiteral("frmReset"));
    ASSERT_NE(reset, nullptr) << "a first start resets the day";
    ASSERT_TRUE(reset->isVisible());
    // The gap between the two centres; 6 in Manhattan distance allows for frame rounding, e.g. an
    // offset of (3, -2) sums to 5 and passes.
    const QPoint off = reset->frameGeometry().center() - w.frameGeometry().center();
    EXPECT_LE(off.manhattanLength(), 6) << off.x() << "," << off.y();

    // The prompt only comes once the 5 s start delay has pressed Start.
    fakes.clock.advance(5s);
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].text,
              QStringLiteral("ComPort can not open! Please select comport and press Start"));
    const QString detail = prompter.asked[0].detail;
    EXPECT_TRUE(detail.contains(QStringLiteral("no-such-tty"))) << detail.toStdString();
    EXPECT_TRUE(detail.contains(QStringLiteral("does not exist"))) << detail.toStdString();
    EXPECT_TRUE(detail.contains(QStringLiteral("--serial-device"))) << detail.toStdString();

    const QString status = w.statusText();
    // The status line opens with "Stopped: " followed by exactly the detail the prompt gave.
    EXPECT_TRUE(status.startsWith(QStringLiteral("Stopped: ") + detail)) << status.toStdString();
    // Any other notice of the start comes after it.
    w.showStatus(QStringLiteral("No working hours in schedule (there is no such file)"));
    EXPECT_TRUE(w.statusText().startsWith(QStringLiteral("Stopped: "))) << w.statusText().toStdString();
    EXPECT_TRUE(w.statusText().contains(QStringLiteral("|  No working hours")));

    // QC_SCREENSHOT_DIR is set at build time; the images are for a person to look at, and nothing
    // checks whether they were saved.
    QDir().mkpath(QStringLiteral(QC_SCREENSHOT_DIR));
    w.grab().save(QStringLiteral(QC_SCREENSHOT_DIR "/first-start-main.png"));
    reset->grab().save(QStringLiteral(QC_SCREENSHOT_DIR "/first-start-reset.png"));
    // The box as the operator sees it (offscreen the prompter only logs it).
    QMessageBox box(QMessageBox::Information, prompter.asked[0].title, prompter.asked[0].text,
                    QMessageBox::Ok);
    box.setInformativeText(detail);
    box.show();
    box.grab().save(QStringLiteral(QC_SCREENSHOT_DIR "/first-start-comport.png"));
}

TEST(LinkWiring, StartWithoutAPortTellsTheOperator)
{
    TestProgram fakes(QDateTime(QDate(2026, 12, 4), QTime(9, 0)), [](CommandLine& options) {
        options.serialDevice = QDir(options.dataDir).filePath(QStringLiteral("no-such-tty"));
    });
    mMain& program = *fakes.main;
    FakeClock& clock = fakes.clock;
    ScriptedPrompter& prompter = fakes.prompter;
    ASSERT_TRUE(program.Main());
    frmMain& w = *program.mainWindow();
    EXPECT_TRUE(w.windows().has(QStringLiteral("frmOptions")));
    EXPECT_TRUE(program.branch().tmrACK()->isEnabled());
    EXPECT_EQ(program.branch().tmrACK()->interval(), 2000ms);
    // The auto-save that lets silent units be polled again runs.
    EXPECT_TRUE(program.branch().tmrReset()->isEnabled());

    // The start delay presses Start; the port cannot open.
    clock.advance(5s);
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].text,
              QStringLiteral("ComPort can not open! Please select comport and press Start"));
    // After the failed open comm still counts as running, until Stop.
    EXPECT_TRUE(program.link().comm().IsRunning());

    // Stop enables Test Printer and the title is left to the options dialog.
    w.cmdStop_Click();
    EXPECT_TRUE(w.button(QStringLiteral("cmdSelectCom"))->isEnabled());
    EXPECT_FALSE(program.link().comm().IsRunning());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("QuvelCall"));

    // The presence boxes follow the marks within a quarter second.
    emit program.link().presenceChanged(2, true);
    emit program.link().presenceChanged(170, true);
    clock.advance(250ms);
    EXPECT_TRUE(w.Check1(2)->isChecked());
    EXPECT_TRUE(w.chkMain(1)->isChecked());
    EXPECT_FALSE(w.chkMain(0)->isChecked());

    // The maintenance boxes follow the characters received and the frames sent.
    QLineEdit* received = w.textBox(QStringLiteral("Text3"));
    QLineEdit* sentBox = w.textBox(QStringLiteral("Text1"));
    ASSERT_TRUE(received && sentBox);
    received->show();
    sentBox->show();
    // The received characters appear in Text3 as they came, with the leading control byte kept.
    program.link().link().onReceived(QByteArrayLiteral("\x02" "01XC"));
    EXPECT_EQ(received->text(), QStringLiteral("\x02" "01XC"));
    // Clearing the send log empties Text1 even when it held other text.
    sentBox->setText(QStringLiteral("stale"));
    program.link().comm().clearSendLog();
    EXPECT_EQ(sentBox->text(), QString());

    // The watch tick shows the counts.
    program.hall().queues.KeyQueue[1].State[1] = QueueRecord::Waiting;
    clock.advance(2s);
    EXPECT_EQ(program.link().poller().keyWaiting[1], 1);
    EXPECT_TRUE(w.lblRemain(1)->text().endsWith(QStringLiteral(" : 1")));
}
