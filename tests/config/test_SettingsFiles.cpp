// The settings files byte for byte: golden files read and written back unchanged, and what a model
// writes after the operator's edits.
#include "Golden.h"
#include "config/Configuration.h"
#include "core/FloorSettings.h"
#include "groups/GroupConfig.h"
#include "platform/Clock.h"
#include "printing/TitleSettings.h"
#include "schedule/WorkingHours.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray golden(const char* name)
{
    return goldenFile("config", name);
}

QByteArray replaced(QByteArray bytes, const QByteArray& from, const QByteArray& to)
{
    EXPECT_TRUE(bytes.contains(from)) << from.constData();
    return bytes.replace(from, to);
}

QByteArray emptyListLines(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b += "-1\r\n\"\"\r\n";
    return b;
}
} // namespace

TEST(GroupsFile, GoldenFileLoadsAndSavesBackByteForByte)
{
    const QByteArray bytes = golden("groups.txt");
    const GroupConfig g = GroupConfig::fromBytes(bytes);
    // The file begins: 1, "0105", -1, "" (key 1 served by tables 1 and 5, key 2 by none).
    EXPECT_TRUE(bytes.startsWith("1\r\n\"0105\"\r\n-1\r\n\"\"\r\n"));
    EXPECT_EQ(g.cboTables[0], (TableList{"01", "05"}));
    EXPECT_TRUE(g.cboTables[1].isEmpty());
    EXPECT_EQ(g.cboTables[2], (TableList{"05", "12", "23"}));
    EXPECT_EQ(g.cboDirect[0], (TableList{"03", "04"}));
    EXPECT_EQ(g.cboDR[2], (TableList{"02", "03"}));
    EXPECT_EQ(g.txtNumInDirect[0], "1");
    EXPECT_EQ(g.txtNumInDirect[6], "10");
    EXPECT_EQ(g.txtTable[0], "3");
    EXPECT_EQ(g.txtKeyMap[0], "2");
    EXPECT_EQ(g.chkDirect, 1);
    EXPECT_EQ(g.chkSort, 0);
    EXPECT_FALSE(g.optLenNum[0]);
    EXPECT_TRUE(g.optLenNum[1]);
    EXPECT_EQ(g.toBytes(), bytes);
}

TEST(GroupsFile, ItemsAreWrittenAsTwoCharactersAndReadBackSo)
{
    GroupConfig g;
    g.cboTables[0] = {"5", "12", "123"};
    const QByteArray bytes = g.toBytes();
    EXPECT_TRUE(bytes.startsWith("2\r\n\"051223\"\r\n-1\r\n\"\"\r\n"));
    EXPECT_EQ(bytes.count("\r\n"), 87);
    EXPECT_EQ(GroupConfig::fromBytes(bytes).cboTables[0], (TableList{"05", "12", "23"}));
}

TEST(GroupsFile, DefaultsAndTail)
{
    const GroupConfig g = GroupConfig::fromBytes({});
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(g.txtNumInDirect[i], "10");
        EXPECT_TRUE(g.txtTable[i].isEmpty());
        EXPECT_TRUE(g.txtKeyMap[i].isEmpty());
    }
    EXPECT_EQ(g.chkDirect, 0);
    EXPECT_FALSE(g.optLenNum[0] || g.optLenNum[1]);
    QByteArray expected = emptyListLines(31);
    for (int i = 0; i < 7; ++i)
        expected += "\"10\"\r\n";
    for (int i = 0; i < 14; ++i)
        expected += "\"\"\r\n";
    expected += "\"0\"\r\n\"0\"\r\n\"False\"\r\n\"False\"\r\n";
    EXPECT_EQ(g.toBytes(), expected);
}

TEST(GroupsFile, DamagedLinesAreSkippedAndLoadingGoesOn)
{
    // Bare values instead of quoted ones, a count that is no number, a count far larger than its items,
    // a check state out of range and a Boolean that is no Boolean.
    QByteArray bytes = "x\r\n0105\r\n2000000000\r\n\"07\"\r\n";
    bytes += emptyListLines(28);
    bytes += "0\r\n\"\"\r\n"; // a count of one over an empty text: no item
    for (int i = 0; i < 7; ++i)
        bytes += "4\r\n";
    for (int i = 0; i < 14; ++i)
        bytes += "\"\"\r\n";
    bytes += "7\r\n1\r\nmaybe\r\n#TRUE#\r\n";
    const GroupConfig g = GroupConfig::fromBytes(bytes);
    EXPECT_TRUE(g.cboTables[0].isEmpty());
    EXPECT_EQ(g.cboTables[1], (TableList{"07"}));
    EXPECT_TRUE(g.cboDR[3].isEmpty());
    EXPECT_EQ(g.txtNumInDirect[3], "4");
    EXPECT_EQ(g.chkDirect, 0);
    EXPECT_EQ(g.chkSort, 1);
    EXPECT_FALSE(g.optLenNum[0]);
    EXPECT_TRUE(g.optLenNum[1]);
}

