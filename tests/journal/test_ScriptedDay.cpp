// A day with known waits through the journal: the figures of the service levels, exactly, through the
// reader and through quvelcall-report's JSON. Numbers repeat between keys and after midnight, a ticket
// is transferred, one is never called, a number nobody took is called, and the journal is restarted in
// the middle of the day.
#include "JournalFixture.h"

#include "journal/ServiceLevels.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

class ScriptedDay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QLatin1String(JournalFile::kFileName));
        ScriptedHall h(path);
        auto raise = [&](const HallEvent& e) { h.events.raise(e); };
        h.at(13, 8, 59, 0);
        raise(HallEvent::ticketIssued(170, 2, "0001", 1));
        raise(HallEvent::ticketPrinted(253, "0001", false));
        h.at(13, 9, 0, 0);
        raise(HallEvent::ticketIssued(255, 1, "0001", 1));
        raise(HallEvent::ticketPrinted(254, "0001", true));
        h.at(13, 9, 1, 0);
        raise(HallEvent::ticketIssued(255, 1, "0002", 2));
        h.at(13, 9, 3, 0);
        raise(HallEvent::ticketIssued(170, 2, "0002", 2));
        // The program restarts: the waiting tickets are matched from the file.
        ASSERT_TRUE(h.journal->flush());
        h.open();
        h.at(13, 9, 5, 0);
        raise(HallEvent::counterAsked(1));
        h.at(13, 9, 7, 30);
        raise(HallEvent::numberCalled(1, "0001", 1, 1)); // key 1's 0001, not key 2's older one
        h.at(13, 9, 10, 0);
        raise(HallEvent::numberCalled(2, "0002", 1, 2));
        h.at(13, 9, 12, 0);
        raise(HallEvent::numberFinished(1, "0001", 270));
        h.at(13, 9, 15, 0);
        raise(HallEvent::numberTransferred(2, 3, "0002"));
        h.at(13, 9, 20, 0);
        raise(HallEvent::numberCalled(3, "0002", 0, 1));
        h.at(13, 9, 25, 0);
        raise(HallEvent::numberFinished(3, "0002", 300));
        h.at(13, 9, 30, 0);
        raise(HallEvent::numberCalled(4, "0002", 2, 2));
        h.at(13, 9, 33, 0);
        raise(HallEvent::numberFinished(4, "0002", 180));
        h.at(13, 10, 0, 0);
        raise(HallEvent::numberCalled(2, "0099", 0, 1)); // a test call: nobody took 0099
        h.at(13, 10, 1, 0);
        raise(HallEvent::numberFinished(2, "0099", 60));
        h.at(13, 23, 59, 50);
        raise(HallEvent::ticketIssued(255, 1, "0003", 1));
        h.at(14, 0, 0, 5);
        raise(HallEvent::newDay());
        h.at(14, 9, 0, 0);
        raise(HallEvent::ticketIssued(255, 1, "0001", 1));
        h.at(14, 9, 5, 0);
        raise(HallEvent::numberCalled(1, "0001", 1, 1));
        h.at(14, 9, 6, 0);
        raise(HallEvent::numberFinished(1, "0001", 60));
        ASSERT_TRUE(h.journal->flush());
        EXPECT_TRUE(h.journal->writing());
    }

    ServiceLevels levels(LevelGrouping by, int fromDay = 13, int toDay = 13)
    {
        LevelQuery q;
        q.from = QDate(2026, 12, fromDay);
        q.to = QDate(2026, 12, toDay);
        q.by = by;
        QString error;
        const auto out = ServiceLevelReader(path).compute(q, &error);
        EXPECT_TRUE(out) << error.toStdString();
        return out.value_or(ServiceLevels{});
    }

    QTemporaryDir dir;
    QString path;
};

