// The figures a branch's window shows beside the percentiles (the service bands, the counters' busy
// share) at the head office, and the head office's rows written exactly as the branch's own report writes
// them.
#include "CentralFixture.h"

#include "central/CentralDelivery.h"
#include "central/CentralIngest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

namespace {

QDateTime branchTime(const char* iso, int offsetHours)
{
    QDateTime t = QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
    t.setTimeZone(QTimeZone(offsetHours * 3600));
    return t;
}

class CentralFiguresTest : public CentralFixture
{
protected:
    void ship(const QString& id, const QString& journal, int batchSize)
    {
        QString error;
        CentralDelivery::Settings s;
        s.conninfo =
            CentralConnection::conninfo(conninfo(QStringLiteral("branch")), &error).value_or(QString());
        s.branchId = id;
        s.branchName = id;
        s.journalPath = journal;
        s.batchSize = batchSize;
        CentralDelivery d(s);
        ASSERT_TRUE(d.drain()) << d.error().toStdString();
    }

    // The sums of a journal's counter days over the range: (busy ms, open ms).
    static std::pair<qint64, qint64> counterTime(const QString& journal, const QDate& from, const QDate& to)
    {
        const QString name = QStringLiteral("counter-time");
        std::pair<qint64, qint64> sums;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(journal);
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            q.prepare(
                QStringLiteral("SELECT sum(busy_ms), sum(max(coalesce(last_end_ms, first_ms) - first_ms, "
                               "0)) FROM counter_days WHERE day BETWEEN ? AND ?"));
            q.addBindValue(from.toString(Qt::ISODate));
            q.addBindValue(to.toString(Qt::ISODate));
            EXPECT_TRUE(q.exec() && q.next()) << q.lastError().text().toStdString();
            sums = {q.value(0).toLongLong(), q.value(1).toLongLong()};
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return sums;
    }

