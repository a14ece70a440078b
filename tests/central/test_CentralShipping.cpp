/*
 * Runs end-to-end tests of shipping. Branch journals are filled with busyHall events, then
 * delivered to PostgreSQL by CentralDelivery (drain or step by step) or by a background
 * CentralShipper. The head office reports are then compared with each branch's own figures from
 * its journal. The tests cover a day reset with reused numbers, batches sent again, a server
 * stopped mid-stream, a week offline across a month end, and branches creating a new month's
 * partitions at once. They also cover clock offsets flagged by runCentralReport and its exit codes
 * for bad options.
 */
#include "CentralFixture.h"

#include "central/CentralDelivery.h"
#include "central/CentralIngest.h"
#include "central/CentralReport.h"
#include "central/CentralShipper.h"
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QTimeZone>

#include <atomic>

namespace {

using namespace std::chrono_literals;

// iso is the branch's local wall time.
QDateTime branchTime(const char* iso, int offsetHours)
{
    // setTimeZone keeps the wall time and changes the instant. For example, "2026-12-10T09:00:00"
    // with offset 7 is 02:00 UTC.
    QDateTime t = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    t.setTimeZone(QTimeZone(offsetHours * 3600));
    return t;
}

class CentralShippingTest : public CentralFixture
{
protected:
    // The connection is the fixture's branch role in conninfo form; if it is refused, value_or
    // leaves it empty. Each delivery sends at most batchSize events per batch.
    CentralDelivery::Settings settings(const QString& id, const QString& name, const QString& journal,
                                       int batchSize = 97)
    {
        QString error;
        CentralDelivery::Settings s;
        s.conninfo =
            CentralConnection::conninfo(conninfo(QStringLiteral("branch")), &error).value_or(QString());
        s.branchId = id;
        s.branchName = name;
        s.journalPath = journal;
        s.batchSize = batchSize;
        return s;
    }

    static bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        return waitUntil(done, limit);
    }
};

