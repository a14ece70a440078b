// Counting the day files: months with gaps, empty years, leap years, the to-date total, wide counters,
// today from memory, the per-file memory, and counting off the window's thread.
#include "DayFiles.h"
#include "reports/ServedHistory.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using Reports::DateRange;
using Reports::TableCounts;

namespace {
TableCounts counts(qint64 a, qint64 b, qint64 c, qint64 d)
{
    return {0, a, b, c, d};
}

class History : public ::testing::Test
{
protected:
    History() : history(DataDir(dir.path())) {}
    void day(int y, int m, int d, std::array<int, 4> n)
    {
        ASSERT_TRUE(DayFiles::write(dir.path(), QDate(y, m, d), n));
    }
    TableCounts one(const DateRange& r, const std::optional<ServedHistory::Today>& today = std::nullopt)
    {
        return history.count({r}, today)->front();
    }
    QTemporaryDir dir;
    ServedHistory history;
};
} // namespace

TEST_F(History, CountsTheFilesOfEachPeriod)
{
    // November 2026 with files on three days only; one day of December; one day of the next year.
    day(2026, 11, 3, {2, 0, 1, 0});
    day(2026, 11, 17, {5, 1, 0, 0});
    day(2026, 11, 30, {1, 1, 1, 1});
    day(2026, 12, 4, {7, 0, 0, 2});
    day(2027, 1, 1, {3, 3, 3, 3});

    struct Case
    {
        const char* what;
        DateRange range;
        TableCounts expected;
    } cases[] = {
        {"a month with missing days", Reports::monthOf(2026, 11), counts(8, 2, 2, 1)},
        {"a month without files", Reports::monthOf(2026, 10), counts(0, 0, 0, 0)},
        {"a year", Reports::yearOf(2026), counts(15, 2, 2, 3)},
        {"a year without files", Reports::yearOf(2025), counts(0, 0, 0, 0)},
        {"one day", {QDate(2026, 11, 17), QDate(2026, 11, 17)}, counts(5, 1, 0, 0)},
        {"a range across the new year", {QDate(2026, 11, 30), QDate(2027, 1, 1)}, counts(11, 4, 4, 6)},
        {"a range given backwards", {QDate(2027, 1, 1), QDate(2026, 11, 30)}, counts(11, 4, 4, 6)},
        {"up to 1 January is that day", {QDate(2027, 1, 1), QDate(2027, 1, 1)}, counts(3, 3, 3, 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(one(c.range), c.expected) << c.what;

    // The readers of the reports add into the counters they are given, and "0000" and blanks never count.
    TableCounts TableServedCount = counts(1, 1, 1, 1);
    history.CountServedInMonth(11, QStringLiteral("2026"), TableServedCount);
    EXPECT_EQ(TableServedCount, counts(9, 3, 3, 2));
    history.CountServedInFile(history.dayFilePath(QDate(2026, 12, 4)), TableServedCount);
    EXPECT_EQ(TableServedCount, counts(16, 3, 3, 4));
}

TEST_F(History, FebruaryHasItsOwnLengthInLeapAndCommonYears)
{
    day(2028, 2, 28, {1, 0, 0, 0});
    day(2028, 2, 29, {1, 0, 0, 0});
    day(2027, 2, 28, {1, 0, 0, 0});
    EXPECT_EQ(Reports::monthOf(2028, 2).to, QDate(2028, 2, 29));
    EXPECT_EQ(Reports::monthOf(2027, 2).to, QDate(2027, 2, 28));
    EXPECT_EQ(one(Reports::monthOf(2028, 2))[1], 2);
    EXPECT_EQ(one(Reports::monthOf(2027, 2))[1], 1);
    EXPECT_EQ(one(Reports::yearOf(2028))[1], 2);
}

TEST_F(History, AYearTotalPastTheOldSixteenBitLimitDoesNotWrap)
{
    // 33 busy days of 999 numbers at table 1: 32,967, more than a signed 16-bit counter holds.
    for (int d = 1; d <= 33; ++d)
        day(2026, 1 + (d - 1) / 28, 1 + (d - 1) % 28, {999, 0, 0, 1});
    const TableCounts year = one(Reports::yearOf(2026));
    EXPECT_EQ(year[1], 32967);
    EXPECT_EQ(year[4], 33);
}

TEST_F(History, TodayComesFromMemoryNotFromItsFile)
{
    day(2026, 12, 4, {1, 1, 1, 1}); // the last auto-save, older than what the queues hold now
    day(2026, 12, 3, {2, 0, 0, 0});
    const ServedHistory::Today today{QDate(2026, 12, 4), counts(5, 0, 2, 0)};
    EXPECT_EQ(one(Reports::monthOf(2026, 12), today), counts(7, 0, 2, 0));
    EXPECT_EQ(one(Reports::monthOf(2026, 12)), counts(3, 1, 1, 1));

    auto queues = DayFiles::queues({4, 0, 0, 9});
    EXPECT_EQ(Reports::countQueues(*queues), counts(4, 0, 0, 9));
}

TEST_F(History, ARecountReadsOnlyTheFilesThatChanged)
{
    for (int d = 1; d <= 20; ++d)
        day(2026, 3, d, {1, 0, 0, 0});
    EXPECT_EQ(one(Reports::yearOf(2026))[1], 20);
    EXPECT_EQ(history.filesRead(), 20);
    EXPECT_EQ(one(Reports::yearOf(2026))[1], 20);
    EXPECT_EQ(history.filesRead(), 20);

    // Rewritten with other counts but the same size.
    const QString path = history.dayFilePath(QDate(2026, 3, 5));
    QFile::remove(path);
    day(2026, 3, 5, {2, 0, 0, 0});
    EXPECT_EQ(one(Reports::yearOf(2026))[1], 21);
    EXPECT_EQ(history.filesRead(), 21);
    // A file that is gone counts nothing.
    QFile::remove(path);
    EXPECT_EQ(one(Reports::yearOf(2026))[1], 19);
}

TEST_F(History, ARecountSeesAFileRewrittenInPlaceAndWorksInADirectoryWithAnyName)
{
    // A copy over the old file keeps its name, inode and size: only the time tells.
    day(2026, 3, 5, {1, 0, 0, 0});
    EXPECT_EQ(one(Reports::yearOf(2026))[1], 1);
    const QString path = history.dayFilePath(QDate(2026, 3, 5));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(DayFiles::bytes({3, 0, 0, 0}, QDate(2026, 3, 5)));
        f.close();
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(one(Reports::yearOf(2026))[1], 3);
    EXPECT_EQ(history.filesRead(), 2);

    // A data directory whose name is not plain ASCII.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Chi nhánh 1")));
    const QString other = QDir(dir.path()).filePath(QStringLiteral("Chi nhánh 1"));
    ASSERT_TRUE(DayFiles::write(other, QDate(2026, 3, 5), {2, 0, 0, 7}));
    ServedHistory branch{DataDir(other)};
    EXPECT_EQ(branch.count({Reports::yearOf(2026)}, std::nullopt)->front(), counts(2, 0, 0, 7));
    EXPECT_EQ(branch.count({Reports::yearOf(2026)}, std::nullopt)->front(), counts(2, 0, 0, 7));
    EXPECT_EQ(branch.filesRead(), 1);
}

TEST_F(History, DamagedAndForeignFilesCountWhatCanBeRead)
{
    const QString path = history.dayFilePath(QDate(2026, 5, 1));
    QByteArray full = DayFiles::bytes({10, 10, 10, 10}, QDate(2026, 5, 1));
    struct Case
    {
        const char* what;
        QByteArray content;
        TableCounts expected;
    } cases[] = {
        {"empty", "", counts(0, 0, 0, 0)},
        {"garbage", QByteArray(5000, '\x01'), counts(0, 0, 0, 0)},
        {"cut inside table 2's numbers: the tables before it count",
         full.left(full.indexOf("0010", 40000) + 2), counts(10, 0, 0, 0)},
        {"whole", full, counts(10, 10, 10, 10)},
    };
    for (const Case& c : cases) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.content);
        f.close();
        history.forget();
        EXPECT_EQ(one({QDate(2026, 5, 1), QDate(2026, 5, 1)}), c.expected) << c.what;
    }
}

TEST_F(History, CountsOffTheWindowThreadAndOnlyTheLastOfQuickRequests)
{
    for (int d = 1; d <= 28; ++d)
        day(2026, 2, d, {d, 0, 0, 0});
    ServedCounter counter(history);
    std::vector<std::pair<quint64, TableCounts>> delivered;
    int progressSignals = 0;
    QObject::connect(&counter, &ServedCounter::counted, [&](quint64 id, const std::vector<TableCounts>& c) {
        delivered.push_back({id, c.front()});
    });
    QObject::connect(&counter, &ServedCounter::progress, [&](quint64, int done, int total) {
        EXPECT_LE(done, total);
        ++progressSignals;
    });
    // Typing "2", "20", "202", "2026" into the year box.
    for (int year : {2, 20, 202, 2026})
        counter.request({Reports::yearOf(year)}, std::nullopt);
    counter.waitForIdle();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].first, counter.lastRequest());
    EXPECT_EQ(delivered[0].second[1], 28 * 29 / 2);
    EXPECT_GT(progressSignals, 0);
}

