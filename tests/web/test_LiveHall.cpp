/*
 * Tests two things: EventJson, which writes a HallEvent as the web API's JSON object, and
 * LiveHall, which keeps recent published events in a bounded ring and builds the hall snapshot.
 * Events are raised through HallEvents on a FakeClock, so their seqs run from 1 and their time is
 * kAt unless the clock is advanced. Each LiveHall is built from events.nextSeq() before it
 * subscribes, which lines its own count up with the stream. since() answers a client's catch-up
 * from the ring. snapshot() gives the last calls, counters, waiting keys, units and guide board as
 * JSON, and refresh() makes it take up changes in its HallSources.
 */
#include "boardtext/VniText.h"
#include "core/HallEvents.h"
#include "core/HallState.h"
#include "platform/Clock.h"
#include "web/EventJson.h"
#include "web/LiveHall.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <set>
#include <tuple>

using namespace std::chrono_literals;

namespace {
// A fixed time at UTC+7, so every "at" string below ends in "+07:00" with ".000" milliseconds.
const QDateTime kAt(QDate(2026, 12, 13), QTime(9, 41, 7), QTimeZone(7 * 3600));

// Reads the "seq" of each event in a catch-up, in order, so a case can compare the whole list at
// once. Each entry of Catchup::events is one event's JSON bytes.
std::vector<qint64> seqsOf(const LiveHall::Catchup& c)
{
    std::vector<qint64> out;
    for (const QByteArray& e : c.events)
        out.push_back(QJsonDocument::fromJson(e).object().value(QStringLiteral("seq")).toInteger());
    return out;
}
} // namespace

TEST(EventJson, ACallHasTheAgreedShapeAndKindsAreSnakeCase)
{
    HallEvent call = HallEvent::numberCalled(2, "0017", 1, 5);
    // No HallEvents stamps this event, so its seq and time are set by hand, and toJson writes them
    // as they stand.
    call.seq = 42;
    call.time = kAt;
    const QJsonObject o = EventJson::toJson(call);
    EXPECT_EQ(o.value("seq").toInteger(), 42);
    EXPECT_EQ(o.value("type").toString(), "call");
    EXPECT_EQ(o.value("number").toString(), "0017");
    EXPECT_EQ(o.value("counter").toInt(), 2);
    EXPECT_EQ(o.value("key").toInt(), 1);
    // ISO 8601 with milliseconds and kAt's offset.
    EXPECT_EQ(o.value("at").toString(), "2026-12-13T09:41:07.000+07:00");

    // Each maker with the type name it must give. ticketPrinted with false becomes
    // "ticket_cut_short" and unitSilent with false becomes "unit_answering", so the flag picks the
    // name.
    const std::vector<std::pair<HallEvent, const char*>> kinds{
        {HallEvent::ticketIssued(255, 1, "0003", 2), "ticket_issued"},
        {HallEvent::ticketPrinted(254, "0003", false), "ticket_cut_short"},
        {HallEvent::numberFinished(1, "0003", 40), "number_finished"},
        {HallEvent::unitSilent(3, false), "unit_answering"},
        {HallEvent::boardLinesChanged("0001 1|0002 2|"), "board_lines_changed"},
        {HallEvent::settingsChanged("groups.txt"), "settings_changed"},
        {HallEvent::dayRestored(QDate(2026, 12, 12), kAt), "day_restored"},
    };
    for (const auto& [event, name] : kinds)
        EXPECT_EQ(EventJson::toJson(event).value("type").toString(), name);
    // Every kind has a name of its own: a client can tell each from the others.
    std::set<QString> names;
    // Covers the kinds numbered 0 through MessageShown.
    for (int k = 0; k <= int(HallEvent::Kind::MessageShown); ++k) {
        const QString name = EventJson::typeName(HallEvent::Kind(k));
        // "unknown" is what a kind without a name of its own would give. The set insert fails if
        // two kinds share a name.
        EXPECT_NE(name, "unknown") << HallEvent::kindName(HallEvent::Kind(k));
        EXPECT_TRUE(names.insert(name).second) << name.toStdString();
    }
    const QJsonObject shown = EventJson::toJson(HallEvent::messageShown(4, 2, "Hi", "Hi"));
    EXPECT_EQ(shown.value("type").toString(), "message_shown");
    EXPECT_EQ(shown.value("unit").toInt(), 4);
    EXPECT_EQ(shown.value("message").toInt(), 2);
    EXPECT_EQ(shown.value("text").toString(), "Hi");
    // A display's control bytes stay out; Vietnamese reads as the windows show it.
    EXPECT_EQ(EventJson::lineText(QByteArray("\x01"
                                             "0017\x02")),
              "0017");
    // Two bars give three lines, so the empty text after the last bar counts as a line.
    EXPECT_EQ(
        EventJson::toJson(HallEvent::boardLinesChanged("0001 1|0002 2|")).value("lines").toArray().size(), 3);
    // isPublic decides what the TV's public view gets: calls go in, while settings changes and
    // lost lines stay out.
    EXPECT_TRUE(EventJson::isPublic(HallEvent::Kind::NumberCalled));
    EXPECT_FALSE(EventJson::isPublic(HallEvent::Kind::SettingsChanged));
    EXPECT_FALSE(EventJson::isPublic(HallEvent::Kind::LineLost));
}

