// A counter's next number against a line full of tickets: its answer goes ahead of the tickets that have
// not started, and the tickets still come out whole and in press order.
#include "FakeHall.h"
#include "core/RecordFile.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

qint64 percentile(std::vector<qint64> v, int p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * size_t(p) / 100)];
}

TEST(CounterFirst, ACounterIsAnsweredAheadOfQueuedTicketsThatStayWholeAndInOrder)
{
    FakeHall h;
    // A busy controller: presses ride on the acknowledgements of the ticket pieces, so they come in
    // faster than the printers print.
    h.sim.setKeysOnAcks(true);
    ASSERT_TRUE(h.start());
    Link& link = h.link->link();

    // From the counter's "02" on the line to the host's answer to it ("E5", or "E1" with nobody waiting).
    std::map<int, qint64> askedAt;
    std::vector<qint64> waitMs;
    int backlogAtAsk = 0;
    static const QRegularExpression asks(QStringLiteral("counter (\\d+) asks for the next number"));
    QObject::connect(&h.sim, &HallSimulator::hallEvent, &h.sim, [&](const QString& event) {
        if (auto m = asks.match(event); m.hasMatch()) {
            askedAt[m.captured(1).toInt()] = h.clock.elapsedMs();
            backlogAtAsk = std::max(backlogAtAsk, link.batchesWaitingFor(254) + link.batchesWaitingFor(253));
        }
    });
    QObject::connect(&h.sim, &HallSimulator::frameReceived, &h.sim, [&](const HallSimulator::Record& r) {
        if (r.frame.kind != SimCodec::HostFrame::Kind::Command ||
            (r.frame.code != "E5" && r.frame.code != "E1"))
            return;
        if (auto it = askedAt.find(r.frame.address); it != askedAt.end()) {
            waitMs.push_back(r.atMs - it->second);
            askedAt.erase(it);
        }
    });

    // A press at each dispenser in turn every 400 ms, faster than the printers print: the tickets queue up.
    ClockTimer presses(h.clock);
    presses.setInterval(400ms);
    int press = 0;
    QObject::connect(&presses, &ClockTimer::timeout, &h.sim, [&] {
        ++press;
        // Key 1 at one dispenser, key 2 at the other: each printer's numbers run 0001, 0002, ...
        h.sim.pressDispenserKey(press % 2 ? 255 : 170, press % 2 ? 1 : 2);
    });
    presses.setEnabled(true);
    // Once the backlog has built up, the four counters ask in turn, one every 1.5 s.
    ClockTimer counters(h.clock);
    counters.setInterval(1500ms);
    int ask = 0;
    QObject::connect(&counters, &ClockTimer::timeout, &h.sim,
                     [&] { h.sim.pressCounterKey(1 + ask++ % 4, "02"); });
    for (int s = 0; s < 10; ++s)
        h.clock.advance(1000ms);
    counters.setEnabled(true);
    for (int s = 0; s < 18; ++s)
        h.clock.advance(1000ms);
    presses.setEnabled(false);
    for (int s = 0; s < 30; ++s)
        h.clock.advance(1000ms);
    counters.setEnabled(false);
    for (int s = 0; s < 120; ++s)
        h.clock.advance(1000ms);

    EXPECT_GE(backlogAtAsk, 20) << "the line was not saturated";
    ASSERT_GE(waitMs.size(), 8u);
    EXPECT_LE(percentile(waitMs, 90), 1500)
        << "median " << percentile(waitMs, 50) << " ms of " << waitMs.size();

    // Every ticket whole, each printer's in the order of its presses with none left out (a press refused
    // at a full printer takes no number).
    EXPECT_EQ(h.sim.devices().badPieces(), 0);
    std::map<int, std::vector<QByteArray>> printed;
    for (const auto& t : h.sim.devices().tickets()) {
        EXPECT_TRUE(t.complete) << "torn ticket at printer " << t.printer << ": " << t.raw.toStdString();
        printed[t.printer].push_back(t.number);
    }
    for (const int printer : {254, 253}) {
        ASSERT_GE(printed[printer].size(), 20u) << "printer " << printer;
        for (size_t i = 0; i < printed[printer].size(); ++i)
            ASSERT_EQ(printed[printer][i], RecordText::fourDigits(int(i) + 1)) << "printer " << printer;
    }
    EXPECT_EQ(h.hall.queues.KeyQueue[1].WritePos, qint16(printed[254].size() + 1));
    EXPECT_EQ(h.hall.queues.KeyQueue[2].WritePos, qint16(printed[253].size() + 1));
}

} // namespace
