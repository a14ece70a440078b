#include "CentralFixture.h"
#include "ReferenceLevels.h"

#include "central/CentralDelivery.h"
#include "central/CentralIngest.h"
#include "central/CentralReport.h"
#include "central/CentralShipper.h"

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
    QDateTime t = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    t.setTimeZone(QTimeZone(offsetHours * 3600));
    return t;
}

class CentralShippingTest : public CentralFixture
{
protected:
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

    CentralLevels report(const QString& by, const QDate& from, const QDate& to, const QString& branch = {})
    {
        QSqlDatabase db = open(QStringLiteral("reporter"));
        CentralReportOptions o;
        o.from = from;
        o.to = to;
        o.by = by;
        o.branch = branch;
        QString error;
        const std::optional<CentralLevels> levels = queryCentralLevels(db, o, &error);
        EXPECT_TRUE(levels) << error.toStdString();
        return levels.value_or(CentralLevels{});
    }

    // The head office's figures, row by row, equal to those worked out from the journals themselves.
    void expectEqualsReference(const CentralLevels& got, const std::map<QString, RefRow>& want)
    {
        std::map<QString, const CentralLevelRow*> rows;
        for (const CentralLevelRow& r : got.rows)
            rows[r.levels.group] = &r;
        rows[QStringLiteral("total")] = &got.total;
        ASSERT_EQ(rows.size(), want.size()) << "by " << got.query.by.toStdString();
        for (const auto& [group, w] : want) {
            SCOPED_TRACE("by " + got.query.by.toStdString() + " " + group.toStdString());
            ASSERT_TRUE(rows.count(group));
            const LevelRow& g = rows[group]->levels;
            EXPECT_EQ(g.tickets, w.tickets);
            EXPECT_EQ(g.called, w.called);
            EXPECT_EQ(g.finished, w.finished);
            EXPECT_EQ(g.neverCalled, w.neverCalled);
            auto same = [](const std::optional<double>& a, const std::optional<double>& b, const char* what) {
                ASSERT_EQ(a.has_value(), b.has_value()) << what;
                if (a) {
                    EXPECT_NEAR(*a, *b, 1e-6) << what;
                }
            };
            same(g.waitP50, w.waitP50, "wait p50");
            same(g.waitP90, w.waitP90, "wait p90");
            same(g.waitP95, w.waitP95, "wait p95");
            same(g.waitMax, w.waitMax, "wait max");
            same(g.withinTargetPct, w.withinTargetPct, "within target");
            same(g.serviceP50, w.serviceP50, "service p50");
            same(g.serviceP90, w.serviceP90, "service p90");
        }
    }

    static bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > limit.count())
                return false;
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
        return true;
    }
};

// Two branches, a busy hour each (different time zones, seq where each journal happens to be), shipped
// in odd-sized batches: every grouping at the head office equals the branches' own figures.
TEST_F(CentralShippingTest, TwoBusyBranchesEqualTheirOwnFigures)
{
    JournalFile a(journalPath(QStringLiteral("a.sqlite")));
    JournalFile b(journalPath(QStringLiteral("b.sqlite")));
    ASSERT_TRUE(a.append(busyHall(branchTime("2026-12-10T09:00:00", 7), 320, 1, 11)));
    ASSERT_TRUE(b.append(busyHall(branchTime("2026-12-10T09:30:00", 8), 260, 5001, 22)));
    CentralDelivery da(settings(QStringLiteral("HN-001"), QStringLiteral("Hà Nội 1"), a.path()));
    CentralDelivery db(settings(QStringLiteral("SG-002"), QStringLiteral("Sài Gòn, Quận 2"), b.path()));
    ASSERT_TRUE(da.drain()) << da.error().toStdString();
    ASSERT_TRUE(db.drain()) << db.error().toStdString();
    EXPECT_EQ(da.deliveredSeq(), a.read().back().seq);

    std::vector<RefTicket> tickets = refTickets(QStringLiteral("HN-001"), a.read());
    const std::vector<RefTicket> tb = refTickets(QStringLiteral("SG-002"), b.read());
    tickets.insert(tickets.end(), tb.begin(), tb.end());
    const QDate day(2026, 12, 10);
    for (const QString& by : CentralReportOptions::groupings())
        expectEqualsReference(report(by, day, day), refLevels(tickets, by));

    // One branch alone, and its name on the rows.
    const CentralLevels one = report(QStringLiteral("hour"), day, day, QStringLiteral("SG-002"));
    expectEqualsReference(one, refLevels(tb, QStringLiteral("hour")));
    EXPECT_EQ(one.total.branchName, QStringLiteral("Sài Gòn, Quận 2"));
    const CentralLevels byBranch = report(QStringLiteral("branch"), day, day);
    ASSERT_EQ(byBranch.rows.size(), 2u);
    EXPECT_EQ(byBranch.rows[0].branchName, QStringLiteral("Hà Nội 1"));
    // Nothing outside the range.
    EXPECT_EQ(report(QStringLiteral("day"), day.addDays(1), day.addDays(3)).total.levels.tickets, 0);
}

