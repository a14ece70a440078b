#include "WaitSim.h"
#include "core/AtomicFile.h"
#include "journal/WaitEstimate.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QDate kFirstDay(2026, 3, 2);

// Passes the day's events on to a second estimator and, after each, holds both estimators' waits side by
// side: what a program that ran through says, and what one started again says.
class SideBySide : public HallEventSink
{
public:
    SideBySide(const WaitEstimate& ranThrough, WaitEstimate& restarted, bool passNewDay)
        : m_ranThrough(ranThrough), m_restarted(restarted), m_passNewDay(passNewDay)
    {
    }
    void onHallEvent(const HallEvent& e) override
    {
        if (e.kind != HallEvent::Kind::NewDay || m_passNewDay)
            m_restarted.onHallEvent(e);
        // Where the estimate matters: as a ticket is taken, and as the queue moves.
        if (e.kind != HallEvent::Kind::TicketIssued && e.kind != HallEvent::Kind::NumberCalled)
            return;
        for (int key = 1; key <= WaitEstimate::kKeys; ++key) {
            const auto a = m_ranThrough.expectedWait(key, e.time);
            const auto b = m_restarted.expectedWait(key, e.time);
            ++compared;
            if (a != b && differences++ == 0)
                first = QStringLiteral("key %1 at %2: %3 against %4")
                            .arg(key)
                            .arg(e.time.toString(Qt::ISODate))
                            .arg(a ? QString::number(*a) : QStringLiteral("none"))
                            .arg(b ? QString::number(*b) : QStringLiteral("none"));
        }
    }
    int compared = 0;
    int differences = 0;
    QString first;

private:
    const WaitEstimate& m_ranThrough;
    WaitEstimate& m_restarted;
    bool m_passNewDay;
};

// Three simulated days; the fourth day's events come next from rng.
void learnThreeDays(WaitEstimate& est, std::mt19937_64& rng)
{
    for (int d = 0; d < 3; ++d)
        waitsim::Day(rng, est, kFirstDay.addDays(d), waitsim::kDefaultSigma).run();
}

TEST(LearnedWaits, AStartNextMorningEstimatesAsTheProgramThatRanThrough)
{
    // Started again before midnight passed (the day learned at the midnight event) or the next morning
    // (no midnight seen: the day learned from the first event of a later date).
    for (const bool midnightSeen : {true, false}) {
        SCOPED_TRACE(midnightSeen ? "midnight seen" : "started the next morning");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QLatin1String(WaitEstimate::kFileName));
        std::mt19937_64 rng(11);
        // The program that runs through keeps no file (its saves would only slow the test down); the
        // one that ended wrote what it learned as it ends.
        WaitEstimate ranThrough;
        learnThreeDays(ranThrough, rng);
        {
            WaitEstimate ended(path);
            ASSERT_TRUE(ended.restore(ranThrough.learned()));
        }

        WaitEstimate restarted(path), fresh;
        SideBySide same(ranThrough, restarted, midnightSeen);
        SideBySide unlearned(ranThrough, fresh, midnightSeen);
        struct Both : HallEventSink
        {
            HallEventSink* a;
            HallEventSink* b;
            void onHallEvent(const HallEvent& e) override
            {
                a->onHallEvent(e);
                b->onHallEvent(e);
            }
        } both;
        both.a = &same;
        both.b = &unlearned;
        waitsim::Day(rng, ranThrough, kFirstDay.addDays(3), waitsim::kDefaultSigma, &both).run();

        EXPECT_GT(same.compared, 800);
        EXPECT_EQ(same.differences, 0) << same.first.toStdString();
        // The comparison has teeth: an estimator that learned nothing says otherwise often.
        EXPECT_GT(unlearned.differences, same.compared / 10);
        // And the restarted one learned the fourth day as the other did.
        EXPECT_EQ(restarted.learned(), ranThrough.learned());
    }
}

TEST(LearnedWaits, AMissingDamagedOrForeignRecordStartsFromNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray good;
    {
        std::mt19937_64 rng(5);
        WaitEstimate est;
        waitsim::Day(rng, est, kFirstDay, waitsim::kDefaultSigma).run();
        waitsim::Day(rng, est, kFirstDay.addDays(1), waitsim::kDefaultSigma).run();
        good = est.learned();
    }
    const QByteArray nothing = WaitEstimate().learned();
    ASSERT_NE(good, nothing);
    auto replaced = [&](const char* from, const char* to) {
        QByteArray b = good;
        const qsizetype at = b.indexOf(from);
        EXPECT_GE(at, 0) << from;
        return b.replace(at, qsizetype(strlen(from)), to);
    };
    struct Case
    {
        const char* what;
        std::optional<QByteArray> content; // none: no file
    };
    const Case cases[] = {
        {"no file", std::nullopt},
        {"empty", QByteArray()},
        {"cut short", good.left(good.size() / 2)},
        {"not JSON", QByteArray("\x00\xff garbage", 10)},
        {"another kind", replaced("quvelcall wait estimate", "something else")},
        {"a later version", replaced("\"version\":1", "\"version\":2")},
        {"a slot share above 1", replaced("\"usual\":[0,", "\"usual\":[7,")},
        {"a negative pace", replaced("\"pace\":", "\"pace\":-")},
        {"a key that is none", replaced("\"recentKeys\":[1", "\"recentKeys\":[9")},
        {"today not a date", replaced("\"today\":\"2026", "\"today\":\"x026")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QString::fromLatin1(c.what) + QStringLiteral(".json"));
        if (c.content) {
            ASSERT_TRUE(AtomicFile::write(path, *c.content));
        }
        WaitEstimate est(path);
        EXPECT_EQ(est.learned(), nothing);
        // Its next save replaces the record with a sound one.
        ASSERT_TRUE(est.save());
        ASSERT_TRUE(est.flush());
        QByteArray saved;
        ASSERT_TRUE(AtomicFile::read(path, &saved));
        EXPECT_TRUE(WaitEstimate().restore(saved));
    }
    // The sound record itself is taken whole.
    WaitEstimate est;
    EXPECT_TRUE(est.restore(good));
    EXPECT_EQ(est.learned(), good);
}

// The saves of a day (every half hour, and the day learned at the next midnight) are made while the
// estimate goes on learning; what the file holds is always a whole record, and the last save, handed over
// as the estimate ends, is what the next start reads.
TEST(LearnedWaits, SavesWhileTheHallGoesOnAndTheLastOneIsReadByTheNextStart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QLatin1String(WaitEstimate::kFileName));
    std::mt19937_64 rng(3);
    QByteArray atTheEnd;
    {
        WaitEstimate est(path);
        waitsim::Day(rng, est, kFirstDay, waitsim::kDefaultSigma).run();
        ASSERT_TRUE(est.flush());
        QByteArray during;
        ASSERT_TRUE(AtomicFile::read(path, &during));
        WaitEstimate fromDuring;
        EXPECT_TRUE(fromDuring.restore(during));
        EXPECT_NE(during, WaitEstimate().learned()) << "the day's saves hold what it learned";
        // The next day learns the first; the program ends at its close, before midnight.
        waitsim::Day(rng, est, kFirstDay.addDays(1), waitsim::kDefaultSigma).run();
        atTheEnd = est.learned();
    }
    WaitEstimate next(path);
    EXPECT_EQ(next.learned(), atTheEnd);
}

} // namespace
