// A busy hour of the whole hall on the fake clock: both dispensers and all four counters at high rates,
// key presses riding on the acknowledgements of ticket pieces, garbled answers. Checked as invariants
// rather than recorded bytes.
#include "FakeHall.h"
#include "HallWitness.h"

#include "core/RecordFile.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

TEST(BusyHour, EveryTicketWholeInPressOrderNoNumberTwiceNothingLost)
{
    FakeHall h;
    h.sim.setKeysOnAcks(true);
    HallWitness seen;
    seen.watch(h.sim);

    // Each printed ticket's number is already in the day file on disk: a crash cannot issue it again.
    std::map<int, size_t> printedAt;
    QStringList notOnDisk;
    QObject::connect(&h.sim, &HallSimulator::hallEvent, &h.sim, [&](const QString& event) {
        static const QRegularExpression printed(QStringLiteral("printer (\\d+) printed ticket (\\d{4})"));
        const auto m = printed.match(event);
        if (!m.hasMatch())
            return;
        const int printer = m.captured(1).toInt();
        const size_t i = printedAt[printer]++;
        const int dispenser = printer == 254 ? 255 : 170;
        int seenAtDispenser = 0;
        for (const Press& p : seen.presses) {
            if (p.dispenser != dispenser || seenAtDispenser++ != int(i))
                continue;
            const int slot = m.captured(2).toInt();
            if (h.onDisk().KeyQueue[size_t(p.key)].number(slot) != m.captured(2).toLatin1())
                notOnDisk << event;
            break;
        }
    });

    ASSERT_TRUE(h.start());
    BusyHall busy(h, 7, 2500ms);
    // About one answer in twenty comes garbled.
    ClockTimer faults(h.clock);
    faults.setInterval(400ms);
    QObject::connect(&faults, &ClockTimer::timeout, &h.sim, [&] {
        static const int units[] = {255, 170, 1, 2, 3, 4};
        if (busy.random.bounded(8) == 0)
            h.sim.corruptNextAnswer(units[busy.random.bounded(6)]);
    });
    faults.setEnabled(true);

    for (int s = 0; s < 3600; ++s)
        h.clock.advance(1000ms);
    busy.arrivals.setEnabled(false);
    faults.setEnabled(false);
    for (int s = 0; s < 180; ++s)
        h.clock.advance(1000ms);
    h.link->Stop();
    h.clock.advance(1000ms);
    ASSERT_TRUE(h.ledger->SaveNum()); // what the program does at SIGTERM

    ASSERT_GT(seen.presses.size(), 1000u);
    EXPECT_EQ(h.sim.devices().badPieces(), 0);
    std::map<int, std::vector<QByteArray>> printed;
    for (const auto& t : h.sim.devices().tickets()) {
        EXPECT_TRUE(t.complete) << "torn ticket at printer " << t.printer << ": " << t.raw.toStdString();
        printed[t.printer].push_back(t.number);
    }
    const auto expected = seen.expectedTickets();
    EXPECT_EQ(printed[254], expected.at(254));
    EXPECT_EQ(printed[253], expected.at(253));
    EXPECT_TRUE(notOnDisk.empty()) << notOnDisk.size() << " tickets printed before their number was on disk, "
                                   << notOnDisk.value(0).toStdString();
    EXPECT_TRUE(seen.calledNotWaiting.empty())
        << "called without waiting: " << seen.calledNotWaiting.front().toStdString();

    // The day file after the exit agrees with the hall: every ticket in its keypad queue, every finish
    // at its counter with a service time.
    const QueueState disk = h.onDisk();
    std::array<int, 3> n{0, 1, 1};
    int missing = 0;
    for (const Press& p : seen.presses) {
        const int slot = n[size_t(p.key)]++;
        missing += disk.KeyQueue[size_t(p.key)].number(slot) != RecordText::fourDigits(slot);
    }
    EXPECT_EQ(missing, 0);
    ASSERT_GT(seen.finishes.size(), 500u);
    int unstored = 0;
    for (const auto& f : seen.finishes) {
        const QueueRecord& table = disk.TableQueue[size_t(f.counter)];
        bool stored = false;
        for (int slot = 1; slot <= QueueRecord::kSlots && !stored; ++slot)
            stored = table.number(slot) == f.number && table.State[size_t(slot)] == QueueRecord::Done &&
                     !table.serviceSeconds(slot).trimmed().isEmpty();
        unstored += !stored;
    }
    EXPECT_EQ(unstored, 0);
}

} // namespace
