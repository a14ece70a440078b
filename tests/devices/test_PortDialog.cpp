#include "core/PortSettings.h"
#include "link/mComm.h"
#include "platform/Prompter.h"
#include "platform/SerialLine.h"
#include "platform/SettingsStore.h"
#include "windows/link/frmOptions.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {
const std::vector<SerialPortEntry> kPorts = {
    {QStringLiteral("/dev/ttyS0"), QString()},
    {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("FT232R USB UART")}};

struct PortDialog : ::testing::Test
{
    FakeSerialLine line;
    PortSettings port;
    MemorySettingsStore settings;
    ScriptedPrompter prompter;
    QWidget mainWindow;
    std::unique_ptr<mComm> comm;
    std::unique_ptr<frmOptions> dialog;

    void open(const QString& overrideDevice = QString())
    {
        dialog.reset();
        comm = std::make_unique<mComm>(line, port, settings, overrideDevice);
        comm->OpenPort();
        dialog = std::make_unique<frmOptions>(*comm, port, prompter,
                                              [this] { SetCommStatu(mainWindow, *comm, port); });
        dialog->showDevices(kPorts);
    }
    QStringList deviceTexts() const
    {
        QStringList texts;
        for (int i = 0; i < dialog->cboDevice()->count(); ++i)
            texts << dialog->cboDevice()->itemText(i);
        return texts;
    }
    PortDialog()
    {
        port.ComPortIndex = 1;
        port.PortSpeedIndex = 5;
    }
};
} // namespace

// COM 2 is /dev/ttyS1 until the operator gives it one of the ports that exist; Apply opens it, the
// title keeps the COM number, and the choice is stored with the port settings.
TEST_F(PortDialog, APortThatExistsIsGivenToTheComNumber)
{
    open();
    EXPECT_EQ(deviceTexts(),
              QStringList({QStringLiteral("/dev/ttyS1 (standard for COM 2, not found)"),
                           QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB0: FT232R USB UART")}));
    EXPECT_EQ(dialog->cboDevice()->currentIndex(), 0);
    EXPECT_FALSE(dialog->cmdApply()->isEnabled());

    dialog->cboDevice()->setCurrentIndex(2);
    EXPECT_TRUE(dialog->cmdApply()->isEnabled());
    EXPECT_EQ(line.lastDevice, QStringLiteral("/dev/ttyS1")) << "the choice waits for Apply";
    dialog->cmdApply()->click();
    EXPECT_EQ(line.lastDevice, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(mainWindow.windowTitle(), QStringLiteral("QuvelCall- Connected to COM2"));
    EXPECT_TRUE(dialog->lblPortError()->isHidden());

    // Another COM number shows its own device; coming back shows the choice.
    dialog->cboPort()->setCurrentIndex(0);
    EXPECT_EQ(dialog->cboDevice()->currentText(), QStringLiteral("/dev/ttyS0 (standard for COM 1)"));
    dialog->cboPort()->setCurrentIndex(1);
    EXPECT_EQ(dialog->cboDevice()->currentText(), QStringLiteral("/dev/ttyUSB0: FT232R USB UART"));
    dialog.reset();

    WriteSettings(settings, port);
    EXPECT_EQ(settings.value(QStringLiteral("Ports"), QStringLiteral("COM2"), QString()),
              QStringLiteral("/dev/ttyUSB0"));
    PortSettings next;
    LoadSettings(settings, next);
    EXPECT_EQ(next.Devices.at(2), QStringLiteral("/dev/ttyUSB0"));

    // Choosing the standard device again undoes it, in the store too.
    open();
    dialog->cboDevice()->setCurrentIndex(0);
    dialog->cmdApply()->click();
    EXPECT_EQ(line.lastDevice, QStringLiteral("/dev/ttyS1"));
    WriteSettings(settings, port);
    EXPECT_EQ(settings.value(QStringLiteral("Ports"), QStringLiteral("COM2"), QStringLiteral("x")),
              QString());
}

// A failed Apply keeps its fixed message, goes back to the previous choice, and says why beside it.
TEST_F(PortDialog, AFailedApplyGoesBackAndSaysWhy)
{
    open();
    dialog->cboDevice()->setCurrentIndex(2);
    line.openSucceeds = false;
    line.failure.cause = SerialOpenFailure::Cause::InUse;
    dialog->cmdApply()->click();
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].text, QStringLiteral("Can't open COM: 2"));
    EXPECT_EQ(dialog->lblPortError()->text(), comm->lastOpenError());
    EXPECT_TRUE(dialog->lblPortError()->text().startsWith(
        QStringLiteral("Serial port /dev/ttyUSB0 is in use by another program")));
    EXPECT_FALSE(dialog->lblPortError()->isHidden());
    EXPECT_TRUE(port.Devices.empty() || port.Devices[2].isEmpty());
    EXPECT_EQ(dialog->cboDevice()->currentIndex(), 0);

    // Cancel after an unapplied choice leaves the settings as they were.
    dialog->cboDevice()->setCurrentIndex(1);
    EXPECT_EQ(port.Devices[2], QStringLiteral("/dev/ttyS0"));
    dialog->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
    EXPECT_TRUE(port.Devices.empty() || port.Devices[2].isEmpty());
}

TEST_F(PortDialog, ADeviceThatIsGoneOrGivenOnTheCommandLine)
{
    // Chosen earlier, unplugged now: still chosen, and marked.
    port.Devices[2] = QStringLiteral("/dev/ttyUSB3");
    open();
    EXPECT_EQ(dialog->cboDevice()->currentText(), QStringLiteral("/dev/ttyUSB3 (not found)"));
    EXPECT_FALSE(dialog->cmdApply()->isEnabled());

    // --serial-device wins over every COM number; the list only shows it.
    open(QStringLiteral("/dev/pts/7"));
    EXPECT_EQ(deviceTexts(), QStringList({QStringLiteral("/dev/pts/7 (from --serial-device)")}));
    EXPECT_FALSE(dialog->cboDevice()->isEnabled());
}
