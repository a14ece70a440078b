// A damaged day must never hand a number out twice: the day file keeps the generation before its last
// save, a file whose fields do not all read is set aside, and numbering goes on past everything any of
// them shows was issued.
#include "core/AtomicFile.h"
#include "core/DayFile.h"
#include "core/NumberLedger.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {
const QDateTime kNow(QDate(2026, 12, 4), QTime(9, 0));

// Only a regular file: a FIFO would hold the test in open().
QByteArray readFile(const QString& path)
{
    QByteArray bytes;
    AtomicFile::readWhole(path, &bytes, NumberLedger::kMaxDayFileBytes);
    return bytes;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The whole day file of a morning: 22 tickets on key 1 and 7 on key 2, every one saved as it was issued,
// as the queue engine does.
struct Morning
{
    QTemporaryDir dir;
    FakeClock clock{kNow};
    std::unique_ptr<HallState> hall = std::make_unique<HallState>();
    std::unique_ptr<NumberLedger> ledger;

    Morning(int key1 = 22, int key2 = 7)
    {
        hall->queues.InitDefault();
        ledger = std::make_unique<NumberLedger>(*hall, clock, DataDir(dir.path()));
        ledger->LoadNum();
        for (int i = 1; i <= std::max(key1, key2); ++i) {
            if (i <= key1)
                hall->queues.KeyQueue[1].append(QByteArray::number(i).rightJustified(4, '0'));
            if (i <= key2)
                hall->queues.KeyQueue[2].append(QByteArray::number(i).rightJustified(4, '0'));
            EXPECT_TRUE(ledger->saveIfChanged());
        }
    }
    QString path() const { return ledger->todayFilePath(); }
    // The program started again on the same directory.
    QString restart()
    {
        hall = std::make_unique<HallState>();
        hall->queues.InitDefault();
        ledger = std::make_unique<NumberLedger>(*hall, clock, DataDir(dir.path()));
        QString told;
        QObject::connect(ledger.get(), &NumberLedger::dayFileUnreadable,
                         [&told](const QString& m) { told = m; });
        ledger->LoadNum();
        return told;
    }
    QStringList setAside() const
    {
        return QDir(dir.path())
            .entryList({DayFile::fileName(kNow.date()) + QStringLiteral(".*-*")},
                       QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot);
    }
};
} // namespace

