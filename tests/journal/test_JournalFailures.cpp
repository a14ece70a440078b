// The journal when its file fails it: damaged files are set aside and a new one started; a full disk or
// a read-only file keeps the events in memory (bounded) while the hall goes on, tells the operator once,
// and writes them all when it can again.
#include "FakeHall.h"
#include "JournalFixture.h"
#include "WaitUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

namespace {

// What the journal told, gathered from its writer thread.
struct Told
{
    // The connections below run their lambdas in whichever thread emits, which may be the
    // journal's writer thread, so both lists are shared across threads and every access goes
    // through the mutex.
    explicit Told(Journal& j)
    {
        QObject::connect(
            &j, &Journal::problem, &j, [this](const QString& t) { add(problems, t); }, Qt::DirectConnection);
        QObject::connect(
            &j, &Journal::recovered, &j, [this](const QString& t) { add(recoveries, t); },
            Qt::DirectConnection);
    }
    void add(QStringList& to, const QString& t)
    {
        const std::lock_guard lock(mutex);
        to << t;
    }
    // Returns a copy taken under the lock, so the test reads a steady snapshot while the writer
    // may still be appending to the list.
    QStringList get(const QStringList& from)
    {
        const std::lock_guard lock(mutex);
        return from;
    }
    std::mutex mutex;
    QStringList problems, recoveries;
};

// A day's tickets and calls, one event each step.
void raiseTickets(ScriptedHall& h, int n, int start = 0)
{
    // Each ticket is one second later on the fake clock, all at dispenser 255 with key 1. Numbers
    // cycle through 0001 to 0999: i = 998 gives "0999" and i = 999 gives "0001" again.
    for (int i = start; i < start + n; ++i) {
        h.clock.setNow(h.clock.now().addSecs(1));
        const QByteArray number = QByteArray::number(i % 999 + 1).rightJustified(4, '0');
        h.events.raise(HallEvent::ticketIssued(255, 1, number, 1));
    }
}

bool waitFor(const std::function<bool()>& done, int ms)
{
    return waitUntil(done, std::chrono::milliseconds(ms));
}

// Only files named like a set-aside copy are listed, so the new journal file itself never counts.
QStringList damagedCopies(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList({QStringLiteral("journal.sqlite.damaged-*")}, QDir::Files);
}

TEST(JournalFailures, DamagedFileIsSetAsideAndANewOneStarts)
{
    // Each case damages the file at the given path before a hall opens it: one file was never a
    // database, the other is a real journal with pages in it overwritten.
    const struct
    {
        const char* name;
        std::function<void(const QString& path)> damage;
    } cases[] = {
        {"not a database",
         [](const QString& path) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray(10000, 'z'));
         }},
        {"a page overwritten",
         [](const QString& path) {
             {
                 // The scope ends this hall and its journal before the file is reopened and its
                 // bytes are overwritten.
                 ScriptedHall h(path);
                 raiseTickets(h, 3000);
                 ASSERT_TRUE(h.journal->flush());
             }
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_GT(f.size(), 40000);
             // Pages in the middle of the file: index and table pages both.
             f.seek(f.size() / 2 - (f.size() / 2) % 4096);
             f.write(QByteArray(3 * 4096, char(0x5a)));
         }},
    };
    // Each case gets its own temporary directory, so set-aside copies from one case never count in
    // the other.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1String(JournalFile::kFileName));
        c.damage(path);
        QFile before(path);
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        // The damaged bytes are kept to check that the set-aside copy matches them byte for byte.
        const QByteArray damagedBytes = before.readAll();
        before.close();

        ScriptedHall h(path);
        Told told(*h.journal);
        // Only these five events are raised after the damaged file is found, so the new file must
        // hold exactly five.
        raiseTickets(h, 5);
        ASSERT_TRUE(h.journal->flush());
        const QStringList kept = damagedCopies(dir);
        ASSERT_EQ(kept.size(), 1) << QDir(dir.path()).entryList().join(' ').toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^journal\\.sqlite\\.damaged-\\d{6}-\\d{6}$"))
                        .match(kept[0])
                        .hasMatch())
            << kept[0].toStdString();
        QFile aside(dir.filePath(kept[0]));
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), damagedBytes) << "set aside as it was";
        EXPECT_EQ(sqlValue(path, "SELECT count(*) FROM events").toInt(), 5);
        EXPECT_EQ(sqlValue(path, "PRAGMA integrity_check").toString(), "ok");
        const QStringList problems = told.get(told.problems);
        ASSERT_EQ(problems.size(), 1);
        // The single problem message names the set-aside file, so the operator can find it.
        EXPECT_TRUE(problems[0].contains(kept[0])) << problems[0].toStdString();
    }
}

