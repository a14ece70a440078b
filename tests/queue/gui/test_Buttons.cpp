/*
 * Runs the real start-up through TestProgram with the clock at 09:00, then clicks two maintenance
 * buttons on the main window and checks the hall and link. Main() must succeed first, since the
 * window, configuration and hall are reached through the program it sets up.
 */
#include "TestProgram.h"
#include "app/mMain.h"
#include "config/Configuration.h"
#include "link/ControllerLink.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"
#include "queue/Displays.h"
#include "windows/main/frmMain.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The maintenance buttons reach the queue engine through the real start-up.
TEST(MaintenanceButtons, NewTicketAndBoardTest)
{
    TestProgram fakes(QDateTime(QDate(2026, 12, 4), QTime(9, 0)));
    mMain& program = *fakes.main;
    ASSERT_TRUE(program.Main());
    // The opening hours are set after Main(), so they replace whatever start-up loaded and put the
    // 09:00 clock inside them.
    program.configuration().schedule().txtBeginTime[1] = "08:00";
    program.configuration().schedule().txtBeginTime[2] = "17:00";
    frmMain& w = *program.mainWindow();
    auto& q = program.hall().queues;

    // Text7 picks key 2; Command2 then issues that key's first ticket, 0001, left Waiting.
    w.textBox(QStringLiteral("Text7"))->setText(QStringLiteral("2"));
    w.button(QStringLiteral("Command2"))->click(); // "New So IN"
    EXPECT_EQ(q.KeyQueue[2].number(1), "0001");
    EXPECT_EQ(q.KeyQueue[2].State[1], QueueRecord::Waiting);

    const qint16 before = program.hall().testCount;
    w.button(QStringLiteral("cmdTestQB"))->click(); // "Test QB"
    // The board test is keyed by the new count. With a count of 30, for example, the line is
    // "0030" for counter 8 (30 % 22), and the link's rxAddress also becomes 8.
    const qint16 n = qint16(before + 1);
    EXPECT_EQ(program.hall().testCount, n);
    EXPECT_EQ(q.boardLines[0], Displays::MakeBoardLine(QByteArray::number(n).rightJustified(4, '0'), n % 22));
    EXPECT_EQ(program.link().state().rxAddress, n % 22);
}