// Two branches, a busy hour each (different time zones, seq where each journal happens to be), shipped
// in odd-sized batches: every grouping at the head office equals the branches' own figures.
TEST_F(CentralShippingTest, TwoBusyBranchesEqualTheirOwnFigures)
{
    TestJournal a(journalPath(QStringLiteral("a.sqlite")));
    TestJournal b(journalPath(QStringLiteral("b.sqlite")));
    // Branch a's events start at seq 1, and b's at 5001.
    ASSERT_TRUE(a.append(busyHall(branchTime("2026-12-10T09:00:00", 7), 320, 1, 11)));
    // A Reset at b in the middle of its morning, and its numbers from 0001 again while numbers of before
    // are still being served: each call and finish belongs to the ticket its journal matched.
    std::vector<JournalEvent> eb = busyHall(branchTime("2026-12-10T09:30:00", 8), 260, 5001, 22);
    JournalEvent reset;
    reset.atMs = branchTime("2026-12-10T10:15:00", 8).toMSecsSinceEpoch();
    reset.utcOffsetS = 8 * 3600;
    reset.day = QStringLiteral("2026-12-10");
    reset.kind = QStringLiteral("day reset");
    eb.push_back(reset);
    // The seq given here does not matter: after sorting, every event of b is renumbered from 5001.
    const std::vector<JournalEvent> after = busyHall(branchTime("2026-12-10T10:15:01", 8), 90, 0, 23);
    eb.insert(eb.end(), after.begin(), after.end());
    // stable_sort puts the reset between the two halls by time and keeps the order of equal times.
    // Renumbering afterwards makes seq rise with time, as in a real journal.
    std::stable_sort(eb.begin(), eb.end(),
                     [](const JournalEvent& x, const JournalEvent& y) { return x.atMs < y.atMs; });
    for (size_t i = 0; i < eb.size(); ++i)
        eb[i].seq = 5001 + qint64(i);
    ASSERT_TRUE(b.append(eb));
    CentralDelivery da(settings(QStringLiteral("HN-001"), QStringLiteral("Hà Nội 1"), a.path()));
    CentralDelivery db(settings(QStringLiteral("SG-002"), QStringLiteral("Sài Gòn, Quận 2"), b.path()));
    ASSERT_TRUE(da.drain()) << da.error().toStdString();
    ASSERT_TRUE(db.drain()) << db.error().toStdString();
    // a's delivery reached the last seq of its journal.
    EXPECT_EQ(da.deliveredSeq(), a.read().back().seq);

    const QDate day(2026, 12, 10);
    const std::pair<QString, QString> branches[] = {{QStringLiteral("HN-001"), a.path()},
                                                    {QStringLiteral("SG-002"), b.path()}};
    for (const QString& by : CentralReportOptions::groupings()) {
        // By branch is checked on its own below.
        if (by == QLatin1String("branch"))
            continue;
        // Each branch alone equals its own journal; all branches together add up.
        LevelRow sum;
        for (const auto& [id, path] : branches) {
            expectEqualsJournal(report(by, day, day, id), path);
            const LevelRow t = branchLevels(path, by, day, day).total;
            sum.tickets += t.tickets;
            sum.called += t.called;
            sum.finished += t.finished;
            sum.neverCalled += t.neverCalled;
        }
        const LevelRow all = report(by, day, day).total.levels;
        EXPECT_EQ(all.tickets, sum.tickets) << by.toStdString();
        EXPECT_EQ(all.called, sum.called) << by.toStdString();
        EXPECT_EQ(all.finished, sum.finished) << by.toStdString();
        EXPECT_EQ(all.neverCalled, sum.neverCalled) << by.toStdString();
    }

    // By branch: each row is that branch's total, with its name.
    const CentralLevels one = report(QStringLiteral("hour"), day, day, QStringLiteral("SG-002"));
    EXPECT_EQ(one.total.branchName, QStringLiteral("Sài Gòn, Quận 2"));
    const CentralLevels byBranch = report(QStringLiteral("branch"), day, day);
    // Two rows, with HN-001 first.
    ASSERT_EQ(byBranch.rows.size(), 2u);
    EXPECT_EQ(byBranch.rows[0].branchName, QStringLiteral("Hà Nội 1"));
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(branches[i].first.toStdString());
        EXPECT_EQ(byBranch.rows[i].levels.group, branches[i].first);
        // The totals are the same for any grouping, so the branch's key total stands for its own
        // figures.
        expectSameRow(byBranch.rows[i].levels,
                      branchLevels(branches[i].second, QStringLiteral("key"), day, day).total);
    }
    // Nothing outside the range.
    EXPECT_EQ(report(QStringLiteral("day"), day.addDays(1), day.addDays(3)).total.levels.tickets, 0);
}