TEST(JournalFailures, NoRoomKeepsEventsBoundedAndNeverTouchesTheDisk)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(JournalFile::kFileName));
    Journal::Options o;
    // With maxWaiting at 10 the events held in memory are capped, and anything beyond the cap is
    // counted as dropped.
    o.reserveBytes = qint64(1) << 60; // more than any disk has: the day file keeps the room
    o.maxWaiting = 10;
    ScriptedHall h(path, o);
    Told told(*h.journal);
    raiseTickets(h, 25);
    h.journal->flush();
    EXPECT_FALSE(h.journal->writing());
    // 25 events raised: the first 10 are kept waiting and the other 15 are dropped, 10 + 15 = 25.
    EXPECT_EQ(h.journal->waiting(), 10);
    EXPECT_EQ(h.journal->dropped(), 15);
    EXPECT_FALSE(QFile::exists(path));
    // More events while the room is still lacking must not bring a second problem message.
    raiseTickets(h, 5, 25);
    h.journal->flush();
    const QStringList problems = told.get(told.problems);
    ASSERT_EQ(problems.size(), 1) << "told once";
    EXPECT_TRUE(problems[0].contains("free")) << problems[0].toStdString();
}

struct TmpfsMount
{
    // Mounts only when running as root and the mount succeeds. Otherwise mounted stays false and
    // the destructor does nothing.
    explicit TmpfsMount(const QString& dir, const char* options)
        : path(QFile::encodeName(dir)),
          mounted(::geteuid() == 0 && ::mount("tmpfs", path.constData(), "tmpfs", 0, options) == 0)
    {
    }
    ~TmpfsMount()
    {
        if (mounted)
            ::umount2(path.constData(), MNT_DETACH);
    }
    QByteArray path;
    bool mounted;
};