TEST(LiveHall, CatchesUpFromAnySeqTheRingHoldsAndAsksForAResyncOtherwise)
{
    FakeClock clock(kAt);
    HallEvents events(clock, QString());
    // The stream's next seq is 1, so this LiveHall can serve since=0 from the start.
    LiveHall live(events.nextSeq(), {});
    events.subscribe(live);
    // Ten events with seqs 1 to 10. The one at i == 4 is seq 5, a settings change, which the
    // public view must leave out.
    for (int i = 0; i < 10; ++i)
        events.raise(i == 4 ? HallEvent::settingsChanged("groups.txt")
                            : HallEvent::numberCalled(1, "0001", 1, 1));

    // One catch-up request with the resync flag and the seqs it must give.
    struct Case
    {
        quint64 since;
        bool resync;
        std::vector<qint64> seqs;
    };
    // since=10 is the latest: nothing to send and no resync. since=11 lies past anything this
    // stream gave.
    const std::vector<Case> cases{
        {10, false, {}},
        {7, false, {8, 9, 10}},
        {0, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {11, true, {}}, // a seq the stream never gave: from another run
    };
    for (const Case& c : cases) {
        // true asks for every event and false for the public ones only; 1000 is the most events
        // one answer gives.
        const LiveHall::Catchup got = live.since(c.since, true, 1000);
        EXPECT_EQ(got.resync, c.resync) << c.since;
        EXPECT_EQ(seqsOf(got), c.seqs) << c.since;
        EXPECT_EQ(got.latest, 10u);
    }
    // The TV's public view leaves out what is not about numbers, but moves past it.
    const LiveHall::Catchup pub = live.since(3, false, 1000);
    // From 3 on, seq 5 is the settings change and is skipped.
    EXPECT_EQ(seqsOf(pub), (std::vector<qint64>{4, 6, 7, 8, 9, 10}));
    // last reaches the end of the stream even though some events were left out, so the client does
    // not ask for them again.
    EXPECT_EQ(pub.last, 10u);
    // A limit gives the first ones and says there is more.
    const LiveHall::Catchup part = live.since(0, true, 4);
    // Four of ten fit under the limit. more is set, so a client asks again from seq 4.
    EXPECT_EQ(seqsOf(part), (std::vector<qint64>{1, 2, 3, 4}));
    EXPECT_TRUE(part.more);

    // The ring is bounded: what fell out is a resync, what is kept still comes whole.
    for (size_t i = 0; i < LiveHall::kRingSize; ++i)
        events.raise(HallEvent::counterAsked(1));
    // kRingSize counter-asked events pushed all ten earlier ones out, so seq 5 now lies before the
    // ring and is a resync. latest - 3 gives the three newest. latest - kRingSize asks for exactly
    // what the ring holds, and the limit is set high enough not to cut it.
    const quint64 latest = live.latest();
    EXPECT_TRUE(live.since(5, true, 1000).resync);
    EXPECT_EQ(live.since(latest - 3, true, 1000).events.size(), 3u);
    EXPECT_EQ(live.since(latest - LiveHall::kRingSize, true, 100000).events.size(), LiveHall::kRingSize);
    events.unsubscribe(live);
}

TEST(LiveHall, AfterARestartAnOldSeqIsAResync)
{
    FakeClock clock(kAt);
    LiveHall live(2000, {}); // the stream went on at 2000 after a kill
    // Any since below 1999 falls before what this run can give, so the client may have missed
    // events.
    EXPECT_TRUE(live.since(1005, true, 1000).resync);
    EXPECT_TRUE(live.since(0, true, 1000).resync);
    // 1999 is just before 2000, the first seq this run gives, so the client has missed nothing.
    EXPECT_FALSE(live.since(1999, true, 1000).resync); // exactly where the stream goes on
    // With no events yet, the snapshot's seq is the one before the stream's next, here 1999.
    EXPECT_EQ(QJsonDocument::fromJson(live.snapshot()).object().value("seq").toInteger(), 1999);
}

TEST(LiveHall, SnapshotHasTheLastCallsNewestFirstAndWhoServesWhat)
{
    FakeClock clock(kAt);
    HallEvents events(clock, QString());
    HallState hall;
    // Two numbers waiting on key 1: entry 0 of "waiting" must count 2.
    hall.queues.KeyQueue[1].append("0031");
    hall.queues.KeyQueue[1].append("0032");
    HallSources sources;
    sources.clock = &clock;
    sources.hall = &hall;
    // Unit 3 does not answer; every other listed unit does.
    sources.present = [](quint8 address) { return address != 3; };
    // A counter's floor is its own number as text, so counter 3 has floor "3".
    sources.floorOf = [](int counter) { return QByteArray::number(counter); };
    LiveHall live(events.nextSeq(), sources);
    events.subscribe(live);
    for (int i = 1; i <= 12; ++i)
        events.raise(HallEvent::numberCalled(1 + i % 4, QByteArray::number(i).rightJustified(4, '0'), 1, i));
    // Call i goes to counter 1 + i % 4: counter 1 gets 4, 8 and 12, and counter 2 gets 1, 5 and 9.
    // The calls take seqs 1 to 12, and this finish takes 13 and leaves counter 1 serving nothing.
    events.raise(HallEvent::numberFinished(1, "0012", 30));

    const QJsonObject o = QJsonDocument::fromJson(live.snapshot()).object();
    EXPECT_EQ(o.value("seq").toInteger(), 13);
    const QJsonArray calls = o.value("last_calls").toArray();
    // Newest first and capped at kLastCalls. From 0012 at the front down to 0003 at the back, that
    // is ten calls.
    ASSERT_EQ(calls.size(), qsizetype(LiveHall::kLastCalls));
    EXPECT_EQ(calls.first().toObject().value("number").toString(), "0012");
    EXPECT_EQ(calls.first().toObject().value("seq").toInteger(), 12);
    EXPECT_EQ(calls.last().toObject().value("number").toString(), "0003");
    const QJsonArray counters = o.value("counters").toArray();
    // Entry 0 is counter 1.
    EXPECT_TRUE(counters.at(0).toObject().value("serving").isNull()); // counter 1 finished 0012
    // Counter 2's latest call was 0009, and since is kAt because the clock never moved.
    EXPECT_EQ(counters.at(1).toObject().value("serving").toString(), "0009");
    EXPECT_EQ(counters.at(1).toObject().value("since").toString(), "2026-12-13T09:41:07.000+07:00");
    EXPECT_EQ(counters.at(2).toObject().value("floor").toString(), "3");
    // Entry 0 of "waiting" is key 1, which holds 0031 and 0032.
    EXPECT_EQ(o.value("waiting").toArray().at(0).toObject().value("waiting").toInt(), 2);
    for (const QJsonValue& unit : o.value("units").toArray())
        EXPECT_EQ(unit.toObject().value("answering").toBool(), unit.toObject().value("unit").toInt() != 3);
    events.unsubscribe(live);
}

TEST(LiveHall, SnapshotHasTheWaitToExpectAndTheGuideBoardsMessageInItsColours)
{
    FakeClock clock(kAt);
    HallEvents events(clock, QString());
    HallState hall;
    VniTable vni;
    ASSERT_TRUE(vni.parse(VniTable::defaultFileBytes()));
    // expectedWait captures key1Wait by reference, so changing it later changes what the sources
    // report.
    std::optional<int> key1Wait = 400;
    HallSources sources;
    sources.clock = &clock;
    sources.hall = &hall;
    sources.vni = &vni;
    // Only key 1 has an estimate; every other key has nothing to go by.
    sources.expectedWait = [&](int key) { return key == 1 ? key1Wait : std::nullopt; };
    LiveHall live(events.nextSeq(), sources);
    events.subscribe(live);
    auto snapshot = [&] { return QJsonDocument::fromJson(live.snapshot()).object(); };
    // Reads expected_wait_min of waiting entry index. Entry 0 is key 1: 400 seconds is about 6.7
    // minutes, rounded to 7. Entry 1 has no estimate, so it is null.
    auto expected = [&](int index) {
        return snapshot().value("waiting").toArray().at(index).toObject().value("expected_wait_min");
    };

    // Whole minutes as the hall view shows them; nothing to go by is null, under half a minute no wait.
    EXPECT_EQ(expected(0).toInt(-1), 7);
    EXPECT_TRUE(expected(1).isNull());
    // 20 seconds is under half a minute, so it comes out as 0.
    key1Wait = 20;
    // No event was raised, so refresh() is what makes the snapshot take up the new wait.
    live.refresh();
    EXPECT_EQ(expected(0).toInt(-1), 0);
    // The board is not showing a message, so there is no guide.
    EXPECT_TRUE(snapshot().value("guide").isNull());

    // The board's stream read into runs: a space stays in the run it follows, a colour change starts one.
    hall.guide.showingMessage = true;
    // Each character comes after a two-digit code. The runs expected below give 21 as red, 22 as
    // green and 23 as yellow. The space under 20 joins the run before it rather than starting one,
    // which gives "Xin ", "Moi" and "!".
    events.raise(HallEvent::messageShown(4, 1, "21X21i21n20 22M22o22i23!", "Xin Moi!"));
    const QJsonObject guide = snapshot().value("guide").toObject();
    EXPECT_EQ(guide.value("message").toInt(), 1);
    EXPECT_EQ(guide.value("text").toString(), "Xin Moi!");
    const QJsonArray runs = guide.value("runs").toArray();
    ASSERT_EQ(runs.size(), 3);
    const std::vector<std::pair<QString, QString>> want{{"Xin ", "red"}, {"Moi", "green"}, {"!", "yellow"}};
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(runs.at(qsizetype(i)).toObject().value("text").toString(), want[i].first);
        EXPECT_EQ(runs.at(qsizetype(i)).toObject().value("colour").toString(), want[i].second);
    }
    // Back to the calls: the page shows no message the board no longer shows.
    hall.guide.showingMessage = false;
    // No event says the message went away; refresh() takes up the board's new state.
    live.refresh();
    EXPECT_TRUE(snapshot().value("guide").isNull());
    events.unsubscribe(live);
}

