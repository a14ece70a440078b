// The journal matches a ticket's print, calls, transfer and finish by the ticket's id, on a day where the
// numbers repeat: two keys issue "0001", a Reset starts the numbers again, a restored day brings back
// tickets under new ids, and the journal is restarted in the middle. And a journal from before the ids is
// upgraded in place, its waiting tickets still found by number.
#include "JournalFixture.h"

#include <gtest/gtest.h>

namespace {
class JournalById : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QLatin1String(JournalFile::kFileName));
    }
    // calls, transfers, state, first counter, finish counter of the ticket with this id.
    QString ticket(quint64 id) const
    {
        return sqlValue(path,
                        QStringLiteral("SELECT calls || ' ' || transfers || ' ' || state || ' ' ||"
                                       " coalesce(first_counter, '-') || ' ' ||"
                                       " coalesce(finish_counter, '-') FROM tickets WHERE hall_ticket = %1")
                            .arg(id))
            .toString();
    }
    QVariant value(const QString& sql) const { return sqlValue(path, sql); }

    QTemporaryDir dir;
    QString path;
};
} // namespace

TEST_F(JournalById, ADayOfRepeatedNumbersIsMatchedById)
{
    using E = HallEvent;
    ScriptedHall h(path);
    auto raise = [&](const HallEvent& e) { h.events.raise(e); };
    h.at(13, 9, 0, 0);
    raise(E::ticketIssued(255, 1, "0001", 1, 11));
    raise(E::ticketIssued(255, 2, "0001", 1, 12));
    raise(E::ticketPrinted(254, "0001", false, 12)); // key 2's was cut short, not key 1's
    raise(E::ticketPrinted(254, "0001", true, 11));
    h.at(13, 9, 5, 0);
    // Counter 3 calls key 2's 0001; the event's key would make a guess by number take key 1's.
    raise(E::numberCalled(3, "0001", 1, 1, 12));
    h.at(13, 9, 6, 0);
    raise(E::numberCalled(1, "0001", 1, 1, 11));
    h.at(13, 9, 8, 0);
    raise(E::numberTransferred(1, 2, "0001", 11));
    raise(E::ticketIssued(255, 1, "0002", 1, 13));
    h.at(13, 9, 9, 0);
    raise(E::callRepeated(3, "0001", 12));
    raise(E::numberFinished(3, "0001", 240, 12));
    // The journal restarts with ticket 11 transferred and 13 waiting: both found again by their ids.
    ASSERT_TRUE(h.journal->flush());
    h.open();
    h.at(13, 9, 10, 0);
    raise(E::numberCalled(2, "0001", 0, 1, 11));
    h.at(13, 9, 12, 0);
    raise(E::numberFinished(2, "0001", 120, 11));

    // A Reset: numbers start again, with new ids; 13 never came.
    h.at(13, 10, 0, 0);
    raise(E::dayReset());
    raise(E::ticketIssued(255, 1, "0001", 1, 14));
    h.at(13, 10, 5, 0);
    raise(E::numberCalled(1, "0001", 1, 1, 14));
    h.at(13, 10, 9, 0);
    raise(E::numberFinished(1, "0001", 240, 14));

    // The day before the Reset is restored: its tickets came back under ids no event had named.
    h.at(13, 11, 0, 0);
    raise(E::dayRestored(QDate(2026, 12, 13), QDateTime(QDate(2026, 12, 13), QTime(10, 0))));
    raise(E::ticketIssued(170, 2, "0002", 1, 22));
    h.at(13, 11, 5, 0);
    raise(E::numberCalled(4, "0002", 1, 2, 20)); // the restored 0002 of key 1
    raise(E::numberCalled(3, "0002", 2, 1, 22));
    h.at(13, 11, 9, 0);
    raise(E::numberFinished(3, "0002", 240, 22));
    ASSERT_TRUE(h.journal->flush());
    EXPECT_TRUE(h.journal->writing());

    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM tickets")), 5);
    EXPECT_EQ(ticket(11), "2 1 3 1 2"); // called at 1, transferred, called and finished at 2
    EXPECT_EQ(ticket(12), "1 0 3 3 3");
    EXPECT_EQ(ticket(13), "0 0 4 - -"); // closed uncalled by the Reset
    EXPECT_EQ(ticket(14), "1 0 3 1 1");
    EXPECT_EQ(ticket(22), "1 0 3 3 3");
    EXPECT_EQ(value(QStringLiteral("SELECT group_concat(printed) FROM (SELECT printed FROM tickets"
                                   " WHERE hall_ticket IN (11, 12) ORDER BY hall_ticket)")),
              "1,0");
    // The restored ticket's call is a visit without a ticket; every other visit has its own.
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM visits WHERE ticket IS NULL")), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT number FROM visits WHERE ticket IS NULL")), "0002");
    EXPECT_EQ(value(QStringLiteral("SELECT count(DISTINCT ticket) FROM visits")), 4);
    // The id is on every event about a ticket.
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM events WHERE hall_ticket IS NULL AND kind IN"
                                   " ('ticket issued', 'ticket printed', 'ticket cut short', 'number called',"
                                   " 'call repeated', 'number finished', 'number transferred')")),
              0);
    EXPECT_EQ(value(QStringLiteral("SELECT hall_ticket FROM events WHERE kind = 'call repeated'")), 12);
}

TEST_F(JournalById, AJournalFromBeforeTheIdsIsUpgradedAndItsWaitingTicketsStillFound)
{
    ScriptedHall h(path);
    h.at(13, 9, 0, 0);
    h.events.raise(HallEvent::ticketIssued(255, 1, "0001", 1));
    h.events.raise(HallEvent::ticketIssued(255, 2, "0001", 1));
    ASSERT_TRUE(h.journal->flush());
    h.events.unsubscribe(*h.journal);
    h.journal.reset();
    // As version 2 left it: no id columns.
    value(QStringLiteral("ALTER TABLE events DROP COLUMN hall_ticket"));
    value(QStringLiteral("ALTER TABLE tickets DROP COLUMN hall_ticket"));
    value(QStringLiteral("UPDATE meta SET value = '2' WHERE name = 'schema_version'"));
    ASSERT_EQ(
        value(QStringLiteral("SELECT count(*) FROM pragma_table_info('tickets') WHERE name = 'hall_ticket'")),
        0);

    // The program, upgraded, gave the day's tickets ids the old journal never saw.
    h.open();
    h.at(13, 9, 5, 0);
    h.events.raise(HallEvent::numberCalled(3, "0001", 2, 1, 7));
    h.at(13, 9, 6, 0);
    h.events.raise(HallEvent::numberTransferred(3, 1, "0001", 7));
    h.at(13, 9, 7, 0);
    h.events.raise(HallEvent::numberCalled(1, "0001", 0, 1, 7));
    h.events.raise(HallEvent::numberFinished(1, "0001", 60, 7));
    ASSERT_TRUE(h.journal->flush());
    EXPECT_TRUE(h.journal->writing());

    EXPECT_EQ(value(QStringLiteral("SELECT value FROM meta WHERE name = 'schema_version'")),
              QString::number(JournalFile::kSchemaVersion));
    EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM tickets WHERE hall_ticket IS NOT NULL")), 0);
    // Key 2's 0001, by the number's guess; then by its id through the transfer.
    EXPECT_EQ(value(QStringLiteral("SELECT calls || ' ' || transfers || ' ' || state FROM tickets"
                                   " WHERE key = 2")),
              "2 1 3");
    EXPECT_EQ(value(QStringLiteral("SELECT state FROM tickets WHERE key = 1")), 0);
}