// A number under way at a counter when the day is Reset is finished after it, in a later batch than
// anything of its numbering: the head office still has it finished, as the journal does.
TEST_F(CentralShippingTest, ANumberServedAcrossAResetIsFinishedAtTheHeadOffice)
{
    TestJournal j(journalPath(QStringLiteral("j.sqlite")));
    const QDateTime nine = branchTime("2026-12-10T09:00:00", 7);
    struct Step
    {
        int minute;
        const char* kind;
        int counter;
        const char* number;
    };
    // 0001 is called at counter 1, then the day is reset and a new 0001 and a 0002 are issued. The
    // old 0001 is finished at minute 10, after the new 0001 exists; the new 0001 is then called
    // and finished at counter 2.
    const Step steps[] = {
        {0, "ticket issued", 0, "0001"},  {1, "number called", 1, "0001"},
        {2, "day reset", 0, nullptr},     {3, "ticket issued", 0, "0001"},
        {4, "ticket issued", 0, "0002"},  {10, "number finished", 1, "0001"},
        {11, "number called", 2, "0001"}, {15, "number finished", 2, "0001"},
    };
    std::vector<JournalEvent> events;
    for (const Step& st : steps) {
        JournalEvent e;
        e.seq = qint64(events.size()) + 1;
        e.atMs = nine.addSecs(st.minute * 60).toMSecsSinceEpoch();
        e.utcOffsetS = 7 * 3600;
        e.day = QStringLiteral("2026-12-10");
        e.kind = QString::fromLatin1(st.kind);
        if (st.number)
            e.number = QString::fromLatin1(st.number);
        // Issues get dispenser 255 and key 1. Calls get a counter, key and slot, and finishes get
        // a counter and 60 s of service.
        if (e.kind == QLatin1String("ticket issued")) {
            e.dispenser = 255;
            e.key = 1;
        } else if (st.counter) {
            e.counter = st.counter;
            if (e.kind == QLatin1String("number called")) {
                e.key = 1;
                e.slot = 1;
            } else {
                e.serviceS = 60;
            }
        }
        events.push_back(e);
    }
    // Shipped as it happens: the head office has the first five before the finish is in the journal.
    CentralDelivery d(settings(QStringLiteral("B"), QStringLiteral("B"), j.path(), 5));
    ASSERT_TRUE(j.append({events.begin(), events.begin() + 5}));
    ASSERT_TRUE(d.drain()) << d.error().toStdString();
    ASSERT_TRUE(j.append({events.begin() + 5, events.end()}));
    ASSERT_TRUE(d.drain()) << d.error().toStdString();
    const QDate day(2026, 12, 10);
    const CentralLevels got = report(QStringLiteral("key"), day, day, QStringLiteral("B"));
    // Three tickets (two 0001s and 0002) and two finished: each 0001 once, with 0002 never called.
    EXPECT_EQ(got.total.levels.tickets, 3);
    EXPECT_EQ(got.total.levels.finished, 2);
    expectEqualsJournal(got, j.path());
}

