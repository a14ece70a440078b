#pragma once

#include "JournalFile.h"
#include "PgServer.h"

#include "central/CentralConnection.h"
#include "central/CentralSchema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariant>

#include <gtest/gtest.h>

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

    PgServer m_pg;
    QTemporaryDir m_files;
    QSqlDatabase m_owner;
    QStringList m_connections;
};
