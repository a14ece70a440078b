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

    // The simulator's tickets as its printers printed them.
    std::map<std::pair<int, QByteArray>, int> simPrinted; // (printer, number): how often
    size_t simTickets = 0;
    for (const auto& [printer, numbers] : printed)
        for (const QByteArray& n : numbers) {
            ++simPrinted[{printer, n}];
            ++simTickets;
        }
    ASSERT_GT(simTickets, 1500u);

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("busyday"));
    db.setDatabaseName(path);
    ASSERT_TRUE(db.open());
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT dispenser, key, number, taken_ms, first_call_ms, "
                                          "first_counter FROM tickets WHERE printed = 1")));
        std::map<std::pair<int, QByteArray>, int> inJournal;
        int checkedWaits = 0, wrongWaits = 0;
        while (q.next()) {
            const int dispenser = q.value(0).toInt();
            const int key = q.value(1).toInt();
            const QByteArray number = q.value(2).toString().toLatin1();
            ++inJournal[{dispenser == 255 ? 254 : 253, number}];
            if (q.value(4).isNull())
                continue;
            const qint64 taken = q.value(3).toLongLong();
            const qint64 firstCall = q.value(4).toLongLong();
            const int counter = q.value(5).toInt();
            // The simulator's press behind it: the last of that key at that dispenser before the program
            // took it; its call: the first of that number at that counter from then on.
            std::optional<qint64> simPress, simCall;
            for (const auto& [k, ms] : presses[dispenser])
                if (k == key && ms <= taken)
                    simPress = ms;
            ASSERT_TRUE(simPress) << "no press behind " << key << "/" << number.constData();
            for (const auto& [n, ms] : calls[counter])
                if (n == number && ms >= *simPress) {
                    simCall = ms;
                    break;
                }
            ASSERT_TRUE(simCall) << "no call of " << number.constData() << " at counter " << counter;
            ++checkedWaits;
            const qint64 journalWait = firstCall - taken;
            const qint64 simWait = *simCall - *simPress;
            if (std::abs(journalWait - simWait) > 1000 && ++wrongWaits < 5)
                ADD_FAILURE() << "ticket " << key << "/" << number.constData() << ": journal " << journalWait
                              << " ms, simulator " << simWait << " ms";
        }
        EXPECT_EQ(inJournal, simPrinted) << "every printed ticket in the journal once";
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
    EXPECT_GE(size_t(levels->total.tickets), simTickets);
    EXPECT_EQ(levels->total.called + levels->total.neverCalled, levels->total.tickets);
    EXPECT_GT(levels->total.finished, 1000);
    qint64 arrivals = 0;
    for (const LevelHour& hour : levels->perHour)
        arrivals += hour.arrivals;
    EXPECT_EQ(arrivals, levels->total.tickets);
}

} // namespace
