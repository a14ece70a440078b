// The hall view over the whole hall in process on the fake clock.
#include "FakeHall.h"
#include "boardtext/MessageFiles.h"
#include "journal/WaitEstimate.h"
#include "windows/hall/LedStrip.h"
#include "windows/hall/TicketSlip.h"
#include "windows/hall/frmHall.h"

#include <QLabel>
#include <QPushButton>
#include <QSet>

#include <gtest/gtest.h>

namespace {

HallViewSources sourcesOf(FakeHall& h, HallControls* controls = nullptr)
{
    return {&h.clock, h.events.get(), h.link.get(), &h.hall, &h.vni, [&h] { return h.config->title(); },
            controls};
}

template <class T> T* child(QWidget& w, const QString& name)
{
    T* c = w.findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name.toStdString();
    return c;
}

// Moves the fake clock in small steps until done() or the limit.
bool advanceUntil(FakeHall& h, const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    for (auto t = 0ms; t < limit; t += 20ms) {
        if (done())
            return true;
        h.clock.advance(20ms);
    }
    return done();
}

// A customer draws a ticket and counter 1 calls it: the slip carries the ticket's number and title, the
// counter's display and board 2 show what the hall shows (the simulated devices decode the same frames
// with their own code), and the time served runs with the clock.
TEST(frmHall, TicketAndCallShowOnSlipCounterDisplayAndBoard)
{
    FakeHall h;
    ASSERT_TRUE(h.start());
    frmHall view(sourcesOf(h));
    view.show();
    ASSERT_TRUE(view.watch().watching());

    h.sim.pressDispenserKey(255, 1);
    auto* slip = child<TicketSlip>(view, QStringLiteral("picSlip_0"));
    ASSERT_TRUE(advanceUntil(
        h, [&] { return slip->isVisible() && !slip->number().isEmpty(); }, 20s));
    ASSERT_EQ(h.sim.devices().tickets().size(), 1u);
    EXPECT_EQ(slip->number(), QString::fromLatin1(h.sim.devices().tickets().back().number));
    EXPECT_EQ(slip->number(), QStringLiteral("0001"));
    EXPECT_EQ(slip->content().top.value(0), QStringLiteral("NGAN HANG QUVEL"));
    EXPECT_EQ(slip->content().bottom.value(1), QStringLiteral("THANK YOU"));
    EXPECT_EQ(slip->content().date, h.clock.now().toString(QStringLiteral("dd/MM/yyyy")));
    EXPECT_FALSE(child<QLabel>(view, QStringLiteral("lblNoTickets"))->isVisible());
    // The controller acknowledged every piece of it.
    const QString printer = child<QLabel>(view, QStringLiteral("lblPrinter_254"))->text();
    EXPECT_TRUE(printer.contains(QStringLiteral("idle; last ticket 0001"))) << printer.toStdString();
    EXPECT_FALSE(printer.contains(QStringLiteral("NO ANSWER"))) << printer.toStdString();

    h.sim.pressCounterKey(1, "02");
    auto* display = child<LedStrip>(view, QStringLiteral("picDisplay_1"));
    auto* board = child<LedStrip>(view, QStringLiteral("picBoard_2"));
    ASSERT_TRUE(advanceUntil(
        h, [&] { return board->text() == QStringLiteral("001 1"); }, 20s));
    EXPECT_EQ(display->text(), QStringLiteral("0001"));
    EXPECT_EQ(display->text(), HallDevices::displayShown(h.sim.devices().displayText(1)));
    EXPECT_EQ(board->text(), h.sim.devices().board(2).shown());
    auto* serving = child<QLabel>(view, QStringLiteral("lblServing_1"));
    EXPECT_TRUE(serving->text().startsWith(QStringLiteral("Serving 0001 for 0:0")))
        << serving->text().toStdString();
    h.clock.advance(65s);
    EXPECT_TRUE(serving->text().startsWith(QStringLiteral("Serving 0001 for 1:0")))
        << serving->text().toStdString();

    h.sim.pressCounterKey(1, "04", "000000001");
    ASSERT_TRUE(advanceUntil(
        h, [&] { return serving->text().startsWith(QStringLiteral("Serving nobody")); }, 20s));
}

// A counter that stops answering is marked at its first unanswered poll, so well within two of its polls;
// the mark goes once it answers again (the program lets it back in at the auto-save).
TEST(frmHall, SilentCounterMarkedWithinTwoPollsAndClearedWhenItSpeaks)
{
    FakeHall h;
    ASSERT_TRUE(h.start());
    frmHall view(sourcesOf(h));
    view.show();
    auto* answer = child<QLabel>(view, QStringLiteral("lblAnswer_3"));
    ASSERT_TRUE(advanceUntil(
        h, [&] { return answer->text() == QStringLiteral("Answers its polls"); }, 10s));

    h.sim.silence(3, 1 << 30);
    const int pollsBefore = h.sim.polls(3);
    ASSERT_TRUE(advanceUntil(
        h, [&] { return answer->text().startsWith(QStringLiteral("NOT ANSWERING")); }, 10s));
    EXPECT_LE(h.sim.polls(3) - pollsBefore, 2);
    ASSERT_TRUE(advanceUntil(
        h, [&] { return answer->text().startsWith(QStringLiteral("SILENT")); }, 10s));
    // The others still answer.
    EXPECT_EQ(child<QLabel>(view, QStringLiteral("lblAnswer_2"))->text(),
              QStringLiteral("Answers its polls"));
    EXPECT_EQ(child<QLabel>(view, QStringLiteral("lblAnswer_255"))->text(), QStringLiteral("Answers"));

    h.sim.silence(3, 0);
    ASSERT_TRUE(advanceUntil(
        h, [&] { return answer->text() == QStringLiteral("Answers its polls"); }, 70s));
}

// Closed, the view does no work at all: its watch is disconnected and its timer gone, so nothing it
// keeps moves while the hall runs; opened again it picks up what the program's state says.
TEST(frmHall, ClosedViewDoesNothingAndReopensFromTheProgramsState)
{
    FakeHall h;
    ASSERT_TRUE(h.start());
    frmHall view(sourcesOf(h));
    view.show();
    view.hide();
    EXPECT_FALSE(view.watch().watching());
    int changes = 0;
    QObject::connect(&view.watch(), &HallWatch::changed, [&] { ++changes; });
    QObject::connect(&view.watch(), &HallWatch::ticked, [&] { ++changes; });

    h.sim.pressDispenserKey(255, 1);
    h.clock.advance(3s);
    h.sim.pressCounterKey(2, "02");
    h.clock.advance(10s);
    ASSERT_EQ(h.sim.devices().displayText(2), QByteArray("0001"));
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(view.watch().slips().empty());

    view.show();
    EXPECT_EQ(child<LedStrip>(view, QStringLiteral("picDisplay_2"))->text(), QStringLiteral("0001"));
    EXPECT_EQ(child<LedStrip>(view, QStringLiteral("picBoard_2"))->text(), QStringLiteral("001 2"));
    EXPECT_GT(changes, 0);
}

// A number called before the program started is served across the restart: its time since the call
// covers the downtime, so the view says so instead of counting it. The next call counts again.
TEST(frmHall, ANumberServedAcrossARestartIsNotTimedFromItsCall)
{
    FakeHall h;
    ASSERT_TRUE(h.start());
    const QDateTime beforeTheCall = h.clock.now();
    h.sim.pressDispenserKey(255, 1);
    h.clock.advance(3s);
    h.sim.pressCounterKey(2, "02");
    h.clock.advance(10s);
    ASSERT_EQ(h.sim.devices().displayText(2), QByteArray("0001"));

    HallViewSources restarted = sourcesOf(h);
    restarted.started = h.clock.now();
    frmHall view(restarted);
    view.show();
    auto* serving = child<QLabel>(view, QStringLiteral("lblServing_2"));
    EXPECT_EQ(serving->text().section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("Serving 0001 since before the restart"));

    HallViewSources running = sourcesOf(h);
    running.started = beforeTheCall;
    frmHall sameRun(running);
    sameRun.show();
    EXPECT_TRUE(child<QLabel>(sameRun, QStringLiteral("lblServing_2"))
                    ->text()
                    .startsWith(QStringLiteral("Serving 0001 for 0:1")));

    h.sim.pressDispenserKey(255, 1);
    h.clock.advance(3s);
    h.sim.pressCounterKey(2, "04");
    h.clock.advance(3s);
    h.sim.pressCounterKey(2, "02");
    ASSERT_TRUE(advanceUntil(
        h, [&] { return serving->text().startsWith(QStringLiteral("Serving 0002 for 0:0")); }, 20s))
        << serving->text().toStdString();
}

// A dispenser that prints from its stored layout gets only the number and the time: the slip shows them
// with the configured title.
TEST(frmHall, TicketPrintedFromTheDispensersOwnLayout)
{
    FakeHall h;
    h.config->title().chkPrint = 1;
    ASSERT_TRUE(h.start());
    frmHall view(sourcesOf(h));
    view.show();
    h.sim.pressDispenserKey(170, 2);
    auto* slip = child<TicketSlip>(view, QStringLiteral("picSlip_0"));
    ASSERT_TRUE(advanceUntil(
        h, [&] { return !slip->number().isEmpty(); }, 20s));
    EXPECT_EQ(slip->number(), QStringLiteral("0001"));
    EXPECT_EQ(slip->content().top.value(0), QStringLiteral("NGAN HANG QUVEL"));
    EXPECT_EQ(slip->content().date, h.clock.now().toString(QStringLiteral("dd/MM/yyyy")));
    EXPECT_TRUE(slip->content().footer.contains(QStringLiteral("253")));
    EXPECT_TRUE(child<QLabel>(view, QStringLiteral("lblPrinter_253"))
                    ->text()
                    .contains(QStringLiteral("last ticket 0001")));
    EXPECT_TRUE(child<QPushButton>(view, QStringLiteral("cmdKey_170_2"))
                    ->text()
                    .contains(QStringLiteral("1 waiting")));
}

// The keys show the wait a new ticket can expect, from the branch's estimate: unknown until a counter has
// served the key, then minutes by the customers ahead, and nothing when a counter is free.
TEST(frmHall, KeysShowTheWaitToExpect)
{
    FakeHall h;
    ASSERT_TRUE(h.start());
    HallViewSources sources = sourcesOf(h);
    sources.waits = &h.branch.waitEstimate();
    frmHall view(sources);
    view.show();
    auto* key1 = child<QPushButton>(view, QStringLiteral("cmdKey_255_1"));
    auto waiting = [&](int n) -> std::function<bool()> {
        return [&h, n] { return h.branch.waitEstimate().waiting(1) == n; };
    };

    for (int i = 1; i <= 3; ++i) {
        h.sim.pressDispenserKey(255, 1);
        ASSERT_TRUE(advanceUntil(h, waiting(i), 20s));
    }
    EXPECT_TRUE(key1->text().contains(QStringLiteral("wait unknown"))) << key1->text().toStdString();
    // Counter 1 serves one customer in about three minutes and calls the next.
    h.sim.pressNext(1);
    ASSERT_TRUE(advanceUntil(h, waiting(2), 20s));
    h.clock.advance(180s);
    h.sim.pressNext(1);
    ASSERT_TRUE(advanceUntil(h, waiting(1), 20s));
    ASSERT_TRUE(advanceUntil(
        h, [&] { return key1->text().contains(QStringLiteral("wait ≈")); }, 5s));
    EXPECT_TRUE(key1->text().contains(QStringLiteral("wait ≈ 6 min"))) << key1->text().toStdString();
    // Both served: the counter asks again, finds nobody and is free.
    h.clock.advance(180s);
    h.sim.pressNext(1);
    ASSERT_TRUE(advanceUntil(h, waiting(0), 20s));
    h.clock.advance(180s);
    h.sim.pressNext(1);
    ASSERT_TRUE(advanceUntil(
        h, [&] { return key1->text().contains(QStringLiteral("no wait")); }, 5s))
        << key1->text().toStdString();
}

} // namespace

