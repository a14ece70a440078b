/*
 * Tests how chooseCentral builds shipping settings from a settings store (group Central:
 * Connection, BranchId, BranchName) and from command-line values, which win when given. It returns
 * either settings or a problem text. chooseCentralReport picks the head office page's connection.
 * A stored ReportConnection is used first, then the command-line connection, then the stored
 * Connection, and a password is refused at every level.
 */
#include "central/CentralSetup.h"
#include "platform/SettingsStore.h"

#include <gtest/gtest.h>

namespace {

// An in-memory store holding the three shipping keys.
MemorySettingsStore stored(const QString& connection, const QString& id, const QString& name)
{
    MemorySettingsStore s;
    s.setValue(QStringLiteral("Central"), QStringLiteral("Connection"), connection);
    s.setValue(QStringLiteral("Central"), QStringLiteral("BranchId"), id);
    s.setValue(QStringLiteral("Central"), QStringLiteral("BranchName"), name);
    return s;
}

TEST(CentralSetup, CommandLineWinsOverTheSettings)
{
    const MemorySettingsStore s =
        stored(QStringLiteral("service=ho"), QStringLiteral("S1"), QStringLiteral("Stored"));
    // With no command-line values, the stored ones are used and the journal path is the data
    // directory plus journal.sqlite.
    CentralChoice c = chooseCentral(s, {}, QStringLiteral("/data"));
    ASSERT_TRUE(c.settings) << c.problem.toStdString();
    EXPECT_EQ(c.settings->branchId, QStringLiteral("S1"));
    EXPECT_EQ(c.settings->branchName, QStringLiteral("Stored"));
    EXPECT_EQ(c.settings->journalPath, QStringLiteral("/data/journal.sqlite"));
    // The connection comes back in its quoted conninfo form.
    EXPECT_TRUE(c.settings->conninfo.startsWith(QStringLiteral("service='ho'")));

    // The braces give connection, id and name, in that order; each replaces the stored value.
    c = chooseCentral(s, {QStringLiteral("host=h dbname=c"), QStringLiteral("C2"), QStringLiteral("Given")},
                      QStringLiteral("/data"));
    ASSERT_TRUE(c.settings);
    EXPECT_EQ(c.settings->branchId, QStringLiteral("C2"));
    EXPECT_EQ(c.settings->branchName, QStringLiteral("Given"));
    EXPECT_TRUE(c.settings->conninfo.startsWith(QStringLiteral("host='h' dbname='c'")));
}

// Not configured: nothing to say. Configured wrongly: nothing shipped, and why (never the password).
TEST(CentralSetup, SaysWhyAConfiguredShippingDoesNotRun)
{
    // An empty store with no command line gives no settings and an empty problem: unconfigured is
    // not an error.
    EXPECT_FALSE(chooseCentral(MemorySettingsStore{}, {}, QStringLiteral("/d")).settings);
    EXPECT_TRUE(chooseCentral(MemorySettingsStore{}, {}, QStringLiteral("/d")).problem.isEmpty());

    struct Case
    {
        const char* connection;
        const char* id;
        const char* says;
    };
    // Each case gives the connection, the branch id and a phrase the problem must contain. An
    // empty id gives "no id"; an id with a space or a non-ASCII letter gives "not 1 to 64".
    const Case cases[] = {
        {"host=h password=topsecret", "B1", ".pgpass"},
        {"host=h", "", "no id"},
        {"host=h", "B 1", "not 1 to 64"},
        {"host=h", "ünicode", "not 1 to 64"},
    };
    for (const Case& k : cases) {
        const CentralChoice c =
            chooseCentral(stored(QString::fromUtf8(k.connection), QString::fromUtf8(k.id), QString()), {},
                          QStringLiteral("/d"));
        EXPECT_FALSE(c.settings) << k.connection << " " << k.id;
        EXPECT_TRUE(c.problem.contains(QString::fromUtf8(k.says))) << c.problem.toStdString();
        // The password of the first case never appears in any problem text.
        EXPECT_FALSE(c.problem.contains(QStringLiteral("topsecret")));
    }
}

// The head office's page reads with its own connection when one is set, else with the shipping one; a
// password in either is refused there too.
TEST(CentralSetup, TheHeadOfficePageReadsWithTheReportConnection)
{
    QString problem;
    // Nothing configured: no connection and no problem.
    EXPECT_FALSE(chooseCentralReport(MemorySettingsStore{}, {}, &problem));
    EXPECT_TRUE(problem.isEmpty());

    MemorySettingsStore s = stored(QStringLiteral("service=ship"), QStringLiteral("B1"), QString());
    EXPECT_TRUE(chooseCentralReport(s, {}, &problem)
                    .value_or(QString())
                    .startsWith(QStringLiteral("service='ship'")));
    // No ReportConnection is stored, so the command-line connection wins over the stored shipping
    // one.
    EXPECT_TRUE(chooseCentralReport(s, {QStringLiteral("service=given"), {}, {}}, &problem)
                    .value_or(QString())
                    .startsWith(QStringLiteral("service='given'")));
    s.setValue(QStringLiteral("Central"), QStringLiteral("ReportConnection"), QStringLiteral("service=read"));
    // A stored ReportConnection wins even over the command-line connection.
    EXPECT_TRUE(chooseCentralReport(s, {QStringLiteral("service=given"), {}, {}}, &problem)
                    .value_or(QString())
                    .startsWith(QStringLiteral("service='read'")));

    // The password sits only in ReportConnection, and it is still refused.
    s.setValue(QStringLiteral("Central"), QStringLiteral("ReportConnection"),
               QStringLiteral("service=read password=topsecret"));
    EXPECT_FALSE(chooseCentralReport(s, {}, &problem));
    EXPECT_TRUE(problem.contains(QStringLiteral(".pgpass"))) << problem.toStdString();
    EXPECT_FALSE(problem.contains(QStringLiteral("topsecret")));
}

} // namespace