// A batch sent again (a reply lost on the way), a shorter one that overlaps, one that goes back: the
// head office's events and tickets stay exactly as they were.
TEST_F(CentralShippingTest, ABatchDeliveredTwiceChangesNothing)
{
    TestJournal j(journalPath(QStringLiteral("j.sqlite")));
    ASSERT_TRUE(j.append(busyHall(branchTime("2026-12-10T10:00:00", 7), 120, 1, 5)));
    QSqlDatabase journal;
    QString error;
    ASSERT_TRUE(CentralIngest::openJournal(journal, QStringLiteral("j-read"), j.path(), &error));
    m_connections << QStringLiteral("j-read");
    // all holds every event; head holds the first half, ending inside all.
    CentralIngest::Batch all, head;
    ASSERT_TRUE(CentralIngest::readAfter(journal, 0, 100000, &all, &error));
    ASSERT_TRUE(CentralIngest::readAfter(journal, 0, all.count / 2, &head, &error));

    QSqlDatabase branch = open(QStringLiteral("branch"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Each batch is sent with the tickets read alongside it.
    auto send = [&](const QByteArray& json) {
        return CentralIngest::send(branch, QStringLiteral("B"), QStringLiteral("B"), now, json, &error,
                                   json == head.json ? head.ticketsJson : all.ticketsJson);
    };
    // An md5 of every event row in seq order, joined to an md5 of every ticket's fields. Any
    // added, removed or changed row changes the string.
    const QString digest =
        QStringLiteral("SELECT (SELECT md5(string_agg(e::text, '|' ORDER BY seq)) FROM central.events e) || "
                       "(SELECT md5(string_agg(concat_ws(',', issue_seq, called_at, counter, "
                       "finished_at, closed_at), "
                       "'|' ORDER BY issue_seq)) FROM central.tickets)");
    ASSERT_EQ(send(head.json).value_or(-1), head.lastSeq) << error.toStdString();
    ASSERT_EQ(send(all.json).value_or(-1), all.lastSeq) << error.toStdString();
    const QString before = scalar(digest).toString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM central.events")).toInt(), all.count);

    // Each resend returns all.lastSeq, the highest seq already stored: the whole batch, the
    // shorter overlapping head and an empty array.
    EXPECT_EQ(send(all.json).value_or(-1), all.lastSeq);
    EXPECT_EQ(send(head.json).value_or(-1), all.lastSeq);
    EXPECT_EQ(send("[]").value_or(-1), all.lastSeq);
    EXPECT_EQ(scalar(digest).toString(), before);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM central.events")).toInt(), all.count);
}

// The server goes down while the branch is busy and comes back: the shipper retries on its own and the
// head office ends with every event once, in order.
TEST_F(CentralShippingTest, ServerStoppedMidStreamLosesAndReordersNothing)
{
    TestJournal j(journalPath(QStringLiteral("j.sqlite")));
    const std::vector<JournalEvent> events = busyHall(branchTime("2026-12-10T09:00:00", 7), 400, 1, 9);
    // Only the first half is in the journal when the shipper starts.
    const size_t half = events.size() / 2;
    ASSERT_TRUE(j.append({events.begin(), events.begin() + half}));

    // Short waits keep the retries quick enough to fit the 20 s and 60 s limits below.
    CentralShipper::Timing timing;
    timing.idle = 50ms;
    timing.firstRetry = 100ms;
    timing.maxRetryWait = 400ms;
    CentralShipper shipper(settings(QStringLiteral("B"), QStringLiteral("B"), j.path(), 50), timing);
    std::atomic<int> failures{0};
    // DirectConnection runs the lambda in whichever thread emits, so the count is atomic.
    QObject::connect(
        &shipper, &CentralShipper::failing, &shipper, [&](const QString&) { ++failures; },
        Qt::DirectConnection);
    shipper.start();
    ASSERT_TRUE(waitFor([&] { return shipper.deliveredSeq() == events[half - 1].seq; }, 30s));

    // An immediate stop drops connections, and m_owner is closed with it.
    ASSERT_TRUE(m_pg.stop(QStringLiteral("immediate"))) << m_pg.error().toStdString();
    m_owner.close();
    // The hall goes on meanwhile, in small steps as the journal commits.
    for (size_t i = half; i < events.size(); i += 37)
        ASSERT_TRUE(j.append({events.begin() + i, events.begin() + std::min(events.size(), i + 37)}));
    // At least two failing signals show the shipper has tried and failed again.
    ASSERT_TRUE(waitFor([&] { return failures.load() >= 2; }, 20s)) << "the shipper does not notice";
    ASSERT_TRUE(m_pg.startAgain()) << m_pg.error().toStdString();
    // After the restart the shipper must reach the last seq without any call from the test.
    ASSERT_TRUE(waitFor([&] { return shipper.deliveredSeq() == events.back().seq; }, 60s))
        << "delivered " << shipper.deliveredSeq() << " of " << events.back().seq;
    shipper.stop();

    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM central.events")).toLongLong(),
              qint64(events.size()));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(DISTINCT seq) FROM central.events")).toLongLong(),
              qint64(events.size()));
    // Received in seq order: no later event arrived before an earlier one.
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT count(*) FROM (SELECT received_at < lag(received_at) OVER (ORDER BY "
                              "seq) AS back FROM central.events) x WHERE back"))
            .toInt(),
        0);
    const QDate day(2026, 12, 10);
    expectEqualsJournal(report(QStringLiteral("counter"), day, day), j.path());
}

