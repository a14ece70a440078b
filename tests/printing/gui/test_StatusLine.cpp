// Printer trouble through the real start-up shows in the main window's status line.
#include "TestProgram.h"
#include "app/mMain.h"
#include "platform/Clock.h"
#include "platform/LinePrinter.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"
#include "printing/Ticket.h"
#include "printing/TicketPrinter.h"
#include "windows/main/frmMain.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(WirePrint, FreshStartInstallsTableAndShowsPrinterTroubleInTheStatusLine)
{
    // The device option is changed after the fakes are made but before build(), so the program
    // starts with a printer path that does not yet exist in the temporary directory.
    TestProgram fakes(TestProgram::later);
    const QTemporaryDir& dir = fakes.dir;
    const CommandLine& options = fakes.options;
    fakes.options.lptDevice = dir.filePath(QStringLiteral("no-lp0"));
    ScriptedPrompter& prompter = fakes.prompter;
    FakeClock& clock = fakes.clock;
    mMain& program = fakes.build();
    ASSERT_TRUE(program.Main());
    // No prompts during start-up, and the table file was installed into the directory.
    EXPECT_TRUE(prompter.asked.empty());
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("VNICode.mdx"))));

    // Printing to the missing device fails, and the status line names the device.
    EXPECT_FALSE(program.branch().tickets().Print_Char("0001", {"BANK", "", "THANKS", ""}));
    EXPECT_EQ(program.branch().tickets().lastLptResult(), LinePrinter::Result::Missing);
    EXPECT_TRUE(program.mainWindow()->statusText().contains(QLatin1String("no-lp0")))
        << program.mainWindow()->statusText().toStdString();

    // The printer is plugged in: the next ticket prints and the status line says so.
    QFile lp(options.lptDevice);
    // Creating the file makes the device exist; it is closed again so that the printer opens it
    // itself.
    ASSERT_TRUE(lp.open(QIODevice::WriteOnly));
    lp.close();
    EXPECT_TRUE(program.branch().tickets().Print_Char("0001", {"BANK", "", "THANKS", ""}));
    EXPECT_TRUE(program.mainWindow()->statusText().startsWith(QLatin1String("Ticket printed")))
        << program.mainWindow()->statusText().toStdString();
    // The file's size equals one LPT ticket built at the fake clock's time, so the ticket went out
    // once and whole.
    EXPECT_EQ(lp.size(), Ticket::BuildLptTicket("0001", {"BANK", "", "THANKS", ""}, clock.now()).size());
}
