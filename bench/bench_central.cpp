// The head office at scale: branches x a busy day each (by default 500 x 2,000 tickets, about five
// million events) shipped from their journal files into a PostgreSQL server of its own, with the ingest
// rate; then a month's report across all branches by branch and by hour, with its time.
// QC_CENTRAL_BRANCHES, QC_CENTRAL_TICKETS and QC_CENTRAL_SHIPPERS (parallel branches) change the scale.
// QC_CENTRAL_DIR keeps the server's files there: a later run finds the database ingested, brings its
// schema up to date and only reports (the ingest of the full scale takes a quarter of an hour or more).
#include "JournalFile.h"
#include "PgServer.h"

#include "central/CentralConnection.h"
#include "central/CentralDelivery.h"
#include "central/CentralReport.h"
#include "central/CentralSchema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <atomic>
#include <cstdio>
#include <vector>

namespace {

// Reads a positive integer from the environment. An unset variable, text that does not parse, zero
// or a negative number all give the fallback, so QC_CENTRAL_SHIPPERS=0 still runs with 2 shippers.
int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariable(name).toInt(&ok);
    return ok && v > 0 ? v : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int branches = envInt("QC_CENTRAL_BRANCHES", 500);
    const int tickets = envInt("QC_CENTRAL_TICKETS", 2000);
    const int shippers = envInt("QC_CENTRAL_SHIPPERS", 2);
    // Checked before anything starts, so a machine without the server programs exits with 1 and
    // names the directory it looked in.
    if (!PgServer::available()) {
        std::printf("no PostgreSQL server programs at %s\n", qPrintable(PgServer::binDir()));
        return 1;
    }
    const QString keep = qEnvironmentVariable("QC_CENTRAL_DIR");
    PgServer pg = keep.isEmpty() ? PgServer() : PgServer(keep);
    // Read before start, so ingested tells whether the server's files already held data; it
    // decides below between a full ingest and a report-only run.
    const bool ingested = pg.hasData();
    if (!pg.start()) {
        std::printf("%s\n", qPrintable(pg.error()));
        return 1;
    }
    // The branch role and the central database are created only on a fresh server; a kept one has
    // them from the run that ingested it.
    if (!ingested) {
        pg.psql(QStringLiteral("CREATE ROLE branch LOGIN"));
        pg.psql(QStringLiteral("CREATE DATABASE central"));
    }
    QString error;
    {
        // The connection lives in its own block so that no QSqlDatabase object for "owner" is
        // alive when removeDatabase runs after it.
        QSqlDatabase db;
        // The migration runs on every start, on a kept database too, which is how an older
        // database gets its schema brought up to date.
        if (!CentralConnection::open(db, QStringLiteral("owner"),
                                     pg.conninfo(QStringLiteral("postgres"), QStringLiteral("central")),
                                     &error) ||
            !CentralSchema::migrate(db, &error)) {
            std::printf("%s\n", qPrintable(error));
            return 1;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("owner"));
    // The shippers connect as branch, so this grant must come before the ingest below; it is
    // repeated on a kept database.
    pg.psql(QStringLiteral("GRANT quvelcall_ingest TO branch"), QStringLiteral("central"));

    // Stays 0 on a report-only run, so the exit code then depends only on the report.
    int failed = 0;
    QElapsedTimer t;
    if (ingested) {
        std::printf("the database in %s is ingested already: reporting only\n", qPrintable(keep));
    } else {
        // The journals, one per branch, each a busy day of the month (8:00 to 18:00, UTC+7).
        QTemporaryDir dir;
        t.start();
        qint64 events = 0;
        for (int b = 0; b < branches; ++b) {
            // Branch b opens on day 1 + b % 28. Branch 30 opens at 08:00 on the 3rd. With 500
            // branches, each day from the 1st to the 28th holds 17 or 18 branches, all inside the
            // month the report covers.
            QDateTime open = QDateTime(QDate(2026, 11, 1 + b % 28), QTime(8, 0), QTimeZone(7 * 3600));
            TestJournal j(dir.filePath(QStringLiteral("b%1.sqlite").arg(b)));
            const std::vector<JournalEvent> ev = busyHall(open, tickets, 1, quint32(b + 1), 10 * 3600);
            j.append(ev);
            events += qint64(ev.size());
        }
        std::printf("journals: %d branches, %d tickets each, %lld events, written in %.1f s\n", branches,
                    tickets, (long long)events, double(t.elapsed()) / 1000.0);

        const QString conninfo = *CentralConnection::conninfo(
            pg.conninfo(QStringLiteral("branch"), QStringLiteral("central")), &error);
        // next hands out branch indices. Each thread takes next++ until the value reaches
        // branches, so each branch is drained by one thread only, and a slow branch does not hold
        // up the others.
        std::atomic<int> next{0};
        std::atomic<int> failures{0};
        t.restart();
        std::vector<QThread*> threads;
        for (int s = 0; s < shippers; ++s) {
            // Everything is captured by reference. This works because every thread is waited for
            // before the block ends, and dir must outlive the shippers that read its journals.
            threads.push_back(QThread::create([&] {
                for (int b = next++; b < branches; b = next++) {
                    CentralDelivery::Settings st;
                    st.conninfo = conninfo;
                    // Zero-padded to four digits: branch 7 becomes BR-0007.
                    st.branchId = QStringLiteral("BR-%1").arg(b, 4, 10, QLatin1Char('0'));
                    st.branchName = QStringLiteral("Branch %1").arg(b);
                    st.journalPath = dir.filePath(QStringLiteral("b%1.sqlite").arg(b));
                    st.batchSize = 2000;
                    CentralDelivery d(st);
                    // A failed drain is counted and reported, and the thread goes on to the next
                    // branch instead of stopping.
                    if (!d.drain()) {
                        std::printf("branch %d: %s\n", b, qPrintable(d.error()));
                        ++failures;
                    }
                }
            }));
            threads.back()->start();
        }
        for (QThread* th : threads) {
            // Each thread is waited for before it is deleted, because deleting a QThread that is
            // still running is not allowed.
            th->wait();
            delete th;
        }
        // Covers only the shippers, from the first start to the last join; writing the journals is
        // timed separately above. For example, 5,000,000 events in 900 s give about 5,556
        // events/s.
        const double ingestS = double(t.elapsed()) / 1000.0;
        std::printf("ingest: %lld events in %.1f s with %d shippers: %.0f events/s%s\n", (long long)events,
                    ingestS, shippers, double(events) / ingestS, failures ? " (with failures)" : "");
        failed = failures;
    }
    // Runs on both paths, so the timed queries see planner statistics that match the data, not the
    // state left right after the ingest.
    pg.psql(QStringLiteral("VACUUM ANALYZE"), QStringLiteral("central"));
    QSqlDatabase db;
    if (!CentralConnection::open(db, QStringLiteral("report"),
                                 pg.conninfo(QStringLiteral("postgres"), QStringLiteral("central")),
                                 &error)) {
        std::printf("%s\n", qPrintable(error));
        return 1;
    }
    for (const char* by : {"branch", "hour"}) {
        CentralReportOptions o;
        o.from = QDate(2026, 11, 1);
        o.to = QDate(2026, 11, 30);
        o.by = QString::fromLatin1(by);
        // Three runs of each grouping show the first, colder run beside the warmer ones.
        for (int run = 1; run <= 3; ++run) {
            t.restart();
            const std::optional<CentralLevels> levels = queryCentralLevels(db, o, &error);
            const double s = double(t.elapsed()) / 1000.0;
            if (!levels) {
                std::printf("report: %s\n", qPrintable(error));
                return 1;
            }
            std::printf("report of the month by %s, run %d: %zu rows, %lld tickets in %.2f s (goal 2 s)\n",
                        by, run, levels->rows.size(), (long long)levels->total.levels.tickets, s);
        }
    }
    std::printf("database size: %s\n",
                qPrintable(pg.psql(QStringLiteral("SELECT pg_size_pretty(pg_database_size('central'))"))));
    // Nonzero if any branch failed to ship, even when every report succeeded.
    return failed ? 1 : 0;
}
