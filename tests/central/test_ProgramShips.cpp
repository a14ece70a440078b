/*
 * Runs the real program as a child process, headless, on a temporary data directory that holds a
 * prepared journal. It runs twice: first with a connection string that carries a password, then
 * with a plain one. The start and stop lambdas share the environment and signal handling, and
 * lastSeq reads central.branches through the reporter role. The refused run goes first, so its
 * check for no P-1 row cannot see rows from the run that ships, which is polled until central's
 * last_seq reaches the journal's final seq.
 */
#include "CentralFixture.h"

#include "central/CentralIngest.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <csignal>

namespace {

using ProgramShipsTest = CentralFixture;

// The program itself, headless on a data directory that holds a journal: given --central and a branch id
// it ships the journal while the hall runs, and a stop signal ends it cleanly; with a password in the
// connection it ships nothing and says why without repeating the password.
TEST_F(ProgramShipsTest, TheProgramShipsItsJournalOnlyWhenRightlyConfigured)
{
    QTemporaryDir data;
    QTemporaryDir config;
    JournalFile journal(data.filePath(QStringLiteral("journal.sqlite")));
    QDateTime hour = QDateTime::fromString(QStringLiteral("2026-12-10T09:00:00"), Qt::ISODate);
    hour.setTimeZone(QTimeZone(7 * 3600));
    const std::vector<JournalEvent> events = busyHall(hour, 30, 1, 3);
    ASSERT_TRUE(journal.append(events));

    // Config and runtime directories both point at the temporary directory, so the child reads no
    // user settings. The serial device named is a file that does not exist.
    auto start = [&](QProcess& p, const QString& conninfo) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), config.path());
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(QC_PROGRAM),
                {QStringLiteral("--headless"), QStringLiteral("--data-dir"), data.path(),
                 QStringLiteral("--serial-device"), data.filePath(QStringLiteral("no-such-port")),
                 QStringLiteral("--central"), conninfo, QStringLiteral("--branch-id"), QStringLiteral("P-1"),
                 QStringLiteral("--branch-name"), QStringLiteral("Program")});
        // Gives the child 10 s to start; the ASSERTs on this result stop the test if it never ran.
        return p.waitForStarted(10000);
    };
    // SIGTERM lets the program end itself. If it has not finished within 30 s it is killed, and
    // false makes the caller's check fail.
    auto stop = [](QProcess& p) {
        ::kill(pid_t(p.processId()), SIGTERM);
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished(5000);
            return false;
        }
        return true;
    };

    QSqlDatabase reporter = open(QStringLiteral("reporter"));
    // Yields -1 when the query fails or no P-1 row exists, which tells "nothing shipped" apart
    // from any real last_seq.
    auto lastSeq = [&] {
        QSqlQuery q(reporter);
        return q.exec(QStringLiteral("SELECT last_seq FROM central.branches WHERE branch_id = 'P-1'")) &&
                       q.next()
                   ? q.value(0).toLongLong()
                   : qint64(-1);
    };

    QProcess refused;
    ASSERT_TRUE(start(refused, conninfo(QStringLiteral("branch")) + QStringLiteral(" password=hunter2")));
    // A fixed 3 s for the refused run to try and log. Its merged output is read only after stop,
    // so it is complete.
    QThread::sleep(3);
    EXPECT_TRUE(stop(refused));
    const QString log = QString::fromLocal8Bit(refused.readAll());
    EXPECT_TRUE(log.contains(QStringLiteral(".pgpass"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("hunter2")));
    EXPECT_EQ(lastSeq(), -1);

    QProcess ships;
    ASSERT_TRUE(start(ships, conninfo(QStringLiteral("branch"))));
    QElapsedTimer t;
    t.start();
    // Polls every 100 ms for up to 30 s until central's last_seq equals the seq of the last
    // appended event.
    while (lastSeq() != events.back().seq && t.elapsed() < 30000)
        QThread::msleep(100);
    EXPECT_EQ(lastSeq(), events.back().seq);
    EXPECT_TRUE(stop(ships)) << ships.readAll().toStdString();
    EXPECT_EQ(ships.exitStatus(), QProcess::NormalExit);
}

} // namespace
