/*
 * These tests run against a PostgreSQL server from CentralFixture, which opens connections by role
 * name (owner, branch, reporter) and answers single values through scalar. They check that
 * migrating twice records nothing new, and that the branch role cannot build a schema in an empty
 * database. They check that each role can run only its statements. Last, a database built by hand
 * at the first version, with a day already ingested, must keep its figures through migration and
 * then accept the rest of the day from the current delivery code.
 */
#include "CentralFixture.h"

#include "central/CentralDelivery.h"
#include "central/CentralIngest.h"

#include <QTimeZone>

namespace {

using CentralSchemaTest = CentralFixture;

// The owner connection is already at the latest version, so the second migrate must add no row to
// central.migrations. That leaves exactly one row per migration.
TEST_F(CentralSchemaTest, MigratesOnceAndRecordsEachVersion)
{
    QSqlDatabase db = open(QStringLiteral("owner"));
    QString error;
    EXPECT_EQ(CentralSchema::version(db, &error), CentralSchema::latestVersion());
    // Again: nothing to do, nothing recorded twice.
    ASSERT_TRUE(CentralSchema::migrate(db, &error)) << error.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM central.migrations")).toInt(),
              int(CentralSchema::migrations().size()));
    // The events and tickets are partitioned by month.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM pg_partitioned_table p JOIN pg_class c ON c.oid = "
                                    "p.partrelid WHERE c.relname IN ('events', 'tickets')"))
                  .toInt(),
              2);
}

// The new database is owned by owner, but the connection logs in as branch. Migrating an empty
// schema then needs rights that role lacks, and the error must name the --migrate option.
TEST_F(CentralSchemaTest, ABranchRoleCannotMigrateAnEmptyDatabase)
{
    m_pg.psql(QStringLiteral("CREATE DATABASE empty OWNER owner"));
    QSqlDatabase db;
    QString error;
    ASSERT_TRUE(CentralConnection::open(db, QStringLiteral("empty-branch"),
                                        m_pg.conninfo(QStringLiteral("branch"), QStringLiteral("empty")),
                                        &error));
    m_connections << QStringLiteral("empty-branch");
    EXPECT_FALSE(CentralSchema::migrate(db, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("--migrate"))) << error.toStdString();
}

// The branches' role delivers events and asks what it has delivered, nothing else; the reports' role
// reads and cannot write.
TEST_F(CentralSchemaTest, RolesMayDoOnlyTheirPart)
{
    QSqlDatabase branch = open(QStringLiteral("branch"));
    QSqlDatabase reporter = open(QStringLiteral("reporter"));
    QString error;
    ASSERT_TRUE(CentralSchema::migrate(branch, &error))
        << "nothing to do, so it may: " << error.toStdString();
    // A single issued-ticket event with seq 1, so lastSeq for B1 must come back as 1.
    const QByteArray one = R"([{"seq":1,"at_ms":1765600000000,"utc_offset_s":25200,"day":"2025-12-13",)"
                           R"("kind":"ticket issued","key":1,"number":"0001","dispenser":255}])";
    ASSERT_TRUE(CentralIngest::send(branch, QStringLiteral("B1"), QStringLiteral("One"),
                                    QDateTime::currentDateTimeUtc(), one, &error))
        << error.toStdString();
    // value_or(-1) makes a failed query differ from any real seq.
    EXPECT_EQ(CentralIngest::lastSeq(branch, QStringLiteral("B1"), &error).value_or(-1), 1);

    struct Try
    {
        QSqlDatabase* db;
        const char* sql;
        bool allowed;
    };
    // Each entry gives the connection's role, a statement and whether exec must succeed. The
    // branch role reaches the data only through send and lastSeq: direct reads, writes and
    // service_levels are all refused. The reporter may read tables and service_levels, but may not
    // ingest, delete or update.
    const Try tries[] = {
        {&branch, "SELECT count(*) FROM central.events", false},
        {&branch, "SELECT count(*) FROM central.branches", false},
        {&branch, "DELETE FROM central.events", false},
        {&branch, "UPDATE central.branches SET last_seq = 0", false},
        {&branch,
         "INSERT INTO central.events (branch_id, seq, at, utc_offset_s, day, kind, received_at) "
         "VALUES ('B1', 9, now(), 0, current_date, 'x', now())",
         false},
        {&branch, "SELECT * FROM central.service_levels('2025-12-01', '2025-12-31', 'branch')", false},
        {&reporter, "SELECT count(*) FROM central.events", true},
        {&reporter, "SELECT * FROM central.service_levels('2025-12-01', '2025-12-31', 'branch')", true},
        {&reporter, "SELECT central.ingest('B1', '', now(), '[]')", false},
        {&reporter, "DELETE FROM central.events", false},
        {&reporter, "UPDATE central.branches SET name = 'x'", false},
    };
    for (const Try& t : tries) {
        QSqlQuery q(*t.db);
        // exec returns false on a permission error, so the result is compared with allowed.
        EXPECT_EQ(q.exec(QString::fromUtf8(t.sql)), t.allowed) << t.sql;
    }
    // Still the one event sent above: no refused DELETE or INSERT took effect.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM central.events")).toInt(), 1);
}

