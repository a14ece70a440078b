// The day file's bytes from the writer that fills one reused buffer, against the same file put together
// value by value with RecordWriter; and the ledger's save-if-changed over its two buffers.
#include "core/DayFile.h"
#include "core/NumberLedger.h"
#include "core/RecordFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>

namespace {
const QDate kDay(2026, 12, 4);

// The file as its format describes it, one quoted value per line.
QByteArray byValues(const QueueState& queues, const KeyLocks& locks, const QDate& date)
{
    RecordWriter w;
    w.text(RecordText::fourDigits(queues.IssueCounter));
    auto keyLines = [&w](const QueueRecord& q) {
        w.text(RecordText::fourDigits(q.WritePos));
        QByteArray numbers, states;
        for (int j = 1; j <= QueueRecord::kSlots; ++j) {
            numbers += q.number(j);
            states += RecordText::fourDigits(q.State[j]);
        }
        w.text(numbers);
        w.text(states);
    };
    for (int k = 1; k <= QueueState::kKeys; ++k)
        keyLines(queues.KeyQueue[k]);
    for (int t = 1; t <= QueueState::kTables; ++t) {
        const QueueRecord& q = queues.TableQueue[t];
        keyLines(q);
        QByteArray times;
        for (int j = 1; j <= QueueRecord::kSlots; ++j)
            times += q.callTime(j) + q.serviceSeconds(j);
        w.text(times);
    }
    w.text(QByteArray::number(DayFile::dayKey(date)));
    QByteArray lockLine;
    for (int i = 1; i <= KeyLocks::kLocks; ++i)
        lockLine += char('0' + locks.chkLock[i] % 10);
    lockLine += char('0' + locks.optLock % 10);
    w.text(lockLine);
    return w.bytes();
}

struct Case
{
    const char* name;
    QDate date;
    std::function<void(QueueState&, KeyLocks&)> fill;
};

ino_t inodeOf(const QString& path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}
} // namespace

TEST(DayFile, WriterGivesTheBytesOfItsValues)
{
    const Case cases[] = {
        {"fresh start, NUL times", kDay, [](QueueState&, KeyLocks&) {}},
        {"a full day, every state and odd counters", kDay,
         [](QueueState& s, KeyLocks& locks) {
             s.IssueCounter = -32768; // fourDigits keeps the last four digits, no sign
             s.KeyQueue[1].WritePos = 12345;
             s.KeyQueue[2].WritePos = -7;
             for (int t = 1; t <= QueueState::kTables; ++t) {
                 QueueRecord& q = s.TableQueue[t];
                 for (int j = 1; j <= QueueRecord::kSlots; ++j) {
                     q.setNumber(j, QByteArray::number(j * t));
                     q.State[j] = quint8(j + t);
                     q.setCallTime(j, "10:00:00    04/12/26");
                     q.setServiceSeconds(j, QByteArray::number(j % 100));
                 }
             }
             for (int i = 1; i <= KeyLocks::kLocks; ++i)
                 locks.chkLock[i] = quint8(i * 7); // beyond 9: the last digit
             locks.optLock = 2;
         }},
        {"line breaks, quotes, NUL and high bytes inside texts", kDay,
         [](QueueState& s, KeyLocks&) {
             s.KeyQueue[1].setNumber(1, "1\r\n2");
             s.KeyQueue[2].setNumber(999, QByteArray("\"\0\xff\n", 4));
             QueueRecord& q = s.TableQueue[4];
             q.setNumber(500, "\n\n\n\n");
             q.setCallTime(1, "\r10:00:00\n04/12/26\"");
             q.setServiceSeconds(999, "\r\r\n\n");
             q.State[999] = 255;
         }},
        {"two-digit day key", QDate(2027, 1, 1), [](QueueState&, KeyLocks&) {}},
        {"invalid date", QDate(), [](QueueState&, KeyLocks&) {}},
    };
    // One buffer through every case, as the ledger keeps it: a shorter file after a longer one and the
    // other way round.
    QByteArray reused;
    for (int pass = 0; pass < 2; ++pass) {
        for (const Case& c : cases) {
            auto s = std::make_unique<QueueState>();
            s->InitDefault();
            KeyLocks locks;
            c.fill(*s, locks);
            const QByteArray expected = byValues(*s, locks, c.date);
            EXPECT_EQ(DayFile::serialize(*s, locks, c.date), expected) << c.name;
            DayFile::serialize(*s, locks, c.date, reused);
            EXPECT_EQ(reused, expected) << c.name << ", reused buffer, pass " << pass;
        }
    }
}