    static void expectSameExtras(const LevelRow& got, const LevelRow& want)
    {
        EXPECT_EQ(got.serviceBands, want.serviceBands);
        ASSERT_EQ(got.busyPct.has_value(), want.busyPct.has_value());
        if (want.busyPct) {
            EXPECT_NEAR(*got.busyPct, *want.busyPct, 1e-9);
        }
    }
};

// Two branches (one over two days) shipped in small batches, so that a counter's day arrives in many
// partial copies: every grouping's service bands and, by counter, the busy share equal the branch's own,
// and across branches the busy share is the branches' time serving over their open time.
TEST_F(CentralFiguresTest, ServiceBandsAndBusyShareEqualTheBranchesOwn)
{
    TestJournal a(journalPath(QStringLiteral("a.sqlite")));
    TestJournal b(journalPath(QStringLiteral("b.sqlite")));
    std::vector<JournalEvent> ea = busyHall(branchTime("2026-12-10T08:00:00", 7), 400, 1, 41, 8 * 3600);
    const std::vector<JournalEvent> next =
        busyHall(branchTime("2026-12-11T08:00:00", 7), 300, qint64(ea.size()) + 1, 42, 8 * 3600);
    ea.insert(ea.end(), next.begin(), next.end());
    ASSERT_TRUE(a.append(ea));
    ASSERT_TRUE(b.append(busyHall(branchTime("2026-12-10T09:00:00", 8), 350, 1, 43, 6 * 3600)));
    ship(QStringLiteral("A"), a.path(), 53);
    ship(QStringLiteral("B"), b.path(), 500);

    const QDate from(2026, 12, 10), to(2026, 12, 11);
    const std::pair<QString, QString> branches[] = {{QStringLiteral("A"), a.path()},
                                                    {QStringLiteral("B"), b.path()}};
    for (const QString& by :
         {QStringLiteral("key"), QStringLiteral("counter"), QStringLiteral("hour"), QStringLiteral("day")}) {
        std::array<qint64, kServiceBands> bands{};
        for (const auto& [id, path] : branches) {
            SCOPED_TRACE(by.toStdString() + " " + id.toStdString());
            const CentralLevels got = report(by, from, to, id);
            const ServiceLevels want = branchLevels(path, by, from, to);
            ASSERT_EQ(got.rows.size(), want.rows.size());
            for (size_t i = 0; i < want.rows.size(); ++i) {
                SCOPED_TRACE(want.rows[i].group.toStdString());
                EXPECT_EQ(got.rows[i].levels.group, want.rows[i].group);
                expectSameExtras(got.rows[i].levels, want.rows[i]);
            }
            expectSameExtras(got.total.levels, want.total);
            for (int i = 0; i < kServiceBands; ++i)
                bands[size_t(i)] += want.total.serviceBands[size_t(i)];
        }
        const LevelRow all = report(by, from, to).total.levels;
        EXPECT_EQ(all.serviceBands, bands) << by.toStdString();
        // Every band is used by these days (services of 20 s to 20 minutes), so none is off by one.
        for (qint64 n : bands)
            EXPECT_GT(n, 0) << by.toStdString();
        if (by == QLatin1String("counter")) {
            const auto [busyA, openA] = counterTime(a.path(), from, to);
            const auto [busyB, openB] = counterTime(b.path(), from, to);
            ASSERT_TRUE(all.busyPct);
            EXPECT_NEAR(*all.busyPct, 100.0 * double(busyA + busyB) / double(openA + openB), 1e-9);
        } else {
            EXPECT_FALSE(all.busyPct) << by.toStdString();
        }
    }
    // One day of the two: only that day's counter time.
    const LevelRow day = report(QStringLiteral("counter"), to, to, QStringLiteral("A")).total.levels;
    const auto [busy, open] = counterTime(a.path(), to, to);
    ASSERT_TRUE(day.busyPct);
    EXPECT_NEAR(*day.busyPct, 100.0 * double(busy) / double(open), 1e-9);
}

// A copy of a counter's day read early (before the counter served more) and delivered after a later one
// changes nothing: the head office keeps the widest open time and the most time serving.
TEST_F(CentralFiguresTest, AStaleCopyOfACounterDayChangesNothing)
{
    TestJournal j(journalPath(QStringLiteral("j.sqlite")));
    ASSERT_TRUE(j.append(busyHall(branchTime("2026-12-10T09:00:00", 7), 200, 1, 7)));
    QSqlDatabase journal;
    QString error;
    ASSERT_TRUE(CentralIngest::openJournal(journal, QStringLiteral("j-read"), j.path(), &error));
    m_connections << QStringLiteral("j-read");
    CentralIngest::Batch all;
    ASSERT_TRUE(CentralIngest::readAfter(journal, 0, 100000, &all, &error)) << error.toStdString();

    // An early copy: every counter's day as it stood a few minutes into the morning.
    QJsonArray stale = QJsonDocument::fromJson(all.countersJson).array();
    ASSERT_FALSE(stale.isEmpty());
    for (qsizetype i = 0; i < stale.size(); ++i) {
        QJsonObject o = stale[i].toObject();
        o.insert(QStringLiteral("first_ms"), o.value(QStringLiteral("first_ms")).toInteger() + 60000);
        o.insert(QStringLiteral("last_end_ms"), o.value(QStringLiteral("first_ms")).toInteger() + 300000);
        o.insert(QStringLiteral("busy_ms"), 1000);
        stale[i] = o;
    }
    QSqlDatabase branch = open(QStringLiteral("branch"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    ASSERT_EQ(CentralIngest::send(branch, QStringLiteral("B"), QStringLiteral("B"), now, all.json, &error,
                                  all.ticketsJson, all.countersJson)
                  .value_or(-1),
              all.lastSeq)
        << error.toStdString();
    const QDate day(2026, 12, 10);
    const std::optional<double> before = report(QStringLiteral("counter"), day, day).total.levels.busyPct;
    ASSERT_TRUE(before);
    EXPECT_NEAR(*before, *branchLevels(j.path(), QStringLiteral("counter"), day, day).total.busyPct, 1e-9);
    ASSERT_TRUE(CentralIngest::send(branch, QStringLiteral("B"), QStringLiteral("B"), now, "[]", &error, "[]",
                                    QJsonDocument(stale).toJson(QJsonDocument::Compact)));
    const CentralLevels after = report(QStringLiteral("counter"), day, day);
    ASSERT_TRUE(after.total.levels.busyPct);
    EXPECT_EQ(*after.total.levels.busyPct, *before);
}

// The head office writes a branch's rows with the branch report's own writers: by counter for one
// branch, its JSON rows and its CSV are the branch's, value for value and byte for byte, busy share and
// service bands included; by branch, the same fields with the branch's id and name in front.
TEST_F(CentralFiguresTest, RowsAreWrittenAsTheBranchWritesThem)
{
    TestJournal j(journalPath(QStringLiteral("j.sqlite")));
    ASSERT_TRUE(j.append(busyHall(branchTime("2026-12-10T09:00:00", 7), 300, 1, 17, 4 * 3600)));
    ship(QStringLiteral("HN-1"), j.path(), 1000);
    const QDate day(2026, 12, 10);

    for (const QString& by : {QStringLiteral("counter"), QStringLiteral("key"), QStringLiteral("hour")}) {
        SCOPED_TRACE(by.toStdString());
        const CentralLevels got = report(by, day, day, QStringLiteral("HN-1"));
        const ServiceLevels want = branchLevels(j.path(), by, day, day);
        const QJsonObject gotJson = centralLevelsToJson(got);
        const QJsonObject wantJson = serviceLevelsToJson(want);
        EXPECT_EQ(gotJson.value(QStringLiteral("rows")), wantJson.value(QStringLiteral("rows")));
        EXPECT_EQ(gotJson.value(QStringLiteral("total")), wantJson.value(QStringLiteral("total")));
        EXPECT_EQ(centralLevelsToCsv(got), serviceLevelsToCsv(want));
    }

    const CentralLevels byBranch = report(QStringLiteral("branch"), day, day);
    const LevelRow own = branchLevels(j.path(), QStringLiteral("key"), day, day).total;
    QJsonObject row = centralLevelsToJson(byBranch).value(QStringLiteral("rows")).toArray().at(0).toObject();
    EXPECT_EQ(row.take(QStringLiteral("branch")).toString(), QStringLiteral("HN-1"));
    EXPECT_EQ(row.take(QStringLiteral("branch_name")).toString(), QStringLiteral("HN-1"));
    EXPECT_EQ(row, levelRowToJson(own));
    const QStringList csv = centralLevelsToCsv(byBranch).split(QLatin1Char('\n'));
    ASSERT_GE(csv.size(), 2);
    EXPECT_EQ(csv[0], QStringLiteral("branch,branch_name,") + levelRowCsvHeader());
    EXPECT_EQ(csv[1], QStringLiteral("HN-1,HN-1,") + levelRowToCsv(own));
}

} // namespace
