// A busy day of the whole hall on the fake clock, checked against the simulator's own record: every
// ticket it printed is in the journal once, and each journal wait is the simulator's call minus its press.
#include "FakeHall.h"
#include "JournalFixture.h"

#include "journal/ServiceLevels.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(BusyDay, EveryTicketOnceAndWaitsAreCallMinusTake)
{
    FakeHall h;
    // The simulator's record, on the fake clock: presses per dispenser in order, tickets per printer in
    // order, and the calls each counter was told to make.
    std::map<int, std::vector<std::pair<int, qint64>>> presses; // dispenser: (key, ms)
    std::map<int, std::vector<QByteArray>> printed;             // printer: numbers
    std::map<int, std::vector<std::pair<QByteArray, qint64>>> calls;
    QObject::connect(&h.sim, &HallSimulator::hallEvent, &h.sim, [&](const QString& event) {
        static const QRegularExpression press(
            QStringLiteral("^a customer presses key (\\d+) at dispenser (\\d+)"));
        static const QRegularExpression ticket(QStringLiteral("^printer (\\d+) printed ticket (\\d{4})"));
        static const QRegularExpression call(QStringLiteral("^counter (\\d+) is told to call (\\S+)"));
        const qint64 now = h.clock.now().toMSecsSinceEpoch();
        if (const auto m = press.match(event); m.hasMatch())
            presses[m.captured(2).toInt()].push_back({m.captured(1).toInt(), now});
        else if (const auto t = ticket.match(event); t.hasMatch())
            printed[t.captured(1).toInt()].push_back(t.captured(2).toLatin1());
        else if (const auto c = call.match(event); c.hasMatch())
            calls[c.captured(1).toInt()].push_back({c.captured(2).toLatin1(), now});
    });
    ASSERT_TRUE(h.start());
    BusyHall busy(h, 17, 12000ms);
    for (int s = 0; s < 8 * 3600; ++s)
        h.clock.advance(1000ms);
    busy.arrivals.setEnabled(false);
    for (int s = 0; s < 600; ++s)
        h.clock.advance(1000ms);
    busy.stop();
    Journal* journal = h.branch.journal();
    ASSERT_TRUE(journal->flush());
    const QString path = journal->path();

    // The simulator's tickets: the i-th press at a dispenser is the i-th ticket of its printer.
    struct SimTicket
    {
        int key;
        qint64 pressMs;
    };
    std::map<std::pair<int, QByteArray>, SimTicket> simTickets;
    for (const auto& [dispenser, printer] : {std::pair{255, 254}, std::pair{170, 253}})
        for (size_t i = 0; i < printed[printer].size() && i < presses[dispenser].size(); ++i) {
            const auto& [key, ms] = presses[dispenser][i];
            EXPECT_TRUE(simTickets.insert({{key, printed[printer][i]}, {key, ms}}).second);
        }
    ASSERT_GT(simTickets.size(), 1500u);

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("busyday"));
    db.setDatabaseName(path);
    ASSERT_TRUE(db.open());
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral(
            "SELECT key, number, count(*), min(taken_ms), min(first_call_ms), min(first_counter) FROM tickets"
            " GROUP BY key, number")));
        size_t inJournal = 0;
        int twice = 0, notPrinted = 0, checkedWaits = 0, wrongWaits = 0;
        while (q.next()) {
            ++inJournal;
            const int key = q.value(0).toInt();
            const QByteArray number = q.value(1).toString().toLatin1();
            twice += q.value(2).toInt() > 1;
            const auto it = simTickets.find({key, number});
            if (it == simTickets.end()) {
                ++notPrinted;
                continue;
            }
            if (q.value(4).isNull())
                continue;
            // The first call the simulator saw at that counter for that number after the press.
            const qint64 taken = q.value(3).toLongLong();
            const qint64 firstCall = q.value(4).toLongLong();
            const int counter = q.value(5).toInt();
            std::optional<qint64> simCall;
            for (const auto& [n, ms] : calls[counter])
                if (n == number && ms >= it->second.pressMs) {
                    simCall = ms;
                    break;
                }
            ASSERT_TRUE(simCall) << "no call of " << number.constData() << " at counter " << counter;
            ++checkedWaits;
            const qint64 journalWait = firstCall - taken;
            const qint64 simWait = *simCall - it->second.pressMs;
            if (std::abs(journalWait - simWait) > 1000) {
                ++wrongWaits;
                ADD_FAILURE() << "ticket " << key << "/" << number.constData() << ": journal " << journalWait
                              << " ms, simulator " << simWait << " ms";
            }
        }
        EXPECT_EQ(inJournal, simTickets.size());
        EXPECT_EQ(twice, 0);
        EXPECT_EQ(notPrinted, 0);
        EXPECT_GT(checkedWaits, 1000);
        EXPECT_EQ(wrongWaits, 0);
    }
    db.close();
    db = {};
    QSqlDatabase::removeDatabase(QStringLiteral("busyday"));

    // The service levels of the day agree with the tickets.
    LevelQuery query;
    query.from = query.to = h.clock.now().date();
    QString error;
    const auto levels = ServiceLevelReader(path).compute(query, &error);
    ASSERT_TRUE(levels) << error.toStdString();
    EXPECT_EQ(size_t(levels->total.tickets), simTickets.size());
    EXPECT_EQ(levels->total.called + levels->total.neverCalled, levels->total.tickets);
    EXPECT_GT(levels->total.finished, 1000);
    qint64 arrivals = 0;
    for (const LevelHour& hour : levels->perHour)
        arrivals += hour.arrivals;
    EXPECT_EQ(arrivals, levels->total.tickets);
}

} // namespace
