// The dashboard's head-office page's answer, from a real central database: each branch's share within
// target as its own journal has it, the worst hours across branches, and the branch that stopped
// shipping.
#include "CentralFixture.h"

#include "central/CentralDelivery.h"
#include "central/HeadOfficeAnswer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

namespace {

using HeadOfficeAnswerTest = CentralFixture;

TEST_F(HeadOfficeAnswerTest, BranchesWorstHoursAndTheBranchNotShipping)
{
    const QDate day(2026, 12, 10);
    struct Branch
    {
        QString id;
        quint32 seed;
        int tickets;
    };
    const Branch branches[] = {{QStringLiteral("HN-1"), 5, 300}, {QStringLiteral("SG-2"), 6, 200}};
    std::map<QString, QString> journals;
    QString error;
    // The branch role's conninfo as CentralConnection normalises it. If that fails, value_or
    // leaves an empty string and the drain below fails with its error printed.
    const QString branchConn =
        CentralConnection::conninfo(conninfo(QStringLiteral("branch")), &error).value_or(QString());
    for (const Branch& b : branches) {
        TestJournal j(journalPath(b.id + QStringLiteral(".sqlite")));
        // The hall opens at 08:00 at a fixed UTC+7 offset, on the day the query asks for below.
        // The ticket count and seed come from the branch table.
        QDateTime open(day, QTime(8, 0), QTimeZone(7 * 3600));
        ASSERT_TRUE(j.append(busyHall(open, b.tickets, 1, b.seed, 6 * 3600)));
        CentralDelivery::Settings s;
        s.conninfo = branchConn;
        s.branchId = b.id;
        s.branchName = QStringLiteral("Branch ") + b.id;
        s.journalPath = j.path();
        CentralDelivery d(s);
        // Each branch's journal is fully drained before the next one. Both rows must exist before
        // the UPDATE below, which only changes an existing row.
        ASSERT_TRUE(d.drain()) << d.error().toStdString();
        journals[b.id] = j.path();
    }
    // SG-2's last batch came an hour ago: it is not shipping.
    m_pg.psql(QStringLiteral("UPDATE central.branches SET last_received_at = now() - interval '1 hour', "
                             "last_sent_at = now() - interval '1 hour' WHERE branch_id = 'SG-2'"),
              QStringLiteral("central"));

    // The answer is read with the reporter role, not the branch role that wrote the rows.
    const QString reader =
        CentralConnection::conninfo(conninfo(QStringLiteral("reporter")), &error).value_or(QString());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("from"), day.toString(Qt::ISODate));
    query.addQueryItem(QStringLiteral("to"), day.toString(Qt::ISODate));
    int status = 0;
    // answer returns the JSON body and sets the HTTP-style status through the pointer. On failure
    // the object's error field is printed by the assertion.
    const QJsonObject o = QJsonDocument::fromJson(HeadOfficeAnswer::answer(reader, query, &status)).object();
    ASSERT_EQ(status, 200) << o.value(QStringLiteral("error")).toString().toStdString();
    const QJsonArray list = o.value(QStringLiteral("branches")).toArray();
    ASSERT_EQ(list.size(), 2);
    for (const QJsonValue& v : list) {
        const QJsonObject b = v.toObject();
        const QString id = b.value(QStringLiteral("branch")).toString();
        SCOPED_TRACE(id.toStdString());
        // Each branch's central row is checked against that branch's own journal, grouped by key
        // over the same single day.
        const LevelRow own = branchLevels(journals[id], QStringLiteral("key"), day, day).total;
        EXPECT_EQ(b.value(QStringLiteral("tickets")).toInteger(), own.tickets);
        ASSERT_TRUE(own.withinTargetPct);
        // Compared within 0.005, not exactly.
        EXPECT_NEAR(b.value(QStringLiteral("within_target_pct")).toDouble(), *own.withinTargetPct, 0.005);
        // Only HN-1 counts as shipping, because SG-2's last_received_at and last_sent_at were set
        // an hour back.
        EXPECT_EQ(b.value(QStringLiteral("shipping")).toBool(), id == QLatin1String("HN-1"));
        EXPECT_FALSE(b.value(QStringLiteral("last_event")).toString().isEmpty());
    }

    // The worst hours: the hours of all branches with the lowest share within target, lowest first, as
    // the report by hour has them.
    const CentralLevels byHour = report(QStringLiteral("hour"), day, day);
    // Collects the share of every hour in the hourly report across both branches, skipping hours
    // with no share, then sorts them ascending, so shares[i] is the i-th worst.
    std::vector<double> shares;
    for (const CentralLevelRow& r : byHour.rows)
        if (r.levels.withinTargetPct)
            shares.push_back(*r.levels.withinTargetPct);
    std::sort(shares.begin(), shares.end());
    const QJsonArray worst = o.value(QStringLiteral("worst_hours")).toArray();
    // The list is capped at kWorstHours. With fewer scored hours, e.g. 4 against a larger cap, all
    // 4 are listed.
    ASSERT_EQ(worst.size(), std::min<qsizetype>(HeadOfficeAnswer::kWorstHours, qsizetype(shares.size())));
    for (qsizetype i = 0; i < worst.size(); ++i)
        EXPECT_NEAR(worst[i].toObject().value(QStringLiteral("within_target_pct")).toDouble(),
                    shares[size_t(i)], 0.005);

    // Questions that do not read, and a database that cannot be reached.
    const std::vector<std::pair<QString, QString>> wrong{
        {QStringLiteral("from"), QStringLiteral("yesterday")},
        {QStringLiteral("to"), QStringLiteral("2026-12-01")},
        {QStringLiteral("from"), QStringLiteral("2025-01-01")}};
    // Each case replaces one bound of the valid query: a from that is not a date, a to before the
    // from day, and a from far before to.
    for (const auto& [name, value] : wrong) {
        // A copy, so the valid query stays intact for the unreachable-database case.
        QUrlQuery q = query;
        q.removeQueryItem(name);
        q.addQueryItem(name, value);
        HeadOfficeAnswer::answer(reader, q, &status);
        EXPECT_EQ(status, 400) << name.toStdString() << "=" << value.toStdString();
    }
    // The server is stopped last because every earlier step needs it. The same valid query must
    // then give 503 and a readable message.
    m_pg.stop();
    const QByteArray down = HeadOfficeAnswer::answer(reader, query, &status);
    EXPECT_EQ(status, 503);
    EXPECT_TRUE(down.contains("cannot be reached")) << down.toStdString();
}

} // namespace