// The statistics read a day file's number lines in place; they must count exactly as the ledger's own
// reader of the same file, on good files and on the damaged ones the fuzzer found.
TEST(DayFileCount, InPlaceCountAgreesWithTheLedgersReader)
{
    std::vector<std::pair<QString, QByteArray>> inputs;
    const QByteArray full = DayFiles::bytes({10, 999, 0, 3}, QDate(2026, 5, 1));
    inputs.push_back({"full", full});
    inputs.push_back({"LF only", QByteArray(full).replace("\r\n", "\n")});
    inputs.push_back({"bare numbers", QByteArray(full).replace('"', ' ')});
    inputs.push_back({"one quote per line", QByteArray(full).replace("\"\r\n", "\r\n")});
    inputs.push_back({"text before the quote", QByteArray(full).replace("\r\n\"", "\r\nx\"")});
    // A carriage return on its own counts as a blank before the quote, as it does for the ledger.
    inputs.push_back({"lone CR before the quote", QByteArray(full).replace("\r\n\"", "\r\n\r \"")});
    for (qsizetype cut : {0, 1, 30000, 40000, 60000, 100000})
        inputs.push_back({QStringLiteral("cut at %1").arg(cut), full.left(cut)});
    const QDir seeds(QStringLiteral(QC_TEST_DATA "/../fuzz/seeds/dayfile"));
    for (const QString& name : seeds.entryList(QDir::Files)) {
        QFile f(seeds.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        inputs.push_back({name, f.readAll()});
    }
    ASSERT_GT(inputs.size(), 20u);
    for (const auto& [name, content] : inputs) {
        std::array<qint32, 5> reference{};
        DayFile::countServed(content, reference);
        const TableCounts inPlace = ServedHistory::countContent(content);
        for (int t = 1; t <= 4; ++t)
            EXPECT_EQ(inPlace[t], reference[t]) << name.toStdString() << " table " << t;
    }
}
