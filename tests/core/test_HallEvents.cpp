// The event stream's numbering across restarts and kills, and its order of delivery.
#include "core/HallEvents.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Subscriber that logs the sequence number of every event it receives, in delivery order, and then
// hands the event to the optional also hook. Tests use that hook to raise or unsubscribe from
// inside a delivery.
struct Recorder : HallEventSink
{
    void onHallEvent(const HallEvent& event) override
    {
        seqs.push_back(event.seq);
        if (also)
            also(event);
    }
    std::vector<quint64> seqs;
    std::function<void(const HallEvent&)> also;
};

struct Dir
{
    QTemporaryDir dir;
    // The sequence file sits in the temporary directory under the name the stream itself uses.
    QString seqFile() const { return QDir(dir.path()).filePath(QLatin1String(HallEvents::kFileName)); }
    QByteArray content() const
    {
        QFile f(seqFile());
        // A missing or unopenable file gives empty bytes, so "no file" compares equal to an empty
        // content.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST(HallEventStream, ACleanRestartGoesOnWithoutAGapAKillSkipsAheadButNeverReuses)
{
    Dir d;
    FakeClock clock;
    quint64 lastBeforeKill = 0;
    {
        HallEvents events(clock, d.seqFile());
        Recorder r;
        events.subscribe(r);
        for (int i = 0; i < 1500; ++i)
            events.raise(HallEvent::counterAsked(1));
        ASSERT_EQ(r.seqs.front(), 1u);
        ASSERT_EQ(r.seqs.back(), 1500u);
        // Written ahead: a kill now restarts past every number handed out.
        EXPECT_EQ(d.content(), "2001\r\n");
        ASSERT_TRUE(events.close());
        // close() writes back the exact next number, 1501, and that is why a clean restart leaves
        // no gap.
        EXPECT_EQ(d.content(), "1501\r\n");
    }
    {
        HallEvents events(clock, d.seqFile());
        Recorder r;
        events.subscribe(r);
        events.raise(HallEvent::newDay());
        EXPECT_EQ(r.seqs.front(), 1501u); // clean restart: no gap
        for (int i = 0; i < 10; ++i)
            events.raise(HallEvent::counterAsked(2));
        // newDay took 1501 and the ten counterAsked events took 1502 to 1511, so this is 1511.
        lastBeforeKill = r.seqs.back();
        // No close(): as if the process were killed here.
    }
    // This instance reads the value the unclosed one wrote ahead. Its first number is past 1511
    // and at most kReserve + 1 beyond it.
    HallEvents events(clock, d.seqFile());
    Recorder r;
    events.subscribe(r);
    events.raise(HallEvent::newDay());
    EXPECT_GT(r.seqs.front(), lastBeforeKill);
    EXPECT_LE(r.seqs.front(), lastBeforeKill + HallEvents::kReserve + 1);
}

TEST(HallEventStream, AnUnreadableOrForeignFileStartsAtOneAndWarns)
{
    // The three contents are text that is no number, a negative number and 200 digits, which no
    // quint64 can hold. Each must make the stream start again at 1.
    for (const QByteArray& bad : {QByteArray("banana\r\n"), QByteArray("-5\r\n"), QByteArray(200, '7')}) {
        Dir d;
        QFile f(d.seqFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bad);
        f.close();
        FakeClock clock;
        HallEvents events(clock, d.seqFile());
        EXPECT_EQ(events.nextSeq(), 1u) << bad.constData();
    }
}

TEST(HallEventStream, SubscribersSeeEveryEventInOrderEvenOneRaisedWhileDelivering)
{
    FakeClock clock(QDateTime(QDate(2026, 12, 4), QTime(10, 15, 30)));
    // With an empty path there is no sequence file, and numbering starts at 1.
    HallEvents events(clock, QString());
    Recorder first, second;
    events.subscribe(first);
    events.subscribe(second);
    // The first subscriber raises another event while the first is being delivered.
    first.also = [&](const HallEvent& e) {
        if (e.kind == HallEvent::Kind::NumberFinished)
            events.raise(HallEvent::displayChanged(1, QByteArray("\x1B   ", 4)));
    };
    std::vector<QString> texts;
    second.also = [&](const HallEvent& e) { texts.push_back(e.toText()); };
    events.raise(HallEvent::numberFinished(1, "0007", 42));
    events.raise(HallEvent::ticketIssued(255, 1, "0008", 3));
    const std::vector<quint64> inOrder{1, 2, 3};
    EXPECT_EQ(first.seqs, inOrder);
    EXPECT_EQ(second.seqs, inOrder);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0],
              QStringLiteral("#1 2026-12-04 10:15:30 number finished: counter 1 number 0007 after 42 s"));
    // The escape byte is shown as \x1b inside quotes, and the spaces after it are kept.
    EXPECT_EQ(texts[1],
              QStringLiteral("#2 2026-12-04 10:15:30 display changed: counter 1 shows \"\\x1b   \""));
    EXPECT_EQ(
        texts[2],
        QStringLiteral("#3 2026-12-04 10:15:30 ticket issued: dispenser 255 key 1 number 0008 backlog 3"));
}

TEST(HallEventStream, AnUnsubscribeWhileDeliveringSkipsNobodyElse)
{
    // Three subscribers; while the event is delivered to one of them, it unsubscribes itself or another.
    const struct
    {
        const char* what;
        int caller, leaving;
        // These are the sequence numbers subscriber i must end up with, in order.
        std::vector<quint64> seen[3];
    } cases[] = {
        {"the first leaves", 0, 0, {{1}, {1, 2}, {1, 2}}},
        {"the first removes the second", 0, 1, {{1, 2}, {}, {1, 2}}},
        {"the second removes the first", 1, 0, {{1}, {1, 2}, {1, 2}}},
        {"the second leaves", 1, 1, {{1, 2}, {1}, {1, 2}}},
        {"the last leaves", 2, 2, {{1, 2}, {1, 2}, {1}}},
    };
    // Removing someone still due for event 1 drops that event for them. Removing someone already
    // served costs them only event 2. In no case is a subscriber that stays skipped.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock(QDateTime(QDate(2026, 12, 4), QTime(10, 15, 30)));
        HallEvents events(clock, QString());
        Recorder sinks[3];
        for (Recorder& r : sinks)
            events.subscribe(r);
        sinks[c.caller].also = [&](const HallEvent& e) {
            if (e.seq == 1)
                events.unsubscribe(sinks[c.leaving]);
        };
        events.raise(HallEvent::counterAsked(1));
        events.raise(HallEvent::counterAsked(2));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(sinks[i].seqs, c.seen[i]) << "subscriber " << i;
    }
}

} // namespace
