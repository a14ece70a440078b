#include "WaitSim.h"
#include "journal/WaitEstimate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// A hand-fed hall: events at given seconds after 09:00.
class Hall
{
public:
    WaitEstimate est;
    QDateTime at(double s) const
    {
        return QDateTime(QDate(2026, 12, 14), QTime(9, 0)).addMSecs(qint64(s * 1000));
    }
    void raise(double s, HallEvent e)
    {
        e.time = at(s);
        est.onHallEvent(e);
    }
    void ticket(double s, int key, int backlog)
    {
        raise(s, HallEvent::ticketIssued(255, key, "0001", backlog));
    }
    // A counter asks and is given a customer of key (0: nobody waiting).
    void next(double s, int counter, int key)
    {
        raise(s, HallEvent::counterAsked(counter));
        if (key != 0)
            raise(s, HallEvent::numberCalled(counter, "0001", key, 1));
    }
    std::optional<int> wait(double s, int key) const { return est.expectedWait(key, at(s)); }
};

TEST(WaitEstimate, NothingToGoByUntilACounterHasServedTheKey)
{
    Hall h;
    EXPECT_EQ(h.wait(0, 1), std::nullopt);
    h.ticket(0, 1, 1);
    h.ticket(10, 1, 2);
    EXPECT_EQ(h.wait(20, 1), std::nullopt);
    EXPECT_EQ(h.wait(20, 0), std::nullopt);
    EXPECT_EQ(h.wait(20, 3), std::nullopt);
    // Counter 1 serves key 1 only: key 2 still has nothing to go by.
    h.next(30, 1, 1);
    h.next(330, 1, 1);
    EXPECT_TRUE(h.wait(340, 1).has_value());
    EXPECT_EQ(h.wait(340, 2), std::nullopt);
    EXPECT_EQ(WaitEstimate::text(std::nullopt), QStringLiteral("wait unknown"));
}

TEST(WaitEstimate, NobodyAheadAndAFreeCounterIsNoWait)
{
    Hall h;
    h.ticket(0, 1, 1);
    h.next(10, 1, 1);
    h.next(250, 1, 0); // served, asks again and finds nobody
    EXPECT_EQ(h.est.waiting(1), 0);
    EXPECT_EQ(h.wait(260, 1), 0);
    EXPECT_EQ(WaitEstimate::text(0), QStringLiteral("no wait"));
}

TEST(WaitEstimate, CustomersAheadAtTheCountersPace)
{
    Hall h;
    // Two counters on key 1, each taking 240 s a customer.
    for (int i = 0; i < 6; ++i)
        h.ticket(i, 1, i + 1);
    h.next(10, 1, 1);
    h.next(10, 2, 1);
    h.next(250, 1, 1);
    h.next(250, 2, 1);
    EXPECT_EQ(h.est.waiting(1), 2);
    // At 250 both just called: the next two customers at 490, the new ticket (third) at 730.
    const auto w = h.wait(250, 1);
    ASSERT_TRUE(w);
    EXPECT_NEAR(*w, 480, 1);
    EXPECT_EQ(WaitEstimate::text(*w), QStringLiteral("wait ≈ 8 min"));
    // Time passing while both serve brings the calls nearer.
    EXPECT_NEAR(*h.wait(370, 1), 360, 1);
}

// Eight customers of key 1 and two counters at 240 s a customer, both serving since 250.
void twoCountersBusy(Hall& h)
{
    for (int i = 0; i < 8; ++i)
        h.ticket(i, 1, i + 1);
    h.next(10, 1, 1);
    h.next(10, 2, 1);
    h.next(250, 1, 1);
    h.next(250, 2, 1);
}