namespace {
// A busy hall with garbled, late and missing answers and garbage on the line: what the view shows of the
// devices is what the simulated devices made of the same frames with their own decoding.
TEST(frmHall, BusyHallWithFaultsShowsWhatTheDevicesShow)
{
    FakeHall h;
    h.sim.setRandomFaults(6, 5);
    ASSERT_TRUE(h.start());
    frmHall view(sourcesOf(h));
    view.show();
    BusyHall busy(h, 3, 2000ms);
    h.clock.advance(180s);
    busy.stop();
    h.clock.advance(30s); // the last tickets and calls go out

    QSet<QByteArray> printed;
    for (const auto& t : h.sim.devices().tickets())
        printed.insert(t.number);
    ASSERT_GE(view.watch().slips().size(), HallWatch::kSlipsKept);
    for (const auto& slip : view.watch().slips())
        EXPECT_TRUE(printed.contains(slip.number)) << slip.number.toStdString();
    EXPECT_EQ(view.watch().slips().front().number, h.sim.devices().tickets().back().number);
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(child<LedStrip>(view, QStringLiteral("picDisplay_%1").arg(k))->text(),
                  HallWatch::displayShown(h.sim.devices().displayText(k)))
            << k;
    for (int n = 2; n <= 4; ++n)
        EXPECT_EQ(child<LedStrip>(view, QStringLiteral("picBoard_%1").arg(n))->text(),
                  h.sim.devices().board(n).shown())
            << n;
}
} // namespace