TEST(JournalFailures, FullDiskWaitsInMemoryAndCatchesUp)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data));
    TmpfsMount disk(data, "size=1m");
    if (!disk.mounted)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    const QString path = QDir(data).filePath(QLatin1String(JournalFile::kFileName));
    Journal::Options o;
    // The default reserve is turned off, so the journal writes until the tmpfs itself refuses.
    o.reserveBytes = 0; // the disk really fills
    o.retryEvery = std::chrono::milliseconds(100);
    ScriptedHall h(path, o);
    Told told(*h.journal);
    raiseTickets(h, 50);
    // These 50 events are on disk before the filler takes the remaining room.
    ASSERT_TRUE(h.journal->flush());

    QFile filler(QDir(data).filePath(QStringLiteral("filler")));
    // Fills the disk to the last block; again after the journal failed, since a failed write may give
    // some of its room back.
    auto fill = [&] {
        // Unbuffered, so each write reaches the file system and the loop ends at the first short
        // write, when the tmpfs is full.
        ASSERT_TRUE(filler.open(QIODevice::Append | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        filler.close();
    };
    fill();
    // The hall raises on; every raise returns at once whatever the disk does.
    QElapsedTimer slowest;
    std::vector<qint64> raiseNs;
    int raised = 50;
    auto raiseRound = [&] {
        for (int i = 0; i < 100; ++i) {
            slowest.start();
            raiseTickets(h, 1, raised++);
            raiseNs.push_back(slowest.nsecsElapsed());
        }
        h.journal->flush();
    };
    // A round that leaves the journal still writing means the disk did not fill yet, so another
    // round follows. After the first failure the disk is filled again and one more round runs
    // before the loop stops.
    for (int round = 0; round < 40; ++round) {
        raiseRound();
        if (h.journal->writing())
            continue;
        fill();
        raiseRound();
        break;
    }
    ASSERT_FALSE(h.journal->writing()) << "the disk never filled";
    EXPECT_GT(h.journal->waiting(), 0);
    // On a loaded machine any single raise may be descheduled; the typical one shows a wait for the disk.
    std::sort(raiseNs.begin(), raiseNs.end());
    // The median raise, the middle of the sorted times, must stay under 200000 ns (0.2 ms).
    EXPECT_LT(raiseNs[raiseNs.size() / 2], 200'000) << "raises wait for the disk";
    raiseTickets(h, 100, raised);
    raised += 100;
    h.journal->flush();
    // Several rounds of raises went by during the failure, but only one problem is told.
    EXPECT_EQ(told.get(told.problems).size(), 1) << "told once";
    EXPECT_EQ(sqlValue(path, "PRAGMA integrity_check").toString(), "ok");

    // Removing the filler gives the room back, and the journal's 100 ms retry then writes
    // everything that was waiting.
    ASSERT_TRUE(QFile::remove(filler.fileName()));
    ASSERT_TRUE(waitFor([&] { return h.journal->writing() && h.journal->waiting() == 0; }, 10000));
    // The event count, the count of distinct seq values and the highest seq must all equal the
    // number raised, so every event is there exactly once.
    EXPECT_EQ(sqlValue(path, "SELECT count(*) || '/' || count(DISTINCT seq) || '/' || max(seq) FROM events")
                  .toString(),
              QStringLiteral("%1/%1/%1").arg(raised));
    EXPECT_EQ(sqlValue(path, "SELECT count(*) FROM tickets").toInt(), raised);
    const QStringList recoveries = told.get(told.recoveries);
    ASSERT_EQ(recoveries.size(), 1);
    EXPECT_EQ(h.journal->dropped(), 0);
    EXPECT_EQ(sqlValue(path, "PRAGMA integrity_check").toString(), "ok");
}

// The hall on the fake clock with its journal file made read-only under it: customers are served all
// along, the operator reads it once on the status line, and the journal has every event afterwards.
TEST(JournalFailures, ReadOnlyJournalTheHallGoesOn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a read-only bind mount needs root";
    QByteArray file;
    bool bound = false;
    FakeHall::Setup setup;
    // Runs on the data directory before the hall starts. It creates the journal file so there is a
    // file to bind-mount read-only over itself.
    setup.prepare = [&](const QString& dataDir) {
        const QString path = QDir(dataDir).filePath(QLatin1String(JournalFile::kFileName));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ro-prep"));
            QString why;
            EXPECT_EQ(JournalFile::openForWriting(db, path, false, &why), JournalFile::Opened::Ok)
                << why.toStdString();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("ro-prep"));
        file = QFile::encodeName(path);
        // The file is bound onto itself and then remounted read-only; bound is true only when both
        // steps succeed.
        bound = ::mount(file.constData(), file.constData(), nullptr, MS_BIND, nullptr) == 0 &&
                ::mount(nullptr, file.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    };
    FakeHall h(setup);
    // Declared after the hall, so it is destroyed first and the mount is gone before the hall is
    // torn down, on every return path including skips and failed asserts.
    struct Unbind
    {
        QByteArray& file;
        bool& bound;
        ~Unbind()
        {
            if (bound)
                ::umount2(file.constData(), MNT_DETACH);
        }
    } unbind{file, bound};
    if (!bound)
        GTEST_SKIP() << "bind mounts are not permitted here";
    ASSERT_TRUE(h.start());
    Journal* journal = h.branch.journal();
    ASSERT_NE(journal, nullptr);
    BusyHall busy(h, 3, 3000ms);
    for (int s = 0; s < 300; ++s)
        h.clock.advance(1000ms);
    // Waits for the writer thread to stop writing. processEvents then lets pending signals reach
    // the branch before its status line is read.
    ASSERT_TRUE(waitFor([&] { return !journal->writing(); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.branch.status(StatusPart::Message).contains("journal"))
        << h.branch.status(StatusPart::Message).toStdString();
    const size_t printedWhileReadOnly = h.sim.devices().tickets().size();
    EXPECT_GE(printedWhileReadOnly, 50u) << "the hall kept serving";

    // A plain unmount makes the file writable again. bound is cleared so the Unbind guard does not
    // unmount a second time.
    ASSERT_EQ(::umount2(file.constData(), 0), 0);
    bound = false;
    for (int s = 0; s < 60; ++s)
        h.clock.advance(1000ms);
    // Arrivals stop, then five more fake seconds let the last calls and finishes be raised before
    // the journal must catch up.
    busy.stop();
    h.clock.advance(5000ms);
    ASSERT_TRUE(waitFor([&] { return journal->writing() && journal->waiting() == 0; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.branch.status(StatusPart::Message).contains("written again"))
        << h.branch.status(StatusPart::Message).toStdString();
    const QString path = journal->path();
    // nextSeq less one is the number of events raised, so the journal must hold one row for each
    // of them and one ticket row per printed ticket.
    const quint64 raised = h.events->nextSeq() - 1;
    EXPECT_EQ(sqlValue(path, "SELECT count(*) FROM events").toULongLong(), raised);
    EXPECT_EQ(sqlValue(path, "SELECT count(*) FROM tickets").toULongLong(), h.sim.devices().tickets().size());
}

} // namespace