TEST_F(ScriptedDay, ByKeyExactly)
{
    const ServiceLevels s = levels(LevelGrouping::Key);
    ASSERT_EQ(s.rows.size(), 2u);
    const LevelRow& k1 = s.rows[0];
    EXPECT_EQ(k1.group, "1");
    EXPECT_EQ(k1.tickets, 3);
    EXPECT_EQ(k1.called, 2);
    EXPECT_EQ(k1.finished, 2);
    EXPECT_EQ(k1.neverCalled, 1);
    EXPECT_EQ(k1.waitP50, 450.0);
    EXPECT_EQ(k1.waitP90, 540.0);
    EXPECT_EQ(k1.waitMax, 540.0);
    // 0003 waited 15 s when the day ended: not yet against the target.
    EXPECT_EQ(k1.withinTargetPct, 100.0);
    EXPECT_EQ(k1.serviceP50, 270.0);
    EXPECT_EQ(k1.serviceP90, 900.0); // the first call to the finish, across the transfer
    const LevelRow& k2 = s.rows[1];
    EXPECT_EQ(k2.group, "2");
    EXPECT_EQ(k2.tickets, 2);
    EXPECT_EQ(k2.called, 1);
    EXPECT_EQ(k2.neverCalled, 1);
    EXPECT_EQ(k2.waitP50, 1620.0);
    // Called late, and the one never called counts against the target.
    EXPECT_EQ(k2.withinTargetPct, 0.0);
    const LevelRow& t = s.total;
    EXPECT_EQ(t.tickets, 5);
    EXPECT_EQ(t.called, 3);
    EXPECT_EQ(t.finished, 3);
    EXPECT_EQ(t.neverCalled, 2);
    EXPECT_EQ(t.waitP50, 540.0); // nearest rank of 450, 540, 1620
    EXPECT_EQ(t.waitP90, 1620.0);
    EXPECT_EQ(t.waitP95, 1620.0);
    EXPECT_EQ(t.waitMax, 1620.0);
    EXPECT_EQ(t.withinTargetPct, 50.0);
    EXPECT_EQ(t.serviceP50, 270.0);
    EXPECT_EQ(t.serviceP90, 900.0);
    EXPECT_EQ(t.serviceBands, (std::array<qint64, kServiceBands>{0, 2, 0, 0, 0, 1}));

    EXPECT_EQ(s.perHour[8].arrivals, 1);
    EXPECT_EQ(s.perHour[9].arrivals, 3);
    EXPECT_EQ(s.perHour[23].arrivals, 1);
    EXPECT_EQ(s.perHour[9].calls, 4);
    EXPECT_EQ(s.perHour[10].calls, 1); // the test call is a call, though of no ticket
    ASSERT_EQ(s.perDay.size(), 1u);
    EXPECT_EQ(s.perDay[0].withinTargetPct, 50.0);
    EXPECT_EQ(s.waitMinutes[7], 1);
    EXPECT_EQ(s.waitMinutes[9], 1);
    EXPECT_EQ(s.waitMinutes[27], 1);

    // The ticket's own facts.
    EXPECT_EQ(sqlValue(path, "SELECT transfers || '/' || finish_counter FROM tickets WHERE day = '2026-12-13'"
                             " AND key = 1 AND number = '0002'")
                  .toString(),
              "1/3");
    EXPECT_EQ(sqlValue(path, "SELECT printed FROM tickets WHERE key = 2 AND number = '0001'").toInt(), 0);
}

TEST_F(ScriptedDay, ByCounterWithBusyShare)
{
    const ServiceLevels s = levels(LevelGrouping::Counter);
    ASSERT_EQ(s.rows.size(), 4u);
    EXPECT_EQ(s.rows[0].group, "1");
    EXPECT_EQ(s.rows[0].tickets, 1);
    EXPECT_EQ(s.rows[0].waitP50, 450.0);
    // Open from its ask at 09:05 to its finish at 09:12, serving 270 s of it.
    ASSERT_TRUE(s.rows[0].busyPct);
    EXPECT_NEAR(*s.rows[0].busyPct, 100.0 * 270 / 420, 1e-9);
    // Counter 2: the transferred visit and the test call, open from its first call to its last finish.
    ASSERT_TRUE(s.rows[1].busyPct);
    EXPECT_NEAR(*s.rows[1].busyPct, 100.0 * 360 / 3060, 1e-9);
    EXPECT_EQ(s.rows[2].group, "3");
    EXPECT_EQ(s.rows[2].tickets, 0); // it only served a transferred ticket
    EXPECT_EQ(s.rows[2].busyPct, 100.0);
    EXPECT_EQ(s.rows[3].waitP50, 1620.0);
    EXPECT_EQ(s.total.tickets, 5);
}

TEST_F(ScriptedDay, NumbersStartAgainAfterMidnight)
{
    const ServiceLevels s = levels(LevelGrouping::Day, 13, 14);
    ASSERT_EQ(s.rows.size(), 2u);
    EXPECT_EQ(s.rows[1].group, "2026-12-14");
    EXPECT_EQ(s.rows[1].tickets, 1);
    // The new day's 0001, not the day before's.
    EXPECT_EQ(s.rows[1].waitP50, 300.0);
    EXPECT_EQ(s.rows[1].serviceP50, 60.0);
    EXPECT_EQ(s.rows[0].tickets, 5);
    ASSERT_EQ(s.perDay.size(), 2u);
    EXPECT_EQ(s.perDay[1].withinTargetPct, 100.0);
    // Every event once, in order.
    EXPECT_EQ(sqlValue(path, "SELECT count(*) FROM events").toInt(), 22);
}