// A database of the first version, with a branch's day shipped by a program of that version, is brought
// to the latest: the figures it had stay as they were, the service bands come from the tickets it has,
// and the rest of the day, shipped by this program, brings the counters' busy time.
TEST_F(CentralSchemaTest, AFirstVersionDatabaseWithTicketsIsMigratedAndKeepsItsFigures)
{
    // A first-version database is built by hand. That means the schema, a migrations table, the
    // statements of migrations().front() and a row for version 1, so that migrate later has every
    // later migration to apply.
    m_pg.psql(QStringLiteral("CREATE DATABASE old OWNER owner"));
    QSqlDatabase db;
    QString error;
    ASSERT_TRUE(CentralConnection::open(db, QStringLiteral("old-owner"),
                                        m_pg.conninfo(QStringLiteral("owner"), QStringLiteral("old")),
                                        &error));
    m_connections << QStringLiteral("old-owner");
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE SCHEMA central")));
    ASSERT_TRUE(
        q.exec(QStringLiteral("CREATE TABLE central.migrations (version integer PRIMARY KEY, "
                              "description text NOT NULL, applied_at timestamptz NOT NULL DEFAULT now())")));
    for (const QString& sql : CentralSchema::migrations().front().statements)
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    ASSERT_TRUE(
        q.exec(QStringLiteral("INSERT INTO central.migrations (version, description) VALUES (1, 'one')")));

    // 09:00 wall time at UTC+7.
    QDateTime open(QDate(2026, 12, 10), QTime(9, 0), QTimeZone(7 * 3600));
    TestJournal j(journalPath(QStringLiteral("j.sqlite")));
    ASSERT_TRUE(j.append(busyHall(open, 150, 1, 3)));
    QSqlDatabase journal;
    ASSERT_TRUE(CentralIngest::openJournal(journal, QStringLiteral("old-journal"), j.path(), &error));
    m_connections << QStringLiteral("old-journal");
    CentralIngest::Batch first;
    // Reads at most 400 journal events after seq 0, with their tickets.
    ASSERT_TRUE(CentralIngest::readAfter(journal, 0, 400, &first, &error)) << error.toStdString();
    // As the first version's program sends it: events and tickets only.
    ASSERT_TRUE(q.prepare(
        QStringLiteral("SELECT central.ingest('B', 'B', now(), CAST(? AS jsonb), CAST(? AS jsonb))")));
    q.addBindValue(QString::fromUtf8(first.json));
    q.addBindValue(QString::fromUtf8(first.ticketsJson));
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    // Every counter row's figures are joined into one string with '|' between rows. Comparing that
    // string before and after migrating shows no figure changed.
    const QString figures =
        QStringLiteral("SELECT string_agg(concat_ws(',', grp, tickets, called, finished, never_called, "
                       "wait_p50_s, wait_p90_s, "
                       "wait_p95_s, wait_max_s, within_target_pct, service_p50_s, service_p90_s), '|') FROM "
                       "central.service_levels('2026-12-10', '2026-12-10', 'counter')");
    ASSERT_TRUE(q.exec(figures) && q.next()) << q.lastError().text().toStdString();
    const QString before = q.value(0).toString();
    ASSERT_FALSE(before.isEmpty());

    ASSERT_TRUE(CentralSchema::migrate(db, &error)) << error.toStdString();
    EXPECT_EQ(CentralSchema::version(db, &error), CentralSchema::latestVersion());
    ASSERT_TRUE(q.exec(figures) && q.next()) << q.lastError().text().toStdString();
    EXPECT_EQ(q.value(0).toString(), before);
    CentralReportOptions o;
    o.from = o.to = QDate(2026, 12, 10);
    o.by = QStringLiteral("counter");
    std::optional<CentralLevels> got = queryCentralLevels(db, o, &error);
    ASSERT_TRUE(got) << error.toStdString();
    // Every finished ticket falls into exactly one service band, so the bands sum to finished.
    // busyPct stays empty because no counter days were shipped.
    qint64 banded = 0;
    for (qint64 n : got->total.levels.serviceBands)
        banded += n;
    EXPECT_EQ(banded, got->total.levels.finished);
    EXPECT_FALSE(got->total.levels.busyPct);

    // The rest of the day, shipped by this program to the migrated database: its figures are the
    // branch's own, busy share included.
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE ROLE old_branch LOGIN IN ROLE quvelcall_ingest")));
    CentralDelivery::Settings s;
    s.conninfo = CentralConnection::conninfo(
                     m_pg.conninfo(QStringLiteral("old_branch"), QStringLiteral("old")), &error)
                     .value_or(QString());
    s.branchId = QStringLiteral("B");
    s.journalPath = j.path();
    CentralDelivery d(s);
    // drain ships what follows the seq the head office already has for B, counter days included.
    ASSERT_TRUE(d.drain()) << d.error().toStdString();
    got = queryCentralLevels(db, o, &error);
    ASSERT_TRUE(got) << error.toStdString();
    const ServiceLevels own = branchLevels(j.path(), QStringLiteral("counter"), o.from, o.to);
    expectEqualsJournal(*got, j.path());
    // Bands and busy share now match the journal's own report.
    EXPECT_EQ(got->total.levels.serviceBands, own.total.serviceBands);
    ASSERT_TRUE(got->total.levels.busyPct);
    EXPECT_NEAR(*got->total.levels.busyPct, *own.total.busyPct, 1e-9);
}

} // namespace
