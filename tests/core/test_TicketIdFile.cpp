// The tickets' ids beside the day file: the same ticket keeps its id across a restart, even one that
// cut a save short between the two files; a Reset and a restored day bring new ids, never one that was
// handed out before; and an id that cannot be saved keeps its ticket from leaving.
#include "core/AtomicFile.h"
#include "core/DayCopies.h"
#include "core/NumberLedger.h"
#include "core/TicketIdFile.h"
#include "groups/Routing.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {
// One start of the program on the data directory: the state, the ledger keeping ids, today's file read.
struct Start
{
    Start(const QString& dir, FakeClock& clock) : ledger(hall, clock, DataDir(dir))
    {
        hall.queues.InitDefault();
        ledger.keepTicketIds();
        ledger.LoadNum();
    }
    // A ticket issued as the engine does: number and id into the key's queue, made durable.
    quint64 issue(int key)
    {
        QueueRecord& rec = hall.queues.KeyQueue[size_t(key)];
        const int slot = rec.writeSlot();
        const quint64 id = hall.queues.takeTicketId();
        rec.append(QByteArray::number(slot).rightJustified(4, '0'), id);
        hall.dayChanged();
        return ledger.makeDurable() ? id : 0;
    }
    // Every id in the queues' waiting and called slots, by queue and slot.
    std::map<std::pair<int, int>, quint64> ids() const
    {
        std::map<std::pair<int, int>, quint64> out;
        for (int k = 1; k <= QueueState::kKeys; ++k)
            for (int j = 1; j <= QueueRecord::kSlots; ++j)
                if (const QueueRecord& r = hall.queues.KeyQueue[size_t(k)];
                    r.State[j] != 0 && r.State[j] != 4)
                    out[{k, j}] = r.Ticket[j];
        for (int t = 1; t <= QueueState::kTables; ++t)
            for (int j = 1; j <= QueueRecord::kSlots; ++j)
                if (const QueueRecord& r = hall.queues.TableQueue[size_t(t)];
                    r.State[j] != 0 && r.State[j] != 4)
                    out[{10 + t, j}] = r.Ticket[j];
        return out;
    }

    HallState hall;
    NumberLedger ledger;
};

class TicketIdFiles : public ::testing::Test
{
protected:
    QByteArray dayFile() const
    {
        QByteArray bytes;
        AtomicFile::read(QDir(dir.path()).filePath(QStringLiteral("261204num.txt")), &bytes);
        return bytes;
    }
    std::unique_ptr<Start> start() { return std::make_unique<Start>(dir.path(), clock); }

    QTemporaryDir dir;
    FakeClock clock{QDateTime(QDate(2026, 12, 4), QTime(9, 0))};
};
} // namespace

TEST_F(TicketIdFiles, ATicketKeepsItsIdAcrossARestartAndAResetBringsNewOnes)
{
    auto first = start();
    const quint64 a = first->issue(1);
    const quint64 b = first->issue(2); // both "0001"
    const quint64 c = first->issue(1);
    ASSERT_TRUE(a && b && c);
    // Key 1's 0001 goes to counter 2 and is called there.
    ASSERT_EQ(Routing::MoveKeyToTable(first->hall.queues, 1, 2), 1);
    first->hall.queues.TableQueue[2].State[1] = QueueRecord::CalledByHandler;
    first->hall.dayChanged();
    ASSERT_TRUE(first->ledger.SaveNum());
    const auto before = first->ids();
    EXPECT_EQ(before.at({12, 1}), a);
    EXPECT_EQ(before.at({2, 1}), b);
    EXPECT_EQ(before.at({1, 2}), c);
    const QByteArray day = dayFile();
    first.reset();

    auto second = start();
    EXPECT_EQ(second->ids(), before);
    EXPECT_EQ(dayFile(), day); // the day file is as it was: the ids live beside it
    EXPECT_EQ(second->issue(2), c + 1);

    QString status;
    ASSERT_TRUE(second->ledger.resetKeepingCopy(&status));
    EXPECT_TRUE(second->ids().empty());
    const quint64 afterReset = second->issue(1); // "0001" once more
    EXPECT_GT(afterReset, c + 1);
    const auto now = second->ids();
    second.reset();

    auto third = start();
    EXPECT_EQ(third->ids(), now);
    EXPECT_EQ(third->hall.queues.KeyQueue[1].Ticket[1], afterReset);
}