TEST(LiveHall, AfterARestartTheDaysOwnCallsGiveTheLastCallsAndWhoServesWhat)
{
    FakeClock clock(kAt); // 09:41:07 on 13/12/2026
    HallEvents events(clock, QString());
    HallState hall;
    // Puts number into counter's table with a state and a call stamp written as "hh:mm:ss
    // dd/yy/yy". It gives what a restarted program would find there with no events of its own.
    auto called = [&](int counter, const QByteArray& number, quint8 state, const QByteArray& stamp) {
        QueueRecord& table = hall.queues.TableQueue[size_t(counter)];
        const int slot = table.append(number);
        table.State[size_t(slot)] = state;
        table.setCallTime(slot, stamp);
    };
    hall.queues.KeyQueue[1].append("0016");
    hall.queues.KeyQueue[1].append("0017");
    // 0017 is on both keys, so its call's key is 0 below. 0016 only on key 1 gives 1, and 0005
    // only on key 2 gives 2.
    hall.queues.KeyQueue[2].append("0017"); // the same number on both keys: which one is not known
    hall.queues.KeyQueue[2].append("0005");
    called(1, "0016", QueueRecord::Done, "09:20:00    13/12/26");
    // CalledByHandler and Called both count as serving, and Done does not.
    called(2, "0017", QueueRecord::CalledByHandler, "09:30:00    13/12/26");
    called(3, "0005", QueueRecord::Called, "09:25:00    13/12/26");
    // Its stamp is the day before kAt, and 0010 was never called, so neither is among the last
    // calls. That leaves three, newest stamp first: 09:30, 09:25, 09:20.
    called(4, "0009", QueueRecord::Done, "09:35:00    12/12/26"); // yesterday's
    called(4, "0010", QueueRecord::Waiting, "");
    HallSources sources;
    sources.clock = &clock;
    sources.hall = &hall;
    // Not subscribed yet, so the snapshot below comes from the tables alone.
    LiveHall live(events.nextSeq(), sources);

    const QJsonObject o = QJsonDocument::fromJson(live.snapshot()).object();
    const QJsonArray calls = o.value("last_calls").toArray();
    ASSERT_EQ(calls.size(), 3);
    const std::vector<std::tuple<QString, int, int, QString>> want{
        {"0017", 2, 0, "2026-12-13T09:30:00.000+07:00"},
        {"0005", 3, 2, "2026-12-13T09:25:00.000+07:00"},
        {"0016", 1, 1, "2026-12-13T09:20:00.000+07:00"}};
    for (size_t i = 0; i < want.size(); ++i) {
        const QJsonObject call = calls.at(qsizetype(i)).toObject();
        EXPECT_EQ(call.value("number").toString(), std::get<0>(want[i])) << i;
        EXPECT_EQ(call.value("counter").toInt(), std::get<1>(want[i])) << i;
        EXPECT_EQ(call.value("key").toInt(), std::get<2>(want[i])) << i;
        EXPECT_EQ(call.value("at").toString(), std::get<3>(want[i])) << i;
    }
    const QJsonArray counters = o.value("counters").toArray();
    EXPECT_TRUE(counters.at(0).toObject().value("serving").isNull()); // finished
    EXPECT_EQ(counters.at(1).toObject().value("serving").toString(), "0017");
    EXPECT_EQ(counters.at(1).toObject().value("since").toString(), "2026-12-13T09:30:00.000+07:00");
    EXPECT_EQ(counters.at(2).toObject().value("serving").toString(), "0005");
    EXPECT_TRUE(counters.at(3).toObject().value("serving").isNull());
    // Called before the start: the time since the call covers the downtime, and the pages say so. A
    // counter's next call is this run's own.
    EXPECT_TRUE(counters.at(1).toObject().value("before_restart").toBool());
    // Counter 1's call is done, so it has no wait to mark.
    EXPECT_TRUE(counters.at(2).toObject().value("before_restart").toBool());
    EXPECT_FALSE(counters.at(0).toObject().value("before_restart").toBool());
    // From here on, events replace what the tables gave.
    events.subscribe(live);
    // Counter 2 now serves 0018 from this run, so its before_restart clears.
    events.raise(HallEvent::numberCalled(2, "0018", 1, 3));
    // Finishing 0005 leaves counter 3 serving nothing.
    events.raise(HallEvent::numberFinished(3, "0005", 900));
    const QJsonArray after = QJsonDocument::fromJson(live.snapshot()).object().value("counters").toArray();
    EXPECT_EQ(after.at(1).toObject().value("serving").toString(), "0018");
    EXPECT_FALSE(after.at(1).toObject().value("before_restart").toBool());
    EXPECT_TRUE(after.at(2).toObject().value("serving").isNull());
    EXPECT_FALSE(after.at(2).toObject().value("before_restart").toBool());
}