TEST(SecondaryFile, FortyLinesLikeTheHeadOfGroups)
{
    SecondaryGroups s;
    EXPECT_EQ(s.toBytes(), emptyListLines(20));
    s.cboTables[0] = {"1", "5"};
    s.cboTables[19] = {"123"};
    const QByteArray bytes = s.toBytes();
    EXPECT_EQ(bytes.count("\r\n"), 40);
    EXPECT_TRUE(bytes.startsWith("1\r\n\"0105\"\r\n"));
    EXPECT_TRUE(bytes.endsWith("0\r\n\"23\"\r\n"));
    EXPECT_EQ(SecondaryGroups::fromBytes(bytes).cboTables[19], (TableList{"23"}));
    // The secondary file has the form of the first 40 lines of groups.txt.
    const QByteArray groups = golden("groups.txt");
    const SecondaryGroups head = SecondaryGroups::fromBytes(groups);
    EXPECT_EQ(head.toBytes(), groups.left(head.toBytes().size()));
}

TEST(StairFile, GoldenFileAndPadding)
{
    const QByteArray bytes = golden("stair.txt");
    ASSERT_EQ(bytes.size(), 88 + 4);
    const FloorSettings f = FloorSettings::fromBytes(bytes);
    EXPECT_EQ(f.txtStair[1], " 1");
    EXPECT_EQ(f.txtStair[3], "12");
    EXPECT_EQ(f.txtStair[44], " 9"); // a hidden counter's floor survives
    EXPECT_EQ(f.toBytes(), bytes);

    FloorSettings empty;
    EXPECT_EQ(empty.toBytes(), "\"" + QByteArray(88, ' ') + "\"\r\n");
    FloorSettings typed;
    typed.txtStair[1] = "3";
    typed.txtStair[2] = "123";
    const FloorSettings back = FloorSettings::fromBytes(typed.toBytes());
    EXPECT_EQ(back.txtStair[1], " 3");
    EXPECT_EQ(back.txtStair[2], "23");
    // A short or bare line gives what it holds.
    const FloorSettings shortLine = FloorSettings::fromBytes("\" 1 2\"\r\n");
    EXPECT_EQ(shortLine.txtStair[2], " 2");
    EXPECT_TRUE(shortLine.txtStair[3].isEmpty());
}

TEST(TimeFile, GoldenFileWithACommaInAPath)
{
    const QByteArray bytes = golden("time.tmr");
    const TimeSchedule s = TimeSchedule::fromBytes(bytes);
    EXPECT_EQ(s.txtBeginTime[0], "12:00");
    EXPECT_EQ(s.txtEndTime[0], "13:00");
    EXPECT_EQ(s.txtBeginTime[1], "08:00");
    EXPECT_EQ(s.txtBeginTime[2], "17:00");
    EXPECT_EQ(s.sound[0], "/home/bank/sounds/break, lunch.wav");
    EXPECT_EQ(s.sound[2], "/home/bank/open.wav");
    EXPECT_EQ(s.toBytes(), bytes);
    EXPECT_EQ(TimeSchedule().toBytes(), QByteArray("\"\"\r\n").repeated(12));
    // Bare values are taken too.
    EXPECT_EQ(TimeSchedule::fromBytes("08:00\r\n").txtBeginTime[0], "08:00");
}

TEST(TitleFile, GoldenFileWithVietnameseAndAComma)
{
    const QByteArray bytes = golden("title.txt");
    const TitleSettings t = TitleSettings::fromBytes(bytes);
    EXPECT_EQ(t.txtTitle[0], "NG\xC2N HA\xCCNG A, CHI NHA\xCCNH 1");
    EXPECT_TRUE(t.txtTitle[1].isEmpty());
    EXPECT_EQ(t.chkPrint, 0);
    EXPECT_EQ(t.chkLPT, 1);
    EXPECT_EQ(t.toBytes(), bytes);
    TitleSettings none;
    EXPECT_EQ(none.toBytes(), "\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"0\"\r\n\"0\"\r\n");
    // Bare check states and an unreadable one.
    const TitleSettings bare = TitleSettings::fromBytes("a\r\nb\r\nc\r\nd\r\n1\r\nx\r\n");
    EXPECT_EQ(bare.chkPrint, 1);
    EXPECT_EQ(bare.chkLPT, 0);
}

