// Two branches recorded by the program itself on the fake hall, each into its own journal, shipped to the
// head office (one of them Reset half way through): there, every grouping of each branch equals that
// branch's own report.
#include "CentralFixture.h"
#include "FakeHall.h"

#include "central/CentralDelivery.h"
#include "journal/Journal.h"

namespace {

using namespace std::chrono_literals;

class RecordedBranchesTest : public CentralFixture
{
};

TEST_F(RecordedBranchesTest, EachBranchEqualsItsOwnReport)
{
    struct Recorded
    {
        QString id;
        QString journal;
    };
    std::vector<Recorded> branches;
    const QDate day(2026, 12, 4);
    for (const auto& [id, seed] :
         {std::pair{QStringLiteral("HN-001"), 31u}, std::pair{QStringLiteral("DN-002"), 32u}}) {
        FakeHall h;
        ASSERT_TRUE(h.start());
        BusyHall busy(h, seed, 9000ms);
        for (int s = 0; s < 3600; ++s) {
            // The first branch is Reset half way: its numbers start again while some still wait.
            if (s == 1800 && branches.empty()) {
                ASSERT_TRUE(h.branch.reset());
            }
            h.clock.advance(1000ms);
        }
        busy.arrivals.setEnabled(false);
        for (int s = 0; s < 300; ++s)
            h.clock.advance(1000ms);
        busy.stop();
        ASSERT_TRUE(h.branch.journal()->flush());
        // The journal outlives the hall's temporary directory as a copy.
        const QString copy = journalPath(id + QStringLiteral(".sqlite"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), id);
            db.setDatabaseName(h.branch.journal()->path());
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QStringLiteral("VACUUM INTO '%1'").arg(copy)))
                << q.lastError().text().toStdString();
            db.close();
        }
        QSqlDatabase::removeDatabase(id);
        branches.push_back({id, copy});
    }

    for (const Recorded& b : branches) {
        CentralDelivery::Settings s;
        QString error;
        s.conninfo =
            CentralConnection::conninfo(conninfo(QStringLiteral("branch")), &error).value_or(QString());
        s.branchId = b.id;
        s.branchName = b.id;
        s.journalPath = b.journal;
        s.batchSize = 211;
        CentralDelivery d(s);
        ASSERT_TRUE(d.drain()) << d.error().toStdString();
    }

    for (const QString& by :
         {QStringLiteral("key"), QStringLiteral("counter"), QStringLiteral("hour"), QStringLiteral("day")}) {
        qint64 tickets = 0, called = 0, finished = 0, never = 0;
        for (const Recorded& b : branches) {
            SCOPED_TRACE(b.id.toStdString());
            const CentralLevels got = report(by, day, day, b.id);
            ASSERT_GT(got.total.levels.tickets, 200);
            expectEqualsJournal(got, b.journal);
            tickets += got.total.levels.tickets;
            called += got.total.levels.called;
            finished += got.total.levels.finished;
            never += got.total.levels.neverCalled;
        }
        const LevelRow all = report(by, day, day).total.levels;
        EXPECT_EQ(all.tickets, tickets);
        EXPECT_EQ(all.called, called);
        EXPECT_EQ(all.finished, finished);
        EXPECT_EQ(all.neverCalled, never);
    }
}

} // namespace