TEST_F(ScriptedDay, ReportJsonGivesTheSameFigures)
{
    const ReportRun r = runReport(
        {"--data-dir", dir.path(), "--from", "2026-12-13", "--to", "2026-12-13", "--format", "json"});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(o["from"].toString(), "2026-12-13");
    EXPECT_EQ(o["by"].toString(), "key");
    const QJsonArray rows = o["rows"].toArray();
    ASSERT_EQ(rows.size(), 2);
    const QJsonObject k1 = rows[0].toObject();
    EXPECT_EQ(k1["key"].toInt(), 1);
    EXPECT_EQ(k1["tickets"].toInt(), 3);
    EXPECT_EQ(k1["never_called"].toInt(), 1);
    EXPECT_EQ(k1["wait_p50_s"].toDouble(), 450.0);
    EXPECT_EQ(k1["wait_max_s"].toDouble(), 540.0);
    EXPECT_EQ(k1["service_p90_s"].toDouble(), 900.0);
    EXPECT_EQ(k1["within_target_pct"].toDouble(), 100.0);
    const QJsonObject total = o["total"].toObject();
    EXPECT_EQ(total["tickets"].toInt(), 5);
    EXPECT_EQ(total["wait_p50_s"].toDouble(), 540.0);
    EXPECT_EQ(total["wait_p95_s"].toDouble(), 1620.0);
    EXPECT_EQ(total["within_target_pct"].toDouble(), 50.0);
    EXPECT_EQ(total["service_p50_s"].toDouble(), 270.0);
    EXPECT_TRUE(rows[1].toObject()["service_p50_s"].isDouble());

    // A tighter target: 540 s is past 8 minutes.
    const ReportRun tight = runReport({"--data-dir", dir.path(), "--from", "2026-12-13", "--to", "2026-12-13",
                                       "--format", "json", "--target-wait", "8", "--by", "hour"});
    ASSERT_EQ(tight.exitCode, 0) << tight.err.constData();
    const QJsonObject h = QJsonDocument::fromJson(tight.out).object();
    EXPECT_EQ(h["total"].toObject()["within_target_pct"].toDouble(), 25.0);
    EXPECT_EQ(h["rows"].toArray()[0].toObject()["hour"].toString(), "08");
}