// A branch whose line to the head office was down for a week (across the end of a month) catches up in
// batches once it is back, with a new shipper that starts where the head office left off.
TEST_F(CentralShippingTest, ABranchOfflineForAWeekCatchesUp)
{
    TestJournal j(journalPath(QStringLiteral("j.sqlite")));
    // The first day is Nov 26, with 150 and 8 * 3600 as for each later day.
    std::vector<JournalEvent> first = busyHall(branchTime("2026-11-26T08:00:00", 7), 150, 1, 1, 8 * 3600);
    ASSERT_TRUE(j.append(first));
    {
        CentralDelivery d(settings(QStringLiteral("B"), QStringLiteral("B"), j.path(), 500));
        ASSERT_TRUE(d.drain()) << d.error().toStdString();
    }
    qint64 seq = first.back().seq + 1;
    // Seven more days, Nov 27 to Dec 3, cross the month's end; seq carries on from the last event.
    for (int day = 1; day <= 7; ++day) {
        const QDateTime open = branchTime("2026-11-26T08:00:00", 7).addDays(day);
        const std::vector<JournalEvent> ev = busyHall(open, 150, seq, 100 + day, 8 * 3600);
        ASSERT_TRUE(j.append(ev));
        seq = ev.back().seq + 1;
    }
    // A fresh delivery has no memory of the first one, so it must start from what the head office
    // already has.
    CentralDelivery d(settings(QStringLiteral("B"), QStringLiteral("B"), j.path(), 500));
    int batches = 0;
    // step is called until it stops returning Sent; an empty error then means it stopped without
    // failing.
    while (d.step() == CentralDelivery::Step::Sent)
        ++batches;
    ASSERT_TRUE(d.error().isEmpty()) << d.error().toStdString();
    EXPECT_GT(batches, 7);
    // Every event is delivered once: the count and the delivered seq both equal the last seq.
    EXPECT_EQ(d.deliveredSeq(), seq - 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM central.events")).toLongLong(), seq - 1);
    // events has two partitions, one for November and one for December.
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT count(*) FROM pg_inherits i JOIN pg_class c ON c.oid = i.inhparent "
                              "WHERE c.relname = 'events'"))
            .toInt(),
        2)
        << "a partition per month";
    expectEqualsJournal(report(QStringLiteral("day"), QDate(2026, 11, 26), QDate(2026, 12, 3)), j.path());
}

// Branches delivering at once, all into a month the head office has no partition for yet: each gets in
// whole, whoever makes the month's partitions.
TEST_F(CentralShippingTest, BranchesShippingAtOnceIntoANewMonth)
{
    // Four journals, each with a hall on 2027-01-04, a month that has no partition yet.
    constexpr int kBranches = 4;
    std::vector<std::unique_ptr<TestJournal>> journals;
    qint64 total = 0;
    for (int i = 0; i < kBranches; ++i) {
        journals.push_back(std::make_unique<TestJournal>(journalPath(QStringLiteral("j%1.sqlite").arg(i))));
        const std::vector<JournalEvent> ev =
            busyHall(branchTime("2027-01-04T08:00:00", 7), 60, 1, quint32(i + 1));
        ASSERT_TRUE(journals.back()->append(ev));
        total += qint64(ev.size());
    }
    std::atomic<int> failures{0};
    std::vector<QThread*> threads;
    for (int i = 0; i < kBranches; ++i) {
        // Each thread has its own CentralDelivery with branch id B0 to B3 and 40-event batches. A
        // failed drain is recorded both by gtest and by the counter.
        threads.push_back(QThread::create([&, i] {
            CentralDelivery d(
                settings(QStringLiteral("B%1").arg(i), QString(), journals[size_t(i)]->path(), 40));
            if (!d.drain()) {
                ADD_FAILURE() << d.error().toStdString();
                ++failures;
            }
        }));
    }
    for (QThread* t : threads)
        t->start();
    // Each thread is waited for before it is deleted.
    for (QThread* t : threads) {
        t->wait();
        delete t;
    }
    EXPECT_EQ(failures.load(), 0);
    // The January partition holds the events of all four branches.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM central.events_2027_01")).toLongLong(), total);
}

