// The one report command with --central: the head office's report and its schema's migration through
// quvelcall-report, with the branch report's exit statuses.
#include "CentralFixture.h"

#include "central/CentralDelivery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

// One run of the report program: its exit code, or -1 when it did not finish or ended abnormally,
// and its captured stdout and stderr.
struct Outcome
{
    int status = -1;
    QString out, err;
};

// Waits up to 60 s. On timeout it records a test failure and returns status -1 with empty output,
// so the caller's status check fails as well.
Outcome runReport(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(QC_REPORT), args);
    Outcome r;
    if (!p.waitForFinished(60000)) {
        ADD_FAILURE() << "quvelcall-report did not finish";
        return r;
    }
    // A crash gives -1 rather than its exit code, so it can never pass as 0, 1 or 2.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

using ReportCommandTest = CentralFixture;

TEST_F(ReportCommandTest, CentralReportMigrationAndWrongCommandLines)
{
    TestJournal j(journalPath(QStringLiteral("j.sqlite")));
    QDateTime start = QDateTime::fromString(QStringLiteral("2026-12-10T09:00:00"), Qt::ISODate);
    start.setTimeZone(QTimeZone(7 * 3600));
    // 60 tickets from 09:00 at UTC+7 on 10 December, the day every report below asks for.
    ASSERT_TRUE(j.append(busyHall(start, 60, 1, 4)));
    CentralDelivery::Settings s;
    QString error;
    s.conninfo = CentralConnection::conninfo(conninfo(QStringLiteral("branch")), &error).value_or(QString());
    s.branchId = QStringLiteral("B-1");
    s.branchName = QStringLiteral("Bến Thành");
    s.journalPath = j.path();
    CentralDelivery d(s);
    // B-1 is shipped before any report runs. Its name contains non-ASCII letters, which the JSON
    // check below expects back unchanged.
    ASSERT_TRUE(d.drain()) << d.error().toStdString();

    const QString owner = conninfo(QStringLiteral("owner"));
    const QString reporter = conninfo(QStringLiteral("reporter"));
    const QStringList day{QStringLiteral("--from"), QStringLiteral("2026-12-10"), QStringLiteral("--to"),
                          QStringLiteral("2026-12-10")};

    // Migration runs with the owner role. After the delivery the schema is expected to need
    // nothing, so the output must say there is nothing to do.
    Outcome migrate = runReport({QStringLiteral("--central"), owner, QStringLiteral("--migrate")});
    EXPECT_EQ(migrate.status, 0) << migrate.err.toStdString();
    EXPECT_TRUE(migrate.out.contains(QStringLiteral("nothing to do"))) << migrate.out.toStdString();

    // By branch (the default) as JSON: the branch's id and name, its total its own report's.
    Outcome json = runReport(QStringList{QStringLiteral("--central"), reporter, QStringLiteral("--format"),
                                         QStringLiteral("json")} +
                             day);
    ASSERT_EQ(json.status, 0) << json.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(o.value(QStringLiteral("by")).toString(), QStringLiteral("branch"));
    const QJsonArray rows = o.value(QStringLiteral("rows")).toArray();
    // Exactly one row, since B-1 is the only branch shipped.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("branch")).toString(), QStringLiteral("B-1"));
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("branch_name")).toString(),
              QStringLiteral("Bến Thành"));
    // The central totals must match the branch's own journal for that day, grouped by key.
    const LevelRow own =
        branchLevels(j.path(), QStringLiteral("key"), QDate(2026, 12, 10), QDate(2026, 12, 10)).total;
    EXPECT_EQ(o.value(QStringLiteral("total")).toObject().value(QStringLiteral("tickets")).toInteger(),
              own.tickets);
    EXPECT_EQ(o.value(QStringLiteral("total")).toObject().value(QStringLiteral("never_called")).toInteger(),
              own.neverCalled);

    // Hourly CSV for one branch with a target wait of 5. Only the start of the header line is
    // checked.
    Outcome csv = runReport(
        QStringList{QStringLiteral("--central"), reporter, QStringLiteral("--by"), QStringLiteral("hour"),
                    QStringLiteral("--branch"), QStringLiteral("B-1"), QStringLiteral("--format"),
                    QStringLiteral("csv"), QStringLiteral("--target-wait"), QStringLiteral("5")} +
        day);
    ASSERT_EQ(csv.status, 0) << csv.err.toStdString();
    EXPECT_TRUE(csv.out.startsWith(QStringLiteral("hour,tickets,called,"))) << csv.out.toStdString();

    // A day not given is today: from the branch's day through today holds that day's tickets.
    Outcome sinceThen =
        runReport({QStringLiteral("--central"), reporter, QStringLiteral("--format"), QStringLiteral("json"),
                   QStringLiteral("--from"), QStringLiteral("2026-12-10")});
    ASSERT_EQ(sinceThen.status, 0) << sinceThen.err.toStdString();
    const QJsonObject since = QJsonDocument::fromJson(sinceThen.out.toUtf8()).object();
    // With --to left out, to is today, or the from day itself when today is still earlier than it.
    EXPECT_EQ(since.value(QStringLiteral("to")).toString(),
              std::max(QDate(2026, 12, 10), QDate::currentDate()).toString(Qt::ISODate));
    // The total still equals the branch's own count, since all its tickets fall on the from day.
    EXPECT_EQ(since.value(QStringLiteral("total")).toObject().value(QStringLiteral("tickets")).toInteger(),
              own.tickets);

    // A wrong command line is 2, before any connection; a refused connection is 1, its password unsaid.
    const std::vector<QStringList> wrong{
        QStringList{QStringLiteral("--central"), reporter, QStringLiteral("--data-dir"),
                    QStringLiteral("/tmp")} +
            day,
        QStringList{QStringLiteral("--data-dir"), QStringLiteral("/tmp"), QStringLiteral("--branch"),
                    QStringLiteral("B-1")} +
            day,
        QStringList{QStringLiteral("--data-dir"), QStringLiteral("/tmp"), QStringLiteral("--by"),
                    QStringLiteral("branch")} +
            day,
        QStringList{QStringLiteral("--central"), reporter, QStringLiteral("--by"), QStringLiteral("week")} +
            day,
        QStringList{QStringLiteral("--central"), reporter, QStringLiteral("--branch"),
                    QStringLiteral("a b")} +
            day,
        QStringList{QStringLiteral("--central"), reporter, QStringLiteral("--from"),
                    QStringLiteral("2026-12-10"), QStringLiteral("--to"), QStringLiteral("2026-12-09")},
        QStringList{QStringLiteral("--central"), owner, QStringLiteral("--migrate")} + day,
        QStringList{QStringLiteral("--central"), reporter, QStringLiteral("--migrate"), QStringLiteral("x")},
    };
    // The wrong lines are: --central with --data-dir; --branch or --by branch without --central;
    // an unknown grouping; a branch id with a space; to before from; --migrate with dates; and
    // --migrate followed by a stray argument.
    for (const QStringList& args : wrong) {
        const Outcome r = runReport(args);
        EXPECT_EQ(r.status, 2) << args.join(QLatin1Char(' ')).toStdString() << ": " << r.err.toStdString();
    }
    // A conninfo carrying a password must exit 1, point to .pgpass on stderr and never echo the
    // password itself.
    const Outcome refused = runReport(
        QStringList{QStringLiteral("--central"), reporter + QStringLiteral(" password=hunter2")} + day);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral(".pgpass"))) << refused.err.toStdString();
    EXPECT_FALSE(refused.err.contains(QStringLiteral("hunter2")));
}

} // namespace
