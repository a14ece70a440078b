#include "Golden.h"
#include "core/DayFile.h"
#include "core/NumberLedger.h"
#include "core/RecordFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <memory>

namespace {
const QDate kDay(2026, 12, 4);

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::unique_ptr<QueueState> freshState()
{
    auto s = std::make_unique<QueueState>(); // texts start as NUL characters, as at program start
    s->InitDefault();
    return s;
}
} // namespace

TEST(QueueRecord, AppendCountsOnItsOwnAndWrapsAfter999)
{
    auto s = freshState();
    auto& k1 = s->KeyQueue[1];
    EXPECT_EQ(k1.append("0001"), 1);
    EXPECT_EQ(k1.append("0002"), 2);
    EXPECT_EQ(s->KeyQueue[2].append("0001"), 1);
    EXPECT_EQ(k1.State[2], QueueRecord::Waiting);
    k1.WritePos = 999;
    EXPECT_EQ(k1.append("0999"), 999);
    EXPECT_EQ(k1.WritePos, 1);
    EXPECT_EQ(k1.append("0001"), 1); // overwrites slot 1 whatever it held
    EXPECT_EQ(k1.number(1), "0001");
    k1.WritePos = 1200; // from a damaged file: never written outside the record
    EXPECT_EQ(k1.append("0003"), 1);
    EXPECT_EQ(k1.WritePos, 2);
}

TEST(QueueState, CountsEachKeypadsWaitingAndDoneTickets)
{
    auto s = freshState();
    s->InitDefault();
    for (int i = 1; i <= 5; ++i)
        s->KeyQueue[2].append(QByteArray::number(i).rightJustified(4, '0'));
    s->KeyQueue[2].State[1] = QueueRecord::Done;
    s->KeyQueue[2].State[2] = QueueRecord::CalledByHandler; // neither waiting nor done
    s->KeyQueue[1].State[999] = QueueRecord::Waiting;       // the last slot counts too
    s->TableQueue[1].append("0009");                        // counters are not keypads
    const KeypadCounts c = s->countKeypads();
    EXPECT_EQ(c.waiting, (std::array<int, 3>{0, 1, 3}));
    EXPECT_EQ(c.done, (std::array<int, 3>{0, 0, 1}));
}

// The count goes many slots at a time: every slot from 1 to 999 counts once, slot 0 never, and any byte a
// damaged file may hold (high bit set) is a state of its own.
TEST(QueueRecord, CountInStateCountsEverySlotOnceWhateverItHolds)
{
    auto s = freshState();
    s->InitDefault();
    QueueRecord& r = s->TableQueue[3];
    auto plainCount = [&r](quint8 state) {
        int n = 0;
        for (int j = 1; j <= QueueRecord::kSlots; ++j)
            n += r.State[size_t(j)] == state;
        return n;
    };
    const std::array<quint8, 6> states{QueueRecord::Empty, QueueRecord::Waiting, QueueRecord::Done,
                                       QueueRecord::Called, 0x80, 0xFF};
    quint32 seed = 12345;
    for (int pattern = 0; pattern < 40; ++pattern) {
        for (int j = 0; j <= QueueRecord::kSlots; ++j) {
            seed = seed * 1103515245u + 12345u;
            // Some patterns all one state, the rest mixed.
            r.State[size_t(j)] = states[pattern % 7 == 0 ? size_t(pattern / 7 % 6) : (seed >> 16) % 6];
        }
        r.State[0] = QueueRecord::Waiting; // not a slot
        for (quint8 state : states)
            EXPECT_EQ(r.countInState(state), plainCount(state)) << "pattern " << pattern << " state " << int(state);
    }
}

TEST(DayFile, AfterDayResetMatchesGoldenFile)
{
    auto s = freshState();
    KeyLocks locks;
    const QByteArray golden = goldenFile(QStringLiteral("dayfile_after_reset_261204.txt"));
    ASSERT_EQ(golden.size(), 144006);
    EXPECT_EQ(DayFile::serialize(*s, locks, kDay), golden);
    EXPECT_EQ(DayFile::fileName(kDay), QStringLiteral("261204num.txt"));
    EXPECT_EQ(DayFile::dayKey(kDay), 376);
}