// A dispenser's printer is never polled, so its "answering" says nothing: the snapshot gives what it last
// printed and what last went wrong with it, each with its time. The parallel port's printer is no unit.
TEST(LiveHall, APrinterShowsItsLastTicketAndItsLastFault)
{
    FakeClock clock(kAt);
    HallEvents events(clock, QString());
    LiveHall live(events.nextSeq(), {});
    events.subscribe(live);
    // Finds a unit's object in the snapshot by address, or an empty object if it is not listed.
    auto printer = [&](int address) {
        for (const QJsonValue& u : QJsonDocument::fromJson(live.snapshot()).object().value("units").toArray())
            if (u.toObject().value("unit").toInt() == address)
                return u.toObject();
        return QJsonObject();
    };
    // Before anything is printed, both are null.
    EXPECT_TRUE(printer(254).value("last_ticket").isNull());
    EXPECT_TRUE(printer(254).value("last_fault").isNull());

    // 254 prints 0001 at 09:41:07. Five seconds on, 253 prints 0002 and faults at 09:41:12. Five
    // more on, 254 cuts 0003 short at 09:41:17.
    events.raise(HallEvent::ticketPrinted(254, "0001", true));
    clock.advance(5s);
    events.raise(HallEvent::ticketPrinted(253, "0002", true));
    events.raise(HallEvent::printerFault(253, "Printer 253 has 20 tickets waiting"));
    clock.advance(5s);
    events.raise(HallEvent::ticketPrinted(254, "0003", false));
    // Address 0 is the parallel port's printer, which has no unit entry to carry these.
    events.raise(HallEvent::ticketPrinted(0, "0004", true));
    events.raise(HallEvent::printerFault(0, "the parallel port is gone"));

    const QJsonObject p254 = printer(254);
    EXPECT_EQ(p254.value("kind").toString(), "printer");
    // The cut-short 0003 counts as a fault, not as a ticket, so the last ticket stays 0001.
    EXPECT_EQ(p254.value("last_ticket").toObject(),
              (QJsonObject{{"number", "0001"}, {"at", "2026-12-13T09:41:07.000+07:00"}}));
    EXPECT_EQ(p254.value("last_fault").toObject(), (QJsonObject{{"type", "ticket_cut_short"},
                                                                {"number", "0003"},
                                                                {"at", "2026-12-13T09:41:17.000+07:00"}}));
    const QJsonObject p253 = printer(253);
    EXPECT_EQ(p253.value("last_ticket").toObject().value("number").toString(), "0002");
    EXPECT_EQ(p253.value("last_fault").toObject(),
              (QJsonObject{{"type", "printer_fault"},
                           {"text", "Printer 253 has 20 tickets waiting"},
                           {"at", "2026-12-13T09:41:12.000+07:00"}}));
    // Only the printers carry them; the units listed stay the same eight.
    const QJsonArray units = QJsonDocument::fromJson(live.snapshot()).object().value("units").toArray();
    // The same eight units are listed whatever address 0 went through.
    EXPECT_EQ(units.size(), 8);
    // 255 is a listed unit but not a printer, so it has no printer members at all.
    EXPECT_FALSE(printer(255).contains("last_ticket"));
}