TEST(SettingsFiles, GoldenFilesAndWhatTheModelsWriteHaveNoProblems)
{
    QStringList problems;
    GroupConfig::fromBytes(golden("groups.txt"), &problems);
    FloorSettings::fromBytes(golden("stair.txt"), &problems);
    TimeSchedule::fromBytes(golden("time.tmr"), &problems);
    TitleSettings::fromBytes(golden("title.txt"), &problems);
    SecondaryGroups::fromBytes(SecondaryGroups::fromBytes(golden("groups.txt")).toBytes(), &problems);
    // Working hours written before the sound lines existed.
    TimeSchedule::fromBytes(golden("time.tmr").left(golden("time.tmr").indexOf("\"/")), &problems);
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
}

TEST(SettingsFiles, WhatMakesAFileDamaged)
{
    const QByteArray groups = golden("groups.txt");
    const struct
    {
        const char* name;
        std::function<void(QStringList*)> read;
        const char* expected;
    } cases[] = {
        {"groups: empty", [](QStringList* p) { GroupConfig::fromBytes({}, p); }, "empty"},
        {"groups: a line short",
         [&](QStringList* p) { GroupConfig::fromBytes(groups.left(groups.size() - 8), p); }, "86 lines"},
        {"groups: a count that is no number",
         [&](QStringList* p) { GroupConfig::fromBytes("x" + groups.mid(1), p); }, "line 1"},
        {"groups: more items counted than written",
         [&](QStringList* p) { GroupConfig::fromBytes("5" + groups.mid(1), p); }, "line 2"},
        {"groups: a check state of 7",
         [&](QStringList* p) {
             GroupConfig::fromBytes(
                 replaced(groups, "\"1\"\r\n\"0\"\r\n\"False\"", "\"7\"\r\n\"0\"\r\n\"False\""), p);
         },
         "line 84"},
        {"stair: two lines",
         [](QStringList* p) { FloorSettings::fromBytes(FloorSettings{}.toBytes().repeated(2), p); },
         "2 lines"},
        {"time: a time of 25:99",
         [](QStringList* p) { TimeSchedule::fromBytes(QByteArray("\"25:99\"\r\n").repeated(8), p); },
         "line 1"},
        {"title: a control byte",
         [](QStringList* p) {
             TitleSettings::fromBytes("\"A\x1b@\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"0\"\r\n\"0\"\r\n", p);
         },
         "line 1"},
    };
    for (const auto& c : cases) {
        QStringList problems;
        c.read(&problems);
        ASSERT_FALSE(problems.isEmpty()) << c.name;
        EXPECT_TRUE(problems.join('\n').contains(QLatin1String(c.expected)))
            << c.name << ": " << problems.join('\n').toStdString();
    }
}

TEST(SettingsFiles, AModelUnchangedHereLeavesAChangeMadeOnDiskMeanwhile)
{
    QTemporaryDir dir;
    FakeClock clock;
    Configuration running{DataDir(dir.path()), clock};
    // The running program reads the working hours and writes them (the file was missing).
    running.schedule().txtBeginTime[2] = "17:00";
    ASSERT_TRUE(running.scheduleFile().save());
    // Another program changes them on disk; this one stops with its model as it was.
    Configuration other{DataDir(dir.path()), clock};
    other.schedule().txtBeginTime[2] = "16:00";
    ASSERT_TRUE(other.scheduleFile().save());
    EXPECT_TRUE(running.shutdown());
    EXPECT_TRUE(running.scheduleFile().save());
    EXPECT_EQ(TimeSchedule::fromBytes(readAll(dir.filePath(QStringLiteral("time.tmr")))).txtBeginTime[2],
              "16:00");
    // An edit made here is written, over the other one.
    running.schedule().txtBeginTime[2] = "18:00";
    ASSERT_TRUE(running.scheduleFile().save());
    EXPECT_EQ(TimeSchedule::fromBytes(readAll(dir.filePath(QStringLiteral("time.tmr")))).txtBeginTime[2],
              "18:00");
    // The groups, written at every unload, are not put back either.
    other.groups().cboTables[0] = {"03"};
    ASSERT_TRUE(other.groupsFile().save());
    Configuration again{DataDir(dir.path()), clock};
    EXPECT_EQ(again.groups().cboTables[0], TableList{"03"});
    other.groups().cboTables[0] = {"04"};
    ASSERT_TRUE(other.groupsFile().save());
    ASSERT_TRUE(again.shutdown());
    EXPECT_EQ(GroupConfig::fromBytes(readAll(dir.filePath(QStringLiteral("groups.txt")))).cboTables[0],
              TableList{"04"});
}
