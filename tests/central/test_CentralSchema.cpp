#include "CentralFixture.h"

#include "central/CentralIngest.h"

namespace {

using CentralSchemaTest = CentralFixture;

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
    const QByteArray one = R"([{"seq":1,"at_ms":1765600000000,"utc_offset_s":25200,"day":"2025-12-13",)"
                           R"("kind":"ticket issued","key":1,"number":"0001","dispenser":255}])";
    ASSERT_TRUE(CentralIngest::send(branch, QStringLiteral("B1"), QStringLiteral("One"),
                                    QDateTime::currentDateTimeUtc(), one, &error))
        << error.toStdString();
    EXPECT_EQ(CentralIngest::lastSeq(branch, QStringLiteral("B1"), &error).value_or(-1), 1);

    struct Try
    {
        QSqlDatabase* db;
        const char* sql;
        bool allowed;
    };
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
        EXPECT_EQ(q.exec(QString::fromUtf8(t.sql)), t.allowed) << t.sql;
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM central.events")).toInt(), 1);
}

} // namespace