TEST(DayFileDamage, AFileIsWholeOnlyWhenEveryFieldReads)
{
    auto queues = std::make_unique<QueueState>();
    queues->InitDefault();
    queues->KeyQueue[1].append("0001");
    KeyLocks locks;
    const QByteArray good = DayFile::serialize(*queues, locks, kNow.date());
    ASSERT_EQ(DayFile::damage(good), QString());

    // Offsets into the file: line 1 is 8 bytes, line 2 (key 1's write position) starts at 8.
    const qsizetype writePos = 8 + 1, firstState = 8 + 8 + 4000 + 3 + 1;
    struct Case
    {
        const char* name;
        std::function<QByteArray(QByteArray)> damage;
    } cases[] = {
        {"0 bytes", [](QByteArray) { return QByteArray(); }},
        {"garbage",
         [](QByteArray) {
             return QByteArray("\x7f"
                               "ELF garbage\r\n\x01\x02",
                               17);
         }},
        {"a write position with a letter", [&](QByteArray b) { return b.replace(writePos, 4, "00x3"); }},
        {"a state that is no number", [&](QByteArray b) { return b.replace(firstState, 4, "0x01"); }},
        {"a state over 255", [&](QByteArray b) { return b.replace(firstState, 4, "0256"); }},
        {"a short numbers line", [&](QByteArray b) { return b.remove(8 + 8 + 1, 1); }},
        {"a lock that is no lock", [](QByteArray b) { return b.replace(b.size() - 5, 1, "7"); }},
        {"the last line missing", [](QByteArray b) { return b.left(b.lastIndexOf("\"\r\n\"") + 3); }},
        {"a line too many", [](QByteArray b) { return b + "\"1\"\r\n"; }},
        {"cut in the middle", [](QByteArray b) { return b.left(b.size() / 2); }},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(DayFile::damage(c.damage(good)).isEmpty()) << c.name;
}

TEST(DayFileRecovery, ADamagedDayGoesOnPastEveryNumberIssued)
{
    struct Case
    {
        const char* name;
        // Damages the file at path; false when this machine cannot make the damage.
        std::function<bool(const QString& path)> damage;
        bool keptAsItWas; // the damaged file's bytes are kept beside the new one
    } cases[] = {
        {"0 bytes", [](const QString& p) { return writeFile(p, {}); }, true},
        {"garbage", [](const QString& p) { return writeFile(p, QByteArray(5000, '\xa7')); }, true},
        {"one bad field",
         [](const QString& p) {
             QByteArray b = readFile(p);
             return writeFile(p, b.replace(8 + 1, 4, "00x3"));
         },
         true},
        {"oversized",
         [](const QString& p) {
             QFile f(p);
             return f.open(QIODevice::Append) && f.resize(NumberLedger::kMaxDayFileBytes + 1);
         },
         false},
        {"a directory", [](const QString& p) { return QFile::remove(p) && QDir().mkdir(p); }, false},
        {"a FIFO",
         [](const QString& p) {
             return QFile::remove(p) && ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0;
         },
         false},
        {"no permission", [](const QString& p) { return ::chmod(QFile::encodeName(p).constData(), 0) == 0; },
         false},
        {"wrong day key",
         [](const QString& p) {
             QByteArray b = readFile(p);
             const qsizetype key = b.lastIndexOf("\"376\"");
             return key > 0 && writeFile(p, b.replace(key + 1, 3, "377"));
         },
         true},
        {"missing after a save cut short", [](const QString& p) { return QFile::remove(p); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Morning m;
        ASSERT_TRUE(c.damage(m.path()));
        const QByteArray damaged = readFile(m.path());
        const QString told = m.restart();

        // Past 22 and 7 whatever was readable; the waiting customers of the previous generation stay.
        const auto& q = m.hall->queues;
        EXPECT_GT(q.KeyQueue[1].WritePos, 22);
        EXPECT_GT(q.KeyQueue[2].WritePos, 7);
        EXPECT_LE(q.KeyQueue[1].WritePos, 22 + 1 + NumberLedger::kRecoveryMargin);
        EXPECT_EQ(q.KeyQueue[1].State[21], QueueRecord::Waiting);
        EXPECT_EQ(q.KeyQueue[2].number(7), "0007");
        if (::geteuid() == 0 && QByteArray(c.name) == "no permission") {
            // Root reads it all the same: a whole file, restored as it stands.
            EXPECT_TRUE(told.isEmpty());
            continue;
        }
        EXPECT_TRUE(told.contains(m.path())) << told.toStdString();
        EXPECT_TRUE(told.contains(NumberLedger::previousPath(m.path()))) << told.toStdString();
        if (c.keptAsItWas) {
            ASSERT_EQ(m.setAside().size(), 1) << m.setAside().join(' ').toStdString();
            EXPECT_EQ(readFile(QDir(m.dir.path()).filePath(m.setAside().first())), damaged);
            EXPECT_TRUE(told.contains(m.setAside().first())) << told.toStdString();
        }
        // The next save starts a good file again and leaves the set-aside one alone.
        EXPECT_TRUE(m.ledger->SaveNum());
        EXPECT_TRUE(DayFile::damage(readFile(m.path())).isEmpty());
    }
}

TEST(DayFileRecovery, WithoutAnEarlierGenerationTheReadableFieldsCount)
{
    // The day's only save is damaged: its numbers line still shows 22 on key 1.
    Morning m(1, 0);
    QByteArray b = readFile(m.path());
    QFile::remove(NumberLedger::previousPath(m.path()));
    auto queues = std::make_unique<QueueState>();
    queues->InitDefault();
    for (int i = 1; i <= 22; ++i)
        queues->KeyQueue[1].append(QByteArray::number(i).rightJustified(4, '0'));
    KeyLocks locks;
    b = DayFile::serialize(*queues, locks, kNow.date());
    ASSERT_TRUE(writeFile(m.path(), b.replace(8 + 1, 4, "00x3")));
    EXPECT_FALSE(m.restart().isEmpty());
    EXPECT_GT(m.hall->queues.KeyQueue[1].WritePos, 22);

    // And a second start after it, with the first's file set aside and the new one lost, still knows.
    ASSERT_TRUE(QFile::remove(m.path()) || !QFile::exists(m.path()));
    QFile::remove(NumberLedger::previousPath(m.path()));
    EXPECT_FALSE(m.restart().isEmpty());
    EXPECT_GT(m.hall->queues.KeyQueue[1].WritePos, 22);
}

TEST(DayFileRecovery, AFileOfAnotherDayWithoutTracesOfTodayStartsANewDay)
{
    // The spec'd case of a file copied under today's name: no previous generation of today beside it.
    Morning m;
    QFile::remove(NumberLedger::previousPath(m.path()));
    QByteArray b = readFile(m.path());
    const qsizetype key = b.lastIndexOf("\"376\"");
    ASSERT_TRUE(writeFile(m.path(), b.replace(key + 1, 3, "377")));
    EXPECT_TRUE(m.restart().isEmpty());
    EXPECT_EQ(m.hall->queues.KeyQueue[1].WritePos, 1);
}

TEST(AtomicFile, KeepsThePreviousGenerationTheModeAndOnlyItsOwnLeftovers)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("261204num.txt"));
    const QString previous = path + QStringLiteral(".previous");
    ASSERT_TRUE(AtomicFile::write(path, "one", nullptr, previous));
    EXPECT_FALSE(QFile::exists(previous)) << "nothing to keep before the first write";
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(AtomicFile::write(path, "two", nullptr, previous));
    EXPECT_EQ(readFile(path), "two");
    EXPECT_EQ(readFile(previous), "one");
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    const QStringList ours = {QStringLiteral("261204num.txt.quvelcall-save-Ab3xYz"),
                              QStringLiteral("groups.txt.quvelcall-save-000000")};
    const QStringList theirs = {QStringLiteral("groups.txt.backup"),
                                QStringLiteral("261213num.txt.before"),
                                QStringLiteral("time.tmr.old001"),
                                QStringLiteral("groups.txt.Ab3xYz"),
                                QStringLiteral("groups.txt.quvelcall-save-Ab3"),
                                QStringLiteral("groups.txt.quvelcall-save-Ab3xYz7")};
    for (const QString& name : ours + theirs)
        ASSERT_TRUE(writeFile(dir.filePath(name), "x"));
    EXPECT_EQ(AtomicFile::removeLeftovers(dir.path()), ours);
    for (const QString& name : theirs)
        EXPECT_TRUE(QFile::exists(dir.filePath(name))) << name.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2 + theirs.size());
}