// The guide board's running message in the hall view: its characters in their colours on board 4's
// strip, as the simulated board decodes them. QC_HALL_PICTURES keeps a picture (hall-guide-board.png).
TEST(frmHall, TheGuideBoardShowsItsRunningMessageInItsColours)
{
    FakeHall::Setup setup;
    setup.prepare = [](const QString& dataDir) {
        RichText m;
        for (QChar c : QStringLiteral("Xin chào "))
            m.append(c, 255);
        for (QChar c : QStringLiteral("Quý khách"))
            m.append(c, 65280);
        MessageFiles::save(QDir(dataDir).filePath(MessageFiles::fileName(0)), m);
    };
    FakeHall h(setup);
    frmHall view(sourcesOf(h));
    view.resize(1366, 768);
    view.show();
    ASSERT_TRUE(h.start());
    auto* board = child<LedStrip>(view, QStringLiteral("picBoard_4"));
    ASSERT_TRUE(advanceUntil(
        h, [&] { return board->text() == QStringLiteral("Xin chào Quý khách"); }, 5s))
        << board->text().toStdString();
    EXPECT_EQ(board->text(), h.sim.devices().board(4).shown());
    QByteArray colours;
    for (const LedStrip::Cell& c : board->cells())
        colours += char('0' + c.colour);
    EXPECT_EQ(colours, h.sim.devices().board(4).colours);
    EXPECT_EQ(colours, "111111111222222222");
    // A view opened while the message stands shows it too, not the calls' line.
    frmHall later(sourcesOf(h));
    later.show();
    EXPECT_EQ(child<LedStrip>(later, QStringLiteral("picBoard_4"))->text(),
              QStringLiteral("Xin chào Quý khách"));
    if (const QString keep = qEnvironmentVariable("QC_HALL_PICTURES"); !keep.isEmpty()) {
        QDir().mkpath(keep);
        view.grab().save(QDir(keep).filePath(QStringLiteral("hall-guide-board.png")));
        board->grab().save(QDir(keep).filePath(QStringLiteral("hall-guide-board-strip.png")));
    }
}
