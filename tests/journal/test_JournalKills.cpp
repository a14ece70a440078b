// The real program SIGKILLed again and again while the hall is busy: after every kill the journal passes
// its integrity check, holds no event it was not given, and misses none older than the last second (the
// program's own event log, written as each event is raised, is the record to compare with).
#include "HallHost.h"
#include "JournalFixture.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <set>

namespace {
const QString kBin = QStringLiteral(QC_BIN_DIR);
using HallHost::runUntil;

// The kills per run: QC_JOURNAL_KILLS, default a number that fits about a minute and a half (each
// start waits out the program's 5 s start delay before the hall is busy).
int killCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("QC_JOURNAL_KILLS", &ok);
    return ok && n > 0 ? n : 12;
}

struct Logged
{
    QString kind;
    qint64 secondMs; // the start of the wall-clock second it was logged in
};

std::map<quint64, Logged> loggedEvents(const QByteArray& log, const QDate& today)
{
    static const QRegularExpression line(
        QStringLiteral("#(\\d+) (\\d\\d):(\\d\\d):(\\d\\d) ([a-z ]+?)(?::|$)"),
        QRegularExpression::MultilineOption);
    std::map<quint64, Logged> out;
    auto it = line.globalMatch(QString::fromUtf8(log));
    while (it.hasNext()) {
        const auto m = it.next();
        const QDateTime at(today, QTime(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt()));
        out[m.captured(1).toULongLong()] = {m.captured(5), at.toMSecsSinceEpoch()};
    }
    return out;
}

TEST(JournalKills, IntactAfterEveryKillAndAtMostTheLastSecondMissing)
{
    HallSimulator sim;
    if (!sim.start())
        GTEST_SKIP() << "no pseudo-terminal on this machine";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(HallHost::prepareData(data));
    const QString path = QDir(data).filePath(QLatin1String(JournalFile::kFileName));
    sim.setKeysOnAcks(true);

    QRandomGenerator random(23);
    QTimer customers;
    QObject::connect(&customers, &QTimer::timeout, &sim, [&] {
        if (sim.pending(255) + sim.pending(170) < 4)
            sim.pressDispenserKey(random.bounded(2) ? 170 : 255, 1 + int(random.bounded(2)));
    });
    customers.start(120);
    QTimer staff;
    QObject::connect(&staff, &QTimer::timeout, &sim, &HallSimulator::serveCounters);
    staff.start(150);

    const auto& tickets = sim.devices().tickets();
    std::map<quint64, Logged> everLogged;
    int lateMissing = 0;
    const int kills = killCount();
    for (int k = 0; k < kills; ++k) {
        SCOPED_TRACE(k);
        auto host = std::make_unique<HallHost::Program>(kBin, dir, sim.devicePath(), HallHost::kHeadless);
        ASSERT_TRUE(host->process.waitForStarted(5000));
        const size_t before = tickets.size();
        ASSERT_TRUE(runUntil([&] { return tickets.size() >= before + 2; }, 30000));
        runUntil([] { return false; }, 200 + int(random.bounded(1300)));
        const qint64 killMs = QDateTime::currentMSecsSinceEpoch();
        ::kill(pid_t(host->process.processId()), SIGKILL);
        ASSERT_TRUE(host->process.waitForFinished(5000));
        const auto logged = loggedEvents(host->log(), QDate::currentDate());
        ASSERT_GT(logged.size(), 10u);
        host.reset();

        ASSERT_EQ(sqlValue(path, "PRAGMA integrity_check").toString(), "ok");
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("kills"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        std::map<quint64, QString> journaled;
        {
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QStringLiteral("SELECT seq, kind FROM events")));
            while (q.next())
                journaled[q.value(0).toULongLong()] = q.value(1).toString();
            ASSERT_TRUE(
                q.exec(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM tickets GROUP BY day, epoch,"
                                      " key, number HAVING count(*) > 1)")));
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.value(0).toInt(), 0) << "a ticket twice";
        }
        db.close();
        db = {};
        QSqlDatabase::removeDatabase(QStringLiteral("kills"));

        for (const auto& [seq, e] : logged) {
            EXPECT_TRUE(everLogged.insert({seq, e}).second) << "seq " << seq << " handed out twice";
            const auto it = journaled.find(seq);
            if (it != journaled.end()) {
                EXPECT_EQ(it->second, e.kind) << "seq " << seq;
                continue;
            }
            // Logged within [second, second + 1 s): older than the last second before the kill is kept.
            if (e.secondMs + 1000 <= killMs - 1000) {
                ++lateMissing;
                ADD_FAILURE() << "seq " << seq << " (" << e.kind.toStdString() << ") logged "
                              << killMs - e.secondMs << " ms before the kill is not in the journal";
            }
        }
        for (const auto& [seq, kind] : journaled)
            EXPECT_TRUE(everLogged.count(seq)) << "seq " << seq << " in the journal was never raised";
    }
    EXPECT_EQ(lateMissing, 0);
    std::cout << kills << " kills, " << everLogged.size() << " events raised" << std::endl;
}

} // namespace
