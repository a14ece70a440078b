/*
 * Checks that DemoData::prepare writes settings files the program's own readers parse as the demo
 * needs, that a later prepare leaves files already present alone, and that defaultDir picks a
 * writable place.
 */
#include "branch/DemoData.h"
#include "core/AtomicFile.h"
#include "groups/GroupConfig.h"
#include "printing/TitleSettings.h"
#include "schedule/WorkingHours.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The demo's settings read back through the program's own readers: the routing and the hours it
// promises, and the operator's later changes survive the next start.
TEST(DemoData, SettingsReadBackAndAreKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    // A fresh directory gets three files and no error.
    EXPECT_EQ(DemoData::prepare(dir.path(), &error).size(), 3);
    EXPECT_TRUE(error.isEmpty());

    QByteArray bytes;
    ASSERT_TRUE(AtomicFile::read(dir.filePath(QStringLiteral("groups.txt")), &bytes));
    const GroupConfig groups = GroupConfig::fromBytes(bytes);
    for (int table = 1; table <= 4; ++table) {
        // Tables 1 and 2 route to list 0, tables 3 and 4 to list 1.
        EXPECT_EQ(TableLists::holds(groups.cboTables[0], table), table <= 2) << table;
        EXPECT_EQ(TableLists::holds(groups.cboTables[1], table), table >= 3) << table;
    }

    ASSERT_TRUE(AtomicFile::read(dir.filePath(QStringLiteral("time.tmr")), &bytes));
    const TimeSchedule hours = TimeSchedule::fromBytes(bytes);
    // Midnight, noon and the last second of the day all count as working time, so the demo runs at
    // any hour.
    for (const QTime t : {QTime(0, 0), QTime(0, 1), QTime(12, 0), QTime(23, 59, 59)})
        EXPECT_TRUE(WorkingHours::IsWorkingTime(hours, QDateTime(QDate(2026, 12, 12), t)))
            << t.toString().toStdString();

    ASSERT_TRUE(AtomicFile::read(dir.filePath(QStringLiteral("title.txt")), &bytes));
    const TitleSettings title = TitleSettings::fromBytes(bytes);
    for (const QByteArray& line : title.txtTitle)
        EXPECT_FALSE(line.trimmed().isEmpty());
    EXPECT_EQ(title.chkLPT, 0) << "the demo has no parallel-port printer";

    ASSERT_TRUE(AtomicFile::write(dir.filePath(QStringLiteral("title.txt")), "\"mine\"\r\n"));
    // Once the files exist, prepare writes nothing and the operator's edited title survives byte
    // for byte.
    EXPECT_TRUE(DemoData::prepare(dir.path()).isEmpty());
    ASSERT_TRUE(AtomicFile::read(dir.filePath(QStringLiteral("title.txt")), &bytes));
    EXPECT_EQ(bytes, QByteArray("\"mine\"\r\n"));
}

TEST(DemoData, DefaultDirectoryIsWritable)
{
    QTemporaryDir dir;
    EXPECT_EQ(DemoData::defaultDir(dir.path()), QDir(dir.path()).filePath(QStringLiteral("demo-data")));
    // A directory under /proc cannot be written, so defaultDir must choose another base that still
    // ends in demo-data.
    const QString elsewhere = DemoData::defaultDir(QStringLiteral("/proc"));
    EXPECT_FALSE(elsewhere.startsWith(QStringLiteral("/proc")));
    EXPECT_TRUE(elsewhere.endsWith(QStringLiteral("demo-data")));
}