// A batch sent again (a reply lost on the way), a shorter one that overlaps, one that goes back: the
// head office's events and tickets stay exactly as they were.
TEST_F(CentralShippingTest, ABatchDeliveredTwiceChangesNothing)
{
    JournalFile j(journalPath(QStringLiteral("j.sqlite")));
    ASSERT_TRUE(j.append(busyHall(branchTime("2026-12-10T10:00:00", 7), 120, 1, 5)));
    QSqlDatabase journal;
    QString error;
    ASSERT_TRUE(CentralIngest::openJournal(journal, QStringLiteral("j-read"), j.path(), &error));
    m_connections << QStringLiteral("j-read");
    CentralIngest::Batch all, head;
    ASSERT_TRUE(CentralIngest::readAfter(journal, 0, 100000, &all, &error));
    ASSERT_TRUE(CentralIngest::readAfter(journal, 0, all.count / 2, &head, &error));

    QSqlDatabase branch = open(QStringLiteral("branch"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto send = [&](const QByteArray& json) {
        return CentralIngest::send(branch, QStringLiteral("B"), QStringLiteral("B"), now, json, &error);
    };
    const QString digest =
        QStringLiteral("SELECT (SELECT md5(string_agg(e::text, '|' ORDER BY seq)) FROM central.events e) || "
                       "(SELECT md5(string_agg(concat_ws(',', issue_seq, call_seq, called_at, counter, "
                       "finish_seq, finished_at), "
                       "'|' ORDER BY issue_seq)) FROM central.tickets)");
    ASSERT_EQ(send(head.json).value_or(-1), head.lastSeq) << error.toStdString();
    ASSERT_EQ(send(all.json).value_or(-1), all.lastSeq) << error.toStdString();
    const QString before = scalar(digest).toString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM central.events")).toInt(), all.count);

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
    JournalFile j(journalPath(QStringLiteral("j.sqlite")));
    const std::vector<JournalEvent> events = busyHall(branchTime("2026-12-10T09:00:00", 7), 400, 1, 9);
    const size_t half = events.size() / 2;
    ASSERT_TRUE(j.append({events.begin(), events.begin() + half}));

    CentralShipper::Timing timing;
    timing.idle = 50ms;
    timing.firstRetry = 100ms;
    timing.maxRetryWait = 400ms;
    CentralShipper shipper(settings(QStringLiteral("B"), QStringLiteral("B"), j.path(), 50), timing);
    std::atomic<int> failures{0};
    QObject::connect(
        &shipper, &CentralShipper::failing, &shipper, [&](const QString&) { ++failures; },
        Qt::DirectConnection);
    shipper.start();
    ASSERT_TRUE(waitFor([&] { return shipper.deliveredSeq() == events[half - 1].seq; }, 30s));

    ASSERT_TRUE(m_pg.stop(QStringLiteral("immediate"))) << m_pg.error().toStdString();
    m_owner.close();
    // The hall goes on meanwhile, in small steps as the journal commits.
    for (size_t i = half; i < events.size(); i += 37)
        ASSERT_TRUE(j.append({events.begin() + i, events.begin() + std::min(events.size(), i + 37)}));
    ASSERT_TRUE(waitFor([&] { return failures.load() >= 2; }, 20s)) << "the shipper does not notice";
    ASSERT_TRUE(m_pg.startAgain()) << m_pg.error().toStdString();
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
    expectEqualsReference(report(QStringLiteral("counter"), day, day),
                          refLevels(refTickets(QStringLiteral("B"), j.read()), QStringLiteral("counter")));
}

// A branch whose line to the head office was down for a week (across the end of a month) catches up in
// batches once it is back, with a new shipper that starts where the head office left off.
TEST_F(CentralShippingTest, ABranchOfflineForAWeekCatchesUp)
{
    JournalFile j(journalPath(QStringLiteral("j.sqlite")));
    std::vector<JournalEvent> first = busyHall(branchTime("2026-11-26T08:00:00", 7), 150, 1, 1, 8 * 3600);
    ASSERT_TRUE(j.append(first));
    {
        CentralDelivery d(settings(QStringLiteral("B"), QStringLiteral("B"), j.path(), 500));
        ASSERT_TRUE(d.drain()) << d.error().toStdString();
    }
    qint64 seq = first.back().seq + 1;
    for (int day = 1; day <= 7; ++day) {
        const QDateTime open = branchTime("2026-11-26T08:00:00", 7).addDays(day);
        const std::vector<JournalEvent> ev = busyHall(open, 150, seq, 100 + day, 8 * 3600);
        ASSERT_TRUE(j.append(ev));
        seq = ev.back().seq + 1;
    }
    CentralDelivery d(settings(QStringLiteral("B"), QStringLiteral("B"), j.path(), 500));
    int batches = 0;
    while (d.step() == CentralDelivery::Step::Sent)
        ++batches;
    ASSERT_TRUE(d.error().isEmpty()) << d.error().toStdString();
    EXPECT_GT(batches, 7);
    EXPECT_EQ(d.deliveredSeq(), seq - 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM central.events")).toLongLong(), seq - 1);
    EXPECT_EQ(
        scalar(QStringLiteral("SELECT count(*) FROM pg_inherits i JOIN pg_class c ON c.oid = i.inhparent "
                              "WHERE c.relname = 'events'"))
            .toInt(),
        2)
        << "a partition per month";
    expectEqualsReference(report(QStringLiteral("day"), QDate(2026, 11, 26), QDate(2026, 12, 3)),
                          refLevels(refTickets(QStringLiteral("B"), j.read()), QStringLiteral("day")));
}

// Branches delivering at once, all into a month the head office has no partition for yet: each gets in
// whole, whoever makes the month's partitions.
TEST_F(CentralShippingTest, BranchesShippingAtOnceIntoANewMonth)
{
    constexpr int kBranches = 4;
    std::vector<std::unique_ptr<JournalFile>> journals;
    qint64 total = 0;
    for (int i = 0; i < kBranches; ++i) {
        journals.push_back(std::make_unique<JournalFile>(journalPath(QStringLiteral("j%1.sqlite").arg(i))));
        const std::vector<JournalEvent> ev =
            busyHall(branchTime("2027-01-04T08:00:00", 7), 60, 1, quint32(i + 1));
        ASSERT_TRUE(journals.back()->append(ev));
        total += qint64(ev.size());
    }
    std::atomic<int> failures{0};
    std::vector<QThread*> threads;
    for (int i = 0; i < kBranches; ++i) {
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
    for (QThread* t : threads) {
        t->wait();
        delete t;
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM central.events_2027_01")).toLongLong(), total);
}

// A branch whose clock is five minutes ahead is named in the report; one a few seconds off is not.
TEST_F(CentralShippingTest, TheReportFlagsABranchWhoseClockIsOff)
{
    JournalFile a(journalPath(QStringLiteral("a.sqlite")));
    JournalFile b(journalPath(QStringLiteral("b.sqlite")));
    ASSERT_TRUE(a.append(busyHall(branchTime("2026-12-10T09:00:00", 7), 20, 1, 1)));
    ASSERT_TRUE(b.append(busyHall(branchTime("2026-12-10T09:00:00", 7), 20, 1, 2)));
    CentralDelivery::Settings sa = settings(QStringLiteral("AHEAD"), QStringLiteral("Ahead"), a.path());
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
    ASSERT_EQ(runCentralReport(o, os, es), 0) << err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(out.toUtf8()).object();
    const QJsonArray rows = json.value(QStringLiteral("rows")).toArray();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("branch")).toString(), QStringLiteral("AHEAD"));
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("branch_name")).toString(), QStringLiteral("Ahead"));
    const QJsonArray off = json.value(QStringLiteral("clocks_off")).toArray();
    ASSERT_EQ(off.size(), 1);
    EXPECT_EQ(off[0].toObject().value(QStringLiteral("branch")).toString(), QStringLiteral("AHEAD"));
    EXPECT_NEAR(off[0].toObject().value(QStringLiteral("clock_offset_s")).toDouble(), 300, 10);

    out.clear();
    o.format = QStringLiteral("table");
    ASSERT_EQ(runCentralReport(o, os, es), 0);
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