// A journal written before the per-hour counts existed: read as it is, and upgraded in place by the next
// start of the program, with the same figures throughout.
TEST_F(ScriptedDay, AnOlderJournalGivesTheSameFiguresReadAsItIsAndUpgraded)
{
    const auto figures = [&] {
        QJsonArray all;
        for (auto by : {LevelGrouping::Key, LevelGrouping::Counter, LevelGrouping::Hour, LevelGrouping::Day})
            all.append(serviceLevelsToJson(levels(by, 13, 14)));
        return all;
    };
    const QJsonArray current = figures();
    const QString version = QStringLiteral("SELECT value FROM meta WHERE name = 'schema_version'");
    const QString created = QStringLiteral("SELECT value FROM meta WHERE name = 'created'");
    const QVariant createdAt = sqlValue(path, created);
    ASSERT_TRUE(createdAt.isValid());
    // The first version is this one without the hours table.
    sqlValue(path, QStringLiteral("DROP TABLE hours"));
    sqlValue(path, QStringLiteral("UPDATE meta SET value = '1' WHERE name = 'schema_version'"));
    ASSERT_EQ(sqlValue(path, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'hours'")), 0);
    EXPECT_EQ(figures(), current);
    EXPECT_EQ(sqlValue(path, version), "1"); // a reader changes nothing

    {
        ScriptedHall h(path);
        ASSERT_TRUE(h.journal->flush());
        EXPECT_TRUE(h.journal->writing());
    }
    EXPECT_EQ(sqlValue(path, version), QString::number(JournalFile::kSchemaVersion));
    EXPECT_EQ(sqlValue(path, created), createdAt);
    EXPECT_EQ(sqlValue(path, QStringLiteral("SELECT sum(arrivals) FROM hours")),
              sqlValue(path, QStringLiteral("SELECT count(*) FROM tickets")));
    EXPECT_EQ(sqlValue(path, QStringLiteral("SELECT sum(calls) FROM hours")),
              sqlValue(path, QStringLiteral("SELECT count(*) FROM visits")));
    EXPECT_EQ(figures(), current);
    EXPECT_EQ(serviceLevelsToJson(levels(LevelGrouping::Hour))["per_hour"].toArray()[9].toObject()["calls"],
              4);
}

TEST(Report, ExitStatusAndForms)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    const QString range[] = {"--from", "2026-12-13", "--to", "2026-12-13"};
    const QStringList base = QStringList{"--data-dir", d} + QStringList(std::begin(range), std::end(range));
    const struct
    {
        QStringList args;
        int status;
    } cases[] = {
        {{}, 2},
        {{"--from", "2026-12-13", "--to", "2026-12-13"}, 2},
        {base + QStringList{"--by", "week"}, 2},
        {base + QStringList{"--format", "xml"}, 2},
        {base + QStringList{"--target-wait", "soon"}, 2},
        {base + QStringList{"--target-wait", "-1"}, 2},
        {base + QStringList{"--colour"}, 2},
        {{"--data-dir", d, "--from", "2026-12-14", "--to", "2026-12-13"}, 2},
        {{"--data-dir", d, "--from", "2026-02-30", "--to", "2026-12-13"}, 2},
        {base, 1}, // no journal
    };
    for (const auto& c : cases) {
        const ReportRun r = runReport(c.args);
        EXPECT_EQ(r.exitCode, c.status) << c.args.join(' ').toStdString() << "\n" << r.err.constData();
        EXPECT_FALSE(r.err.isEmpty());
    }
    QFile junk(dir.filePath(QLatin1String(JournalFile::kFileName)));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(8192, 'x'));
    junk.close();
    EXPECT_EQ(runReport(base).exitCode, 1) << "a damaged journal";

    // A journal with nothing in the range: every form still prints, empty figures as empty.
    QFile::remove(junk.fileName());
    {
        ScriptedHall h(junk.fileName());
        h.events.raise(HallEvent::counterAsked(1));
        ASSERT_TRUE(h.journal->flush());
    }
    for (const char* format : {"table", "csv", "json"}) {
        const ReportRun r = runReport(base + QStringList{"--format", format});
        EXPECT_EQ(r.exitCode, 0) << format << r.err.constData();
        EXPECT_TRUE(r.out.contains("total")) << format;
    }
    const QJsonObject o =
        QJsonDocument::fromJson(runReport(base + QStringList{"--format", "json"}).out).object();
    EXPECT_TRUE(o["total"].toObject()["wait_p50_s"].isNull());
    EXPECT_EQ(o["rows"].toArray().size(), 0);
}

// A first try names no days: the report is of today. A day given alone runs to today, or is the one day
// when it lies beyond today.
TEST(Report, DaysNotGivenAreToday)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(JournalFile::kFileName));
    const QDate today = QDate::currentDate();
    const QDate yesterday = today.addDays(-1);
    {
        ScriptedHall h(path);
        h.clock.setNow(QDateTime(yesterday, QTime(9, 0)));
        h.events.raise(HallEvent::ticketIssued(255, 1, "0001", 1));
        h.clock.setNow(QDateTime(today, QTime(0, 0, 1)));
        h.events.raise(HallEvent::ticketIssued(255, 1, "0001", 1));
        h.events.raise(HallEvent::ticketIssued(255, 1, "0002", 2));
        ASSERT_TRUE(h.journal->flush());
    }
    const auto day = [](const QDate& d) { return d.toString(Qt::ISODate); };
    const struct
    {
        QStringList args;
        QDate from, to;
        int tickets;
    } cases[] = {
        {{}, today, today, 2},
        {{"--from", day(yesterday)}, yesterday, today, 3},
        {{"--to", day(yesterday)}, yesterday, yesterday, 1},
        {{"--from", day(today.addDays(1))}, today.addDays(1), today.addDays(1), 0},
        {{"--to", day(today.addDays(1))}, today, today.addDays(1), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ReportRun r = runReport(QStringList{"--data-dir", dir.path(), "--format", "json"} + c.args);
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        const QJsonObject o = QJsonDocument::fromJson(r.out).object();
        EXPECT_EQ(o["from"].toString(), day(c.from));
        EXPECT_EQ(o["to"].toString(), day(c.to));
        EXPECT_EQ(o["total"].toObject()["tickets"].toInt(), c.tickets);
    }
}

} // namespace