TEST_F(TicketIdFiles, ASaveCutShortBetweenTheTwoFilesFindsTheIdsOfTheDayFileItLeft)
{
    auto first = start();
    first->issue(1);
    first->issue(2);
    const auto before = first->ids();
    const QByteArray day = dayFile();
    const quint64 lost = first->issue(1);
    ASSERT_NE(dayFile(), day);
    first.reset();
    // The ids file was written, the day file's rename never happened.
    ASSERT_TRUE(AtomicFile::write(QDir(dir.path()).filePath(QStringLiteral("261204num.txt")), day));

    auto second = start();
    EXPECT_EQ(second->ids(), before);
    EXPECT_GT(second->hall.queues.nextTicketId, lost); // the lost ticket's id is not handed out again
}

TEST_F(TicketIdFiles, ARestoredDaysTicketsGetIdsNeverHandedOutBefore)
{
    auto first = start();
    std::set<quint64> handedOut;
    for (int i = 0; i < 3; ++i)
        handedOut.insert(first->issue(1 + i % 2));
    QString status;
    ASSERT_TRUE(first->ledger.resetKeepingCopy(&status));
    handedOut.insert(first->issue(1));
    const QList<DayCopies::Copy> copies = DayCopies::list(DataDir(dir.path()));
    ASSERT_EQ(copies.size(), 1);
    QByteArray copy;
    ASSERT_TRUE(AtomicFile::read(copies[0].path, &copy));

    // What the restore does: the copy becomes the day file, and the day is read from it.
    ASSERT_TRUE(AtomicFile::write(first->ledger.todayFilePath(), copy));
    first->ledger.loadRestoredDay();
    const auto restored = first->ids();
    ASSERT_EQ(restored.size(), 3u);
    std::set<quint64> fresh;
    for (const auto& [where, id] : restored) {
        EXPECT_EQ(handedOut.count(id), 0u) << id;
        fresh.insert(id);
    }
    EXPECT_EQ(fresh.size(), 3u);
    first.reset();

    auto second = start(); // the restored day's ids stand after a restart
    EXPECT_EQ(second->ids(), restored);
}

TEST_F(TicketIdFiles, ADamagedIdsFileGivesNewIdsPastEveryIdItShows)
{
    auto first = start();
    first->issue(1);
    first->issue(1);
    first.reset();
    const QString path = QDir(dir.path()).filePath(QLatin1String(TicketIdFile::kFileName));
    QByteArray bytes;
    ASSERT_TRUE(AtomicFile::read(path, &bytes));
    // The next id is gone and the state's lines are cut: nothing in it can be trusted but the ids it names.
    bytes.replace("next ", "nxt ");
    bytes.replace("K2", "K");
    bytes += "T1 5:500\r\n";
    ASSERT_TRUE(AtomicFile::write(path, bytes));

    auto second = start();
    const auto ids = second->ids();
    ASSERT_EQ(ids.size(), 2u);
    for (const auto& [where, id] : ids)
        EXPECT_GT(id, 500u);
}

TEST_F(TicketIdFiles, AnIdThatCannotBeSavedKeepsItsTicketFromLeaving)
{
    auto first = start();
    ASSERT_NE(first->issue(1), 0u);
    const QString path = QDir(dir.path()).filePath(QLatin1String(TicketIdFile::kFileName));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkdir(path)); // nothing can be renamed over a directory
    QString message;
    QObject::connect(&first->ledger, &NumberLedger::saveFailed, [&](const QString& m) { message = m; });
    EXPECT_EQ(first->issue(1), 0u);
    EXPECT_TRUE(message.contains(path)) << message.toStdString();
    ASSERT_TRUE(QDir().rmdir(path));
    EXPECT_NE(first->issue(1), 0u);
}
