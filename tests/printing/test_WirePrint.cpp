// The installation's VNI table at start: shipped into a new data directory, fatal when unreadable.
#include "TestBranch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// The branch alone, as far as its VNI table goes: nothing is loaded until loadVniTable.
using Installation = TestBranch;
} // namespace

// Starting from an empty directory, loadVniTable must write the default table bytes into
// VNICode.mdx, succeed, and raise no prompt; entry 65 then reads "A" from the table that was
// loaded.
TEST(WirePrint, NewDataDirectoryGetsTheShippedTable)
{
    QTemporaryDir dir;
    Installation app(dir.path());
    ASSERT_TRUE(app.branch.loadVniTable());
    EXPECT_TRUE(app.prompter.asked.empty());
    QFile file(dir.filePath(QStringLiteral("VNICode.mdx")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), VniTable::defaultFileBytes());
    EXPECT_EQ(app.branch.vni().entry(65), "A");
}

TEST(WirePrint, OwnTableIsKept)
{
    QTemporaryDir dir;
    // A VNICode.mdx already in the directory is used as found and is not overwritten. Its single
    // line "Q" shows up as entry 28, and entry 65, which the default table fills, stays empty.
    QFile own(dir.filePath(QStringLiteral("VNICode.mdx")));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("Q\r\n");
    own.close();
    Installation app(dir.path());
    ASSERT_TRUE(app.branch.loadVniTable());
    EXPECT_EQ(app.branch.vni().entry(28), "Q");
    EXPECT_EQ(app.branch.vni().entry(65), "");
}

TEST(WirePrint, UnreadableTableEndsTheProgramWithTheMessage)
{
    QTemporaryDir dir;
    // This file has 229 CRLF lines. The test checks only that loadVniTable returns false and that
    // exactly one Information prompt is raised, with the title and text below.
    QByteArray tooLong;
    for (int i = 0; i < 229; ++i)
        tooLong += "x\r\n";
    QFile bad(dir.filePath(QStringLiteral("VNICode.mdx")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(tooLong);
    bad.close();
    Installation app(dir.path());
    EXPECT_FALSE(app.branch.loadVniTable());
    ASSERT_EQ(app.prompter.asked.size(), 1u);
    EXPECT_EQ(app.prompter.asked[0].kind, Prompter::Kind::Information);
    EXPECT_EQ(app.prompter.asked[0].title, QStringLiteral("Didi vivi ze"));
    EXPECT_EQ(app.prompter.asked[0].text, QStringLiteral("Can't load VNI code table!"));
}
