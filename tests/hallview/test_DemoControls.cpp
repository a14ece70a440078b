// The demo's devices worked by mouse in the hall view, against the real link on a pseudo-terminal.
#include "HallHost.h"
#include "PtyHall.h"
#include "SimHallControls.h"
#include "windows/hall/TicketSlip.h"
#include "windows/hall/frmHall.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Clicking a dispenser's key is a customer's press: the controller reports it when polled, the program
// issues the number and prints it on the printer beside that dispenser, and the slip shows it.
TEST(DemoControls, ClickedKeyIssuesATicketThroughTheLink)
{
    PtyHall h;
    ASSERT_TRUE(h.start());
    SimHallControls controls(h.sim, false);
    frmHall view(h.sources(&controls));
    view.show();

    auto* key = view.findChild<QPushButton*>(QStringLiteral("cmdKey_255_1"));
    ASSERT_NE(key, nullptr);
    ASSERT_TRUE(key->isEnabled());
    QTest::mouseClick(key, Qt::LeftButton);
    auto* slip = view.findChild<TicketSlip*>(QStringLiteral("picSlip_0"));
    // The slip shows what the program sent; the simulated printer has it a moment later.
    ASSERT_TRUE(HallHost::runUntil(
        [&] { return !slip->number().isEmpty() && !h.sim.devices().tickets().empty(); }, 15000));
    EXPECT_EQ(slip->number(), QStringLiteral("0001"));
    ASSERT_EQ(h.sim.devices().tickets().size(), 1u);
    EXPECT_EQ(h.sim.devices().tickets().back().printer, 254);
    EXPECT_EQ(h.sim.devices().tickets().back().number, QByteArray("0001"));
    EXPECT_EQ(h.hall.queues.KeyQueue[1].number(1), QByteArray("0001"));

    // The counter's keys too: it asks, gets the number, finishes it.
    QTest::mouseClick(view.findChild<QPushButton*>(QStringLiteral("cmdNext_2")), Qt::LeftButton);
    auto* serving = view.findChild<QLabel*>(QStringLiteral("lblServing_2"));
    ASSERT_TRUE(HallHost::runUntil([&] { return serving->text().startsWith(QStringLiteral("Serving 0001")); },
                                   15000));
    QTest::mouseClick(view.findChild<QPushButton*>(QStringLiteral("cmdFinish_2")), Qt::LeftButton);
    ASSERT_TRUE(HallHost::runUntil(
        [&] { return serving->text().startsWith(QStringLiteral("Serving nobody")); }, 15000));
}

// Next on a counter that serves a number is what a real keypad does: it finishes that number and asks
// for the next one. With nobody left, the counter serves nobody and the view says the number is closed.
TEST(DemoControls, NextOnAServingCounterFinishesThenCallsTheNext)
{
    PtyHall h;
    ASSERT_TRUE(h.start());
    SimHallControls controls(h.sim, false);
    frmHall view(h.sources(&controls));
    view.show();

    auto* key = view.findChild<QPushButton*>(QStringLiteral("cmdKey_255_1"));
    QTest::mouseClick(key, Qt::LeftButton);
    ASSERT_TRUE(HallHost::runUntil([&] { return h.sim.devices().tickets().size() == 1; }, 15000));
    QTest::mouseClick(key, Qt::LeftButton);
    ASSERT_TRUE(HallHost::runUntil([&] { return h.sim.devices().tickets().size() == 2; }, 15000));

    auto* next = view.findChild<QPushButton*>(QStringLiteral("cmdNext_2"));
    auto* serving = view.findChild<QLabel*>(QStringLiteral("lblServing_2"));
    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_TRUE(
        HallHost::runUntil([&] { return serving->text().startsWith(QStringLiteral("Serving 0001")); }, 15000))
        << serving->text().toStdString();
    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_TRUE(
        HallHost::runUntil([&] { return serving->text().startsWith(QStringLiteral("Serving 0002")); }, 15000))
        << serving->text().toStdString();
    EXPECT_EQ(h.hall.queues.TableQueue[2].countInState(QueueRecord::Done), 1);

    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_TRUE(HallHost::runUntil(
        [&] { return serving->text().startsWith(QStringLiteral("Serving nobody (0002 closed)")); }, 15000))
        << serving->text().toStdString();
    EXPECT_EQ(h.hall.queues.TableQueue[2].countInState(QueueRecord::Done), 2);
}

// Unplugging the controller shows the lost line at once; plugged in again, the program finds it and polls.
TEST(DemoControls, UnplugShowsTheLostLinePlugInResumesPolling)
{
    PtyHall h;
    ASSERT_TRUE(h.start());
    SimHallControls controls(h.sim, false);
    frmHall view(h.sources(&controls));
    view.show();
    auto* link = view.findChild<QLabel*>(QStringLiteral("lblLink"));
    ASSERT_TRUE(HallHost::runUntil([&] { return link->text().contains(QStringLiteral("polling")); }, 5000));

    auto* plug = view.findChild<QPushButton*>(QStringLiteral("cmdPlug"));
    QTest::mouseClick(plug, Qt::LeftButton);
    EXPECT_FALSE(controls.controllerPlugged());
    ASSERT_TRUE(
        HallHost::runUntil([&] { return link->text().startsWith(QStringLiteral("LINE LOST")); }, 5000))
        << link->text().toStdString();
    EXPECT_EQ(plug->text(), QStringLiteral("Plug the controller in"));

    const int polls = h.sim.polls(255);
    QTest::mouseClick(plug, Qt::LeftButton);
    EXPECT_TRUE(controls.controllerPlugged());
    auto* demo = view.findChild<QLabel*>(QStringLiteral("lblDemo"));
    if (demo->text().contains(QStringLiteral("came back on")))
        GTEST_SKIP() << "another program took the pseudo-terminal's name meanwhile: "
                     << demo->text().toStdString();
    // The program tries the device again every two seconds.
    ASSERT_TRUE(HallHost::runUntil([&] { return h.sim.polls(255) > polls + 3; }, 10000));
    ASSERT_TRUE(HallHost::runUntil([&] { return link->text().contains(QStringLiteral("polling")); }, 5000))
        << link->text().toStdString();
    EXPECT_TRUE(link->text().contains(QStringLiteral("line back since"))) << link->text().toStdString();
}

// Silent units and paused customers are the simulator's state, shown as the view's check boxes.
TEST(DemoControls, SilentBoxAndPause)
{
    PtyHall h;
    ASSERT_TRUE(h.start());
    SimHallControls controls(h.sim, true);
    frmHall view(h.sources(&controls));
    view.show();
    auto* pause = view.findChild<QPushButton*>(QStringLiteral("cmdPause"));
    EXPECT_EQ(pause->text(), QStringLiteral("Pause the customers"));
    QTest::mouseClick(pause, Qt::LeftButton);
    EXPECT_TRUE(controls.customersPaused());
    EXPECT_EQ(pause->text(), QStringLiteral("Let customers come"));

    auto* answer = view.findChild<QLabel*>(QStringLiteral("lblAnswer_170"));
    ASSERT_TRUE(HallHost::runUntil([&] { return answer->text() == QStringLiteral("Answers"); }, 5000));
    view.findChild<QCheckBox*>(QStringLiteral("chkSilent_170"))->click();
    EXPECT_TRUE(controls.unitSilent(170));
    ASSERT_TRUE(
        HallHost::runUntil([&] { return answer->text().startsWith(QStringLiteral("NOT ANSWERING")); }, 5000));
}

} // namespace