TEST(WaitEstimate, ACounterThatClosesNoLongerCounts)
{
    Hall both, closing, silent;
    for (Hall* h : {&both, &closing, &silent})
        twoCountersBusy(*h);
    const double later = 300 + WaitEstimate::kClosedAfterFinishS + 10;
    const int two = *both.wait(later, 1);

    // Counter 2 finishes and does not ask again: after a while only counter 1 is left.
    closing.raise(300, HallEvent::numberFinished(2, "0001", 50));
    // Just finished, so about to ask: sooner than while it served.
    EXPECT_LE(*closing.wait(310, 1), *both.wait(310, 1));
    const auto one = closing.wait(later, 1);
    ASSERT_TRUE(one);
    EXPECT_GT(*one, two * 3 / 2);

    // A unit going silent is out at once; answering again brings it back.
    silent.raise(300, HallEvent::unitSilent(2, true));
    EXPECT_NEAR(*silent.wait(later, 1), *one, 1);
    silent.raise(310, HallEvent::unitSilent(2, false));
    EXPECT_NEAR(*silent.wait(later, 1), two, 1);

    // The last counter closing leaves nothing to go by.
    closing.raise(400, HallEvent::numberFinished(1, "0001", 150));
    EXPECT_EQ(closing.wait(400 + WaitEstimate::kClosedAfterFinishS + 1, 1), std::nullopt);
}

TEST(WaitEstimate, ABreakIsNotTakenForASlowCustomer)
{
    Hall h;
    for (int i = 0; i < 40; ++i)
        h.ticket(i, 1, i + 1);
    double t = 10;
    for (int i = 0; i < 10; ++i, t += 240)
        h.next(t, 1, 1);
    const int before = *h.wait(t - 240, 1);
    // An hour away without a finish, then on: one customer's measure, bounded, not an hour.
    h.next(t - 240 + 3600, 1, 1);
    const int after = *h.wait(t - 240 + 3600, 1);
    EXPECT_GT(after, before);
    EXPECT_LT(after, before * 13 / 10);
}

TEST(WaitEstimate, ANewDayForgetsTheQueueButNotThePace)
{
    Hall h;
    for (int i = 0; i < 5; ++i)
        h.ticket(i, 1, i + 1);
    h.next(10, 1, 1);
    h.next(250, 1, 1);
    h.raise(300, HallEvent::newDay());
    EXPECT_EQ(h.est.waiting(1), 0);
    EXPECT_EQ(h.wait(310, 1), std::nullopt); // no counter open yet
    h.next(400, 1, 0);                       // opens, nobody waiting
    EXPECT_EQ(h.wait(410, 1), 0);
    h.ticket(420, 1, 1);
    h.ticket(421, 1, 2);
    EXPECT_TRUE(h.wait(422, 1).has_value()); // yesterday's pace goes on
}

// A day of two counters on key 1, 240 s a customer, with a queue all day; counter 2 takes lunch from
// 12:00 to 13:00. Runs until `until` on the day.
void regularDay(WaitEstimate& est, const QDate& day, const QTime& until)
{
    auto raise = [&](const QTime& t, HallEvent e) {
        e.time = QDateTime(day, t);
        est.onHallEvent(e);
    };
    raise(QTime(8, 0), HallEvent::newDay());
    std::array<bool, 3> serving{};
    for (QTime t(9, 0); t < QTime(17, 0) && t <= until; t = t.addSecs(240)) {
        raise(t, HallEvent::ticketIssued(255, 1, "0001", 30));
        for (int c = 1; c <= 2; ++c) {
            if (serving[size_t(c)])
                raise(t, HallEvent::numberFinished(c, "0001", 240));
            serving[size_t(c)] = c == 1 || t < QTime(12, 0) || t >= QTime(13, 0);
            if (serving[size_t(c)]) {
                raise(t, HallEvent::counterAsked(c));
                raise(t, HallEvent::numberCalled(c, "0001", 1, 1));
            }
        }
    }
}