TEST(Ledger, SaveIfChangedWritesOnlyAChangedDay)
{
    QTemporaryDir dir;
    FakeClock clock(QDateTime(kDay, QTime(9, 0)));
    HallState hall;
    hall.queues.InitDefault();
    NumberLedger ledger(hall, clock, DataDir(dir.path()));
    ledger.LoadNum();
    const QString path = ledger.todayFilePath();

    ASSERT_TRUE(ledger.saveIfChanged());
    const ino_t first = inodeOf(path);
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(ledger.saveIfChanged());
    EXPECT_EQ(inodeOf(path), first) << "nothing changed, nothing written";

    hall.queues.KeyQueue[1].append("0001");
    ASSERT_TRUE(ledger.saveIfChanged());
    const ino_t second = inodeOf(path);
    EXPECT_NE(second, first);
    EXPECT_EQ(DayFile::serialize(hall.queues, hall.locks, kDay), [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }());

    // Back to the state written first: still a change against what is on disk now.
    hall.queues.KeyQueue[1].clear();
    ASSERT_TRUE(ledger.saveIfChanged());
    EXPECT_NE(inodeOf(path), second);
    const ino_t third = inodeOf(path);
    ASSERT_TRUE(ledger.SaveNum()); // an explicit save always writes
    EXPECT_NE(inodeOf(path), third);
    const ino_t fourth = inodeOf(path);
    ASSERT_TRUE(ledger.saveIfChanged());
    EXPECT_EQ(inodeOf(path), fourth);
}

TEST(Ledger, SaveIfMarkedWritesOnlyWhenTheChangeCountMoved)
{
    QTemporaryDir dir;
    FakeClock clock(QDateTime(kDay, QTime(9, 0)));
    HallState hall;
    hall.queues.InitDefault();
    NumberLedger ledger(hall, clock, DataDir(dir.path()));
    ledger.LoadNum();
    const QString path = ledger.todayFilePath();

    // The first check after a start compares, whatever the count says.
    ASSERT_TRUE(ledger.saveIfMarked());
    const ino_t first = inodeOf(path);
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(ledger.saveIfMarked());
    EXPECT_EQ(inodeOf(path), first) << "nothing changed, nothing written";

    hall.queues.KeyQueue[1].append("0001");
    hall.dayChanged();
    ASSERT_TRUE(ledger.saveIfMarked());
    const ino_t second = inodeOf(path);
    EXPECT_NE(second, first);

    // Counted but the same bytes: compared, not written; the count is then taken as saved.
    hall.dayChanged();
    ASSERT_TRUE(ledger.saveIfMarked());
    EXPECT_EQ(inodeOf(path), second);

    // A change the count did not see waits for a checked save (a ticket's makeDurable does one).
    hall.queues.KeyQueue[1].append("0002");
    ASSERT_TRUE(ledger.saveIfMarked());
    EXPECT_EQ(inodeOf(path), second);
    ASSERT_TRUE(ledger.makeDurable());
    EXPECT_NE(inodeOf(path), second);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), DayFile::serialize(hall.queues, hall.locks, kDay));
}

TEST(Ledger, SaveIfMarkedTriesAgainAfterAFailedSave)
{
    QTemporaryDir dir;
    FakeClock clock(QDateTime(kDay, QTime(9, 0)));
    HallState hall;
    hall.queues.InitDefault();
    NumberLedger ledger(hall, clock, DataDir(dir.path()));
    ledger.LoadNum();
    ASSERT_TRUE(ledger.saveIfMarked());

    // The directory goes away: the save fails and the count stays unsaved.
    const QString path = ledger.todayFilePath();
    ASSERT_TRUE(QDir(dir.path()).removeRecursively());
    hall.queues.KeyQueue[1].append("0001");
    hall.dayChanged();
    EXPECT_FALSE(ledger.saveIfMarked());
    EXPECT_TRUE(ledger.lastSaveFailed());

    // Back again: the next check writes, though the count has not moved since the failure.
    ASSERT_TRUE(QDir().mkpath(dir.path()));
    EXPECT_TRUE(ledger.saveIfMarked());
    EXPECT_FALSE(ledger.lastSaveFailed());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), DayFile::serialize(hall.queues, hall.locks, kDay));
}