TEST(DayFile, RoundTripKeepsEveryByte)
{
    auto s = freshState();
    s->IssueCounter = 37;
    s->KeyQueue[1].append("0001");
    s->KeyQueue[2].append("0001");
    s->KeyQueue[2].State[1] = QueueRecord::Done;
    auto& t3 = s->TableQueue[3];
    t3.append("0017");
    t3.State[1] = QueueRecord::CalledByHandler;
    t3.setCallTime(1, "10:00:00    04/12/26");
    t3.setServiceSeconds(1, "0125");
    KeyLocks locks;
    locks.chkLock[1] = 1;
    locks.optLock = 1;
    const QByteArray bytes = DayFile::serialize(*s, locks, kDay);

    auto back = freshState();
    KeyLocks backLocks;
    EXPECT_EQ(DayFile::parse(bytes, kDay, *back, backLocks), DayFile::DayKey::Matches);
    EXPECT_EQ(DayFile::serialize(*back, backLocks, kDay), bytes);
    EXPECT_EQ(back->IssueCounter, 37);
    EXPECT_EQ(back->TableQueue[3].callTime(1), "10:00:00    04/12/26");
    EXPECT_EQ(back->TableQueue[3].callTime(2), QByteArray(20, '\0')); // never set: NUL kept
    // Lock line "1000...0" + "1": key 1 locked, locks kept across re-activation.
    EXPECT_TRUE(backLocks.keyLocked(1));
    EXPECT_FALSE(backLocks.keyLocked(2));
    EXPECT_EQ(backLocks.optLock, 1);
}

TEST(DayFile, DamagedOrShortFileLoadsWhatItCan)
{
    auto s = freshState();
    s->IssueCounter = 9;
    for (int i = 1; i <= 5; ++i)
        s->KeyQueue[1].append(RecordText::fourDigits(i));
    const QByteArray full = DayFile::serialize(*s, KeyLocks{}, kDay);

    // Line 1 and keypad 1's write position are 8 bytes each, its number line 4000; its state line's
    // text starts at byte 4017. Cut after three whole states.
    constexpr qsizetype kStates = 8 + 8 + 4000 + 1;
    ASSERT_EQ(full.mid(kStates, 8), "00010001");
    auto back = freshState();
    back->KeyQueue[1].State[4] = 7; // stays: its value is beyond the end of the file
    KeyLocks locks;
    EXPECT_EQ(DayFile::parse(full.left(kStates + 3 * 4), kDay, *back, locks), DayFile::DayKey::Missing);
    EXPECT_EQ(back->IssueCounter, 9);
    EXPECT_EQ(back->KeyQueue[1].WritePos, 6);
    EXPECT_EQ(back->KeyQueue[1].number(5), "0005");
    EXPECT_EQ(back->KeyQueue[1].State[3], QueueRecord::Waiting);
    EXPECT_EQ(back->KeyQueue[1].State[4], 7);

    // A damaged state is skipped; the values around it and the rest of the file are still read.
    QByteArray damaged = full;
    damaged.replace(kStates + 4, 4, "zz!1");
    auto back2 = freshState();
    EXPECT_EQ(DayFile::parse(damaged, kDay, *back2, locks), DayFile::DayKey::Matches);
    EXPECT_EQ(back2->KeyQueue[1].State[2], QueueRecord::Empty);
    EXPECT_EQ(back2->KeyQueue[1].State[3], QueueRecord::Waiting);
    EXPECT_EQ(back2->KeyQueue[1].WritePos, 6);
}