TEST(WaitEstimate, ACounterIsExpectedAtItsUsualHours)
{
    const QDate today(2026, 12, 17);
    struct Case
    {
        QTime at;
        bool laterThanUnlearned; // counter 2's lunch ahead: later; its return ahead: sooner
    };
    for (const Case& c : {Case{QTime(11, 40), true}, Case{QTime(12, 20), false}}) {
        WaitEstimate learned, unlearned;
        for (int d = 3; d >= 1; --d)
            regularDay(learned, today.addDays(-d), QTime(23, 0));
        regularDay(learned, today, c.at);
        regularDay(unlearned, today, c.at);
        const auto withHours = learned.expectedWait(1, QDateTime(today, c.at));
        const auto without = unlearned.expectedWait(1, QDateTime(today, c.at));
        ASSERT_TRUE(withHours && without) << c.at.toString().toStdString();
        if (c.laterThanUnlearned)
            EXPECT_GT(*withHours, *without + 600) << c.at.toString().toStdString();
        else
            EXPECT_LT(*withHours, *without - 600) << c.at.toString().toStdString();
    }
}

TEST(WaitEstimate, SimulatedDaysMostlyWithinAQuarterOrTwoMinutes)
{
    // The bench runs many days for the figure; two days here, with a looser bound.
    const waitsim::Result r = waitsim::simulate(2, 7);
    EXPECT_GT(r.tickets, 300);
    EXPECT_LT(r.unknown, r.tickets / 20);
    EXPECT_GE(r.share(), 0.6) << r.within << " of " << r.tickets;
}

} // namespace

namespace {

// Counter 1 alone on key 1, its customers taking 100 s and 400 s by turns; it has just called the last
// one waiting at the returned time.
double quickAndSlowCustomers(Hall& h)
{
    double t = 10;
    for (int i = 0; i < 20; ++i) {
        h.ticket(t, 1, 1);
        h.next(t, 1, 1);
        t += i % 2 == 0 ? 100 : 400;
    }
    h.ticket(t, 1, 1);
    h.next(t, 1, 1);
    return t;
}

TEST(WaitEstimate, FewAheadTheWaitIsOneThatHappensNotTheMeanOfTwoThatDo)
{
    Hall h;
    const double t = quickAndSlowCustomers(h);
    ASSERT_EQ(h.est.waiting(1), 0);
    // The next ticket waits for the customer at the counter: 100 s or 400 s, never the mean of 250 s,
    // which would be off by more than two minutes either way.
    const int w = *h.wait(t + 1, 1);
    EXPECT_TRUE(std::abs(w - 99) <= 120 || std::abs(w - 399) <= 100) << w;
    // Once the customer has stayed longer than the quick ones do, the slow kind is the one left.
    EXPECT_NEAR(*h.wait(t + 150, 1), 250, 2);
    // The same hall asked again gives the same answer: the view does not flicker.
    EXPECT_EQ(h.wait(t + 1, 1), h.wait(t + 1, 1));
}

TEST(WaitEstimate, PastWaitsCorrectTheProjection)
{
    // The same hall with and without a record of past waits that were all 60 % longer than projected
    // (a hall where customers take longer once called than their counters' pace says).
    Hall plain, corrected;
    QJsonObject record = QJsonDocument::fromJson(plain.est.learned()).object();
    QJsonArray keys = record[QLatin1String("keys")].toArray();
    QJsonObject key1 = keys[0].toObject();
    QJsonArray bands;
    for (int b = 0; b < WaitEstimate::kWaitBands; ++b) {
        QJsonArray samples;
        for (int i = 0; i < int(WaitEstimate::kCorrectionMinSamples); ++i) {
            const double projected = 30.0 * (i + 1) * (b + 1);
            samples.append(QJsonArray{projected, projected * 1.6});
        }
        bands.append(samples);
    }
    key1[QLatin1String("bands")] = bands;
    keys[0] = key1;
    record[QLatin1String("keys")] = keys;
    ASSERT_TRUE(corrected.est.restore(QJsonDocument(record).toJson()));

    for (Hall* h : {&plain, &corrected})
        twoCountersBusy(*h);
    for (double at : {260.0, 370.0}) {
        // Longer, by the least factor that would have come close enough to all of them (a quarter short
        // of 1.6: 1.2), since a correction is made no larger than the past waits call for.
        const int before = *plain.wait(at, 1);
        EXPECT_NEAR(*corrected.wait(at, 1), before * 1.2, 2) << at;
    }
}

} // namespace