// A branch whose clock is five minutes ahead is named in the report; one a few seconds off is not.
TEST_F(CentralShippingTest, TheReportFlagsABranchWhoseClockIsOff)
{
    TestJournal a(journalPath(QStringLiteral("a.sqlite")));
    TestJournal b(journalPath(QStringLiteral("b.sqlite")));
    ASSERT_TRUE(a.append(busyHall(branchTime("2026-12-10T09:00:00", 7), 20, 1, 1)));
    ASSERT_TRUE(b.append(busyHall(branchTime("2026-12-10T09:00:00", 7), 20, 1, 2)));
    CentralDelivery::Settings sa = settings(QStringLiteral("AHEAD"), QStringLiteral("Ahead"), a.path());
    // AHEAD's clock reads 300 s fast and CLOSE's 20 s slow; only AHEAD must be flagged.
    sa.now = [] { return QDateTime::currentDateTimeUtc().addSecs(300); };
    CentralDelivery::Settings sb = settings(QStringLiteral("CLOSE"), QStringLiteral("Close"), b.path());
    sb.now = [] { return QDateTime::currentDateTimeUtc().addSecs(-20); };
    CentralDelivery da(sa), db(sb);
    ASSERT_TRUE(da.drain()) << da.error().toStdString();
    ASSERT_TRUE(db.drain()) << db.error().toStdString();

    CentralReportOptions o;
    o.connection = conninfo(QStringLiteral("reporter"));
    o.from = o.to = QDate(2026, 12, 10);
    o.by = QStringLiteral("branch");
    o.format = QStringLiteral("json");
    QString out, err;
    QTextStream os(&out), es(&err);
    // runCentralReport writes the report to os and problems to es, and returns 0 on success.
    ASSERT_EQ(runCentralReport(o, os, es), 0) << err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(out.toUtf8()).object();
    const QJsonArray rows = json.value(QStringLiteral("rows")).toArray();
    ASSERT_EQ(rows.size(), 2);
    // AHEAD comes first among the two rows.
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("branch")).toString(), QStringLiteral("AHEAD"));
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("branch_name")).toString(), QStringLiteral("Ahead"));
    const QJsonArray off = json.value(QStringLiteral("clocks_off")).toArray();
    ASSERT_EQ(off.size(), 1);
    EXPECT_EQ(off[0].toObject().value(QStringLiteral("branch")).toString(), QStringLiteral("AHEAD"));
    // The offset is within 10 s of 300, allowing for the time between sending and reporting.
    EXPECT_NEAR(off[0].toObject().value(QStringLiteral("clock_offset_s")).toDouble(), 300, 10);

    out.clear();
    o.format = QStringLiteral("table");
    ASSERT_EQ(runCentralReport(o, os, es), 0);
    // The table states the offset in whole seconds, which can be 299 or 300 depending on the
    // elapsed time.
    EXPECT_TRUE(out.contains(QStringLiteral("clock: branch AHEAD (Ahead) is 300 s ahead of")) ||
                out.contains(QStringLiteral("clock: branch AHEAD (Ahead) is 299 s ahead of")))
        << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("clock: branch CLOSE")));
}

TEST_F(CentralShippingTest, ReportRefusesWrongOptionsAndAPassword)
{
    CentralReportOptions o;
    o.connection = conninfo(QStringLiteral("reporter"));
    o.from = QDate(2026, 12, 10);
    o.to = QDate(2026, 12, 9);
    QString out, err;
    QTextStream os(&out), es(&err);
    // A range ending before it starts gives 2, as does the unknown grouping week. A password in
    // the connection gives 1, with an error pointing to .pgpass that leaves the password out.
    EXPECT_EQ(runCentralReport(o, os, es), 2);
    o.to = o.from;
    o.by = QStringLiteral("week");
    EXPECT_EQ(runCentralReport(o, os, es), 2);
    o.by = QStringLiteral("key");
    o.connection += QStringLiteral(" password=hunter2");
    EXPECT_EQ(runCentralReport(o, os, es), 1);
    EXPECT_TRUE(err.contains(QStringLiteral(".pgpass")));
    EXPECT_FALSE(err.contains(QStringLiteral("hunter2")));
}

} // namespace
