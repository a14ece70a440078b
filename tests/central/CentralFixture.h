#pragma once

#include "JournalFile.h"
#include "PgServer.h"

#include "journal/ServiceLevels.h"

#include "central/CentralConnection.h"
#include "central/CentralReport.h"
#include "central/CentralSchema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariant>

#include <gtest/gtest.h>

#include <map>
#include <optional>

// A fresh PostgreSQL server with the database "central" made by its owner, the schema migrated, and
// two login roles: "branch" (ingest only) and "reporter" (read only).
class CentralFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!PgServer::available())
            GTEST_SKIP() << "no PostgreSQL server programs at " << PgServer::binDir().toStdString()
                         << " (Debian: postgresql)";
        ASSERT_TRUE(m_pg.start()) << m_pg.error().toStdString();
        ASSERT_FALSE(m_pg.psql(QStringLiteral("CREATE ROLE owner LOGIN CREATEROLE")).isNull());
        m_pg.psql(QStringLiteral("CREATE DATABASE central OWNER owner"));
        QSqlDatabase db = open(QStringLiteral("owner"));
        QString error;
        ASSERT_TRUE(CentralSchema::migrate(db, &error)) << error.toStdString();
        m_pg.psql(QStringLiteral("CREATE ROLE branch LOGIN IN ROLE quvelcall_ingest; "
                                 "CREATE ROLE reporter LOGIN IN ROLE quvelcall_report"));
    }

    void TearDown() override
    {
        m_owner.close();
        m_owner = QSqlDatabase();
        for (const QString& name : m_connections) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }

    QString conninfo(const QString& user) const { return m_pg.conninfo(user, QStringLiteral("central")); }

    // A connection on this thread as user, closed at the end of the test.
    QSqlDatabase open(const QString& user)
    {
        const QString name = QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_connections << name;
        QSqlDatabase db;
        QString error;
        EXPECT_TRUE(CentralConnection::open(db, name, conninfo(user), &error)) << error.toStdString();
        return db;
    }

    // One value of a query run as the owner.
    QVariant scalar(const QString& sql)
    {
        if (!m_owner.isOpen())
            m_owner = open(QStringLiteral("owner"));
        QSqlQuery q(m_owner);
        if (!q.exec(sql) || !q.next()) {
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
            return {};
        }
        return q.value(0);
    }

    QString journalPath(const QString& name) const { return m_files.filePath(name); }

    CentralLevels report(const QString& by, const QDate& from, const QDate& to, const QString& branch = {})
    {
        QSqlDatabase db = open(QStringLiteral("reporter"));
        CentralReportOptions o;
        o.from = from;
        o.to = to;
        o.by = by;
        o.branch = branch;
        QString error;
        const std::optional<CentralLevels> levels = queryCentralLevels(db, o, &error);
        EXPECT_TRUE(levels) << error.toStdString();
        return levels.value_or(CentralLevels{});
    }

    // The branch's own figures, as its journal's reader gives them.
    static ServiceLevels branchLevels(const QString& journal, const QString& by, const QDate& from,
                                      const QDate& to)
    {
        LevelQuery q;
        q.from = from;
        q.to = to;
        q.by = groupingFromName(by).value_or(LevelGrouping::Key);
        QString error;
        const std::optional<ServiceLevels> levels = ServiceLevelReader(journal).compute(q, &error);
        EXPECT_TRUE(levels) << error.toStdString();
        return levels.value_or(ServiceLevels{});
    }

    static void expectSameRow(const LevelRow& g, const LevelRow& w)
    {
        EXPECT_EQ(g.tickets, w.tickets);
        EXPECT_EQ(g.called, w.called);
        EXPECT_EQ(g.finished, w.finished);
        EXPECT_EQ(g.neverCalled, w.neverCalled);
        auto same = [](const std::optional<double>& a, const std::optional<double>& b, const char* what) {
            ASSERT_EQ(a.has_value(), b.has_value()) << what;
            if (a) {
                EXPECT_NEAR(*a, *b, 1e-9) << what;
            }
        };
        same(g.waitP50, w.waitP50, "wait p50");
        same(g.waitP90, w.waitP90, "wait p90");
        same(g.waitP95, w.waitP95, "wait p95");
        same(g.waitMax, w.waitMax, "wait max");
        same(g.withinTargetPct, w.withinTargetPct, "within target");
        same(g.serviceP50, w.serviceP50, "service p50");
        same(g.serviceP90, w.serviceP90, "service p90");
    }

    // The head office's figures of one branch, row by row, equal to the branch's own reader's on its
    // journal (the counters the journal knows only from their busy time have no tickets to ship).
    void expectEqualsJournal(const CentralLevels& got, const QString& journal)
    {
        const ServiceLevels want = branchLevels(journal, got.query.by, got.query.from, got.query.to);
        std::map<QString, const LevelRow*> rows;
        for (const CentralLevelRow& r : got.rows)
            rows[r.levels.group] = &r.levels;
        size_t wanted = 0;
        for (const LevelRow& w : want.rows) {
            if (w.tickets == 0)
                continue;
            ++wanted;
            SCOPED_TRACE("by " + got.query.by.toStdString() + " " + w.group.toStdString());
            ASSERT_TRUE(rows.count(w.group));
            expectSameRow(*rows[w.group], w);
        }
        EXPECT_EQ(rows.size(), wanted) << "by " << got.query.by.toStdString();
        SCOPED_TRACE("by " + got.query.by.toStdString() + " total");
        expectSameRow(got.total.levels, want.total);
    }

    PgServer m_pg;
    QTemporaryDir m_files;
    QSqlDatabase m_owner;
    QStringList m_connections;
};