TEST(Ledger, DayKeyOfAnotherDateLoadsAndResets)
{
    QTemporaryDir dir;
    FakeClock clock(QDateTime(kDay, QTime(9, 0)));
    HallState hall;
    hall.queues.InitDefault();
    NumberLedger ledger(hall, clock, DataDir(dir.path()));
    int resets = 0;
    QObject::connect(&ledger, &NumberLedger::dayResetDone, [&] { ++resets; });

    ledger.LoadNum(); // no file: a new day
    EXPECT_EQ(resets, 1);

    auto other = freshState();
    other->KeyQueue[1].append("0001");
    other->IssueCounter = 2;
    KeyLocks locks;
    locks.chkLock[1] = 1;
    QFile f(ledger.todayFilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(DayFile::serialize(*other, locks, kDay.addDays(-1))); // copied from yesterday
    f.close();
    ledger.LoadNum();
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(hall.queues.KeyQueue[1].State[1], QueueRecord::Empty);
    EXPECT_EQ(hall.queues.IssueCounter, 1);
    EXPECT_TRUE(hall.locks.keyLocked(1)); // the lock line is still read

    hall.queues.KeyQueue[2].append("0001");
    ASSERT_TRUE(ledger.SaveNum());
    HallState again;
    again.queues.InitDefault();
    NumberLedger ledger2(again, clock, DataDir(dir.path()));
    ledger2.LoadNum();
    EXPECT_EQ(again.queues.KeyQueue[2].number(1), "0001");
}

TEST(Ledger, ReadOnlyDirectoryKeepsMemoryAndOldFileAndRetries)
{
    QTemporaryDir dir;
    const QByteArray mountPoint = QFile::encodeName(dir.path());
    // Root writes into any directory it may; a read-only mount stops it too.
    const bool mounted =
        geteuid() == 0 && ::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=1m") == 0;
    if (geteuid() == 0 && !mounted)
        GTEST_SKIP() << "cannot mount a tmpfs to make read-only";
    struct Unmount
    {
        bool active;
        QByteArray path;
        ~Unmount()
        {
            if (active)
                ::umount(path.constData());
        }
    } unmount{mounted, mountPoint};
    auto setWritable = [&](bool writable) {
        if (mounted)
            return ::mount("tmpfs", mountPoint.constData(), "tmpfs", MS_REMOUNT | (writable ? 0 : MS_RDONLY),
                           "size=1m") == 0;
        return QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner |
                                                     (writable ? QFile::WriteOwner : QFile::Permissions()));
    };

    FakeClock clock(QDateTime(kDay, QTime(9, 0)));
    HallState hall;
    hall.queues.InitDefault();
    NumberLedger ledger(hall, clock, DataDir(dir.path()));
    ASSERT_TRUE(ledger.SaveNum());
    const QByteArray before = readFile(ledger.todayFilePath());
    hall.queues.KeyQueue[1].append("0001");
    ASSERT_TRUE(setWritable(false));
    QString message;
    QObject::connect(&ledger, &NumberLedger::saveFailed, [&](const QString& m) { message = m; });
    EXPECT_FALSE(ledger.SaveNum());
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(readFile(ledger.todayFilePath()), before);
    EXPECT_EQ(hall.queues.KeyQueue[1].State[1], QueueRecord::Waiting);
    ASSERT_TRUE(setWritable(true));
    EXPECT_TRUE(ledger.SaveNum()); // the next save tries again
    EXPECT_EQ(readFile(ledger.todayFilePath()).mid(17, 4), "0001");
}

TEST(History, CountsOnlyDaysWithFilesAndRealNumbers)
{
    QTemporaryDir dir;
    auto s = freshState();
    s->TableQueue[1].append("0001");
    s->TableQueue[1].append("0000"); // not counted
    s->TableQueue[2].append("0002");
    s->TableQueue[2].append("  "); // blank: not counted
    KeyLocks locks;
    for (int day : {3, 17}) {
        QFile f(QDir(dir.path()).filePath(DayFile::fileName(QDate(2026, 11, day))));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(DayFile::serialize(*s, locks, QDate(2026, 11, day)));
    }
    History::Counts counts{};
    History::CountServedInMonth(DataDir(dir.path()), 11, QStringLiteral("2026"), counts);
    EXPECT_EQ(counts[1], 2);
    EXPECT_EQ(counts[2], 2);
    EXPECT_EQ(counts[3], 0);
}
