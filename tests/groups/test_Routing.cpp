// The routing lookups over small queue fixtures, one table of cases; the key-queue sort against the
// plain exchange of every pair on random queues.
#include "SortReference.h"
#include "groups/Routing.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Routing;

namespace {
// A fresh queue state with empty primary and secondary group lists for each case. After
// InitDefault, keys 1 and 2 have WritePos 1, and key 3 and table 5 behave as having no queue.
struct Fixture
{
    QueueState q;
    GroupConfig groups;
    SecondaryGroups secondary;

    Fixture() { q.InitDefault(); }
    // Sets only the number and state of one slot and leaves WritePos alone. Cases that append or
    // move into a record set WritePos themselves.
    void put(QueueRecord& rec, int slot, const char* number, quint8 state)
    {
        rec.setNumber(slot, number);
        rec.State[slot] = state;
    }
    // These return references, so what a case writes through them lands in the shared QueueState
    // that the routing calls read.
    QueueRecord& key(int k) { return q.KeyQueue[k]; }
    QueueRecord& table(int t) { return q.TableQueue[t]; }
};

// setup and check may be empty and are then skipped. run folds its answer into one qint64,
// sometimes as a*10+b or a*100+b*10+c, so one expected value covers several lookups.
struct Case
{
    const char* name;
    std::function<void(Fixture&)> setup;
    std::function<qint64(Fixture&)> run;
    qint64 expected;
    std::function<void(Fixture&)> check;
};

// Key 1: 0005 and 0007 waiting in slots 3 and 4 behind two done slots.
void twoWaitingOnKey1(Fixture& f)
{
    // States as the cases use them: 1 waiting, 2 and 3 called, 4 done. Slots 1 to 4 are filled, so
    // the next append goes to slot 5.
    f.put(f.key(1), 1, "0001", 4);
    f.put(f.key(1), 2, "0002", 4);
    f.put(f.key(1), 3, "0005", 1);
    f.put(f.key(1), 4, "0007", 1);
    f.key(1).WritePos = 5;
}

// Each entry gives, in order, name, setup, run, expected and check.
const Case kCases[] = {
    {"waiting slot makes a table active",
     [](Fixture& f) {
         twoWaitingOnKey1(f);
         // A waiting slot at table 2 means the move must refuse. It returns 0 and key 1's slot 3
         // stays waiting.
         f.put(f.table(2), 9, "0003", 1);
     },
     [](Fixture& f) { return MoveKeyToTable(f.q, 1, 2); }, 0,
     [](Fixture& f) { EXPECT_EQ(f.key(1).State[3], 1); }},
    {"called slot (2) makes a table active",
     [](Fixture& f) {
         twoWaitingOnKey1(f);
         f.put(f.table(2), 9, "0003", 2);
     },
     [](Fixture& f) { return MoveKeyToTable(f.q, 1, 2); },
     0,
     {}},
    {"called slot (3) makes a table active",
     [](Fixture& f) {
         twoWaitingOnKey1(f);
         f.put(f.table(2), 9, "0003", 3);
     },
     [](Fixture& f) { return MoveKeyToTable(f.q, 1, 2); },
     0,
     {}},
    {"move to an idle table",
     [](Fixture& f) {
         twoWaitingOnKey1(f);
         // Table 2 holds only a done slot. The move takes key 1's first waiting slot (slot 3,
         // 0005) and writes it at the table's WritePos 2, which then becomes 3. It marks the key
         // slot done and leaves slot 4 waiting.
         f.put(f.table(2), 1, "0009", 4);
         f.table(2).WritePos = 2;
     },
     [](Fixture& f) { return MoveKeyToTable(f.q, 1, 2); }, 1,
     [](Fixture& f) {
         EXPECT_EQ(f.table(2).number(2), "0005");
         EXPECT_EQ(f.table(2).State[2], 1);
         EXPECT_EQ(f.table(2).WritePos, 3);
         EXPECT_EQ(f.key(1).State[3], 4);
         EXPECT_EQ(f.key(1).State[4], 1);
     }},
    {"move from a key with nothing waiting", {}, [](Fixture& f) { return MoveKeyToTable(f.q, 1, 2); }, 0, {}},
    {"move to a table without a queue", twoWaitingOnKey1,
     [](Fixture& f) { return MoveKeyToTable(f.q, 1, 5); }, 0,
     [](Fixture& f) { EXPECT_EQ(f.key(1).State[3], 1); }},
    {"move from a key without a queue", {}, [](Fixture& f) { return MoveKeyToTable(f.q, 3, 1); }, 0, {}},
    {"append at 999 wraps to 1", [](Fixture& f) { f.key(1).WritePos = 999; },
     [](Fixture& f) {
         // 999 is the last slot. The append writes there, then WritePos wraps to 1.
         AppendToKeyQueue(f.q, 1, "0012");
         return f.key(1).WritePos;
     },
     1,
     [](Fixture& f) {
         EXPECT_EQ(f.key(1).number(999), "0012");
         EXPECT_EQ(f.key(1).State[999], 1);
     }},
    {"append pads and cuts to four",
     {},
     [](Fixture& f) {
         // "12" is padded with blanks to "12  " and "12345" is cut to "1234". Two appends move
         // WritePos from 1 to 3.
         AppendToKeyQueue(f.q, 2, "12");
         AppendToKeyQueue(f.q, 2, "12345");
         return f.key(2).WritePos;
     },
     3,
     [](Fixture& f) {
         EXPECT_EQ(f.key(2).number(1), "12  ");
         EXPECT_EQ(f.key(2).number(2), "1234");
     }},
    {"append to a key without a queue",
     {},
     [](Fixture& f) {
         // Key 0 is out of range and key 3 has no queue. Neither append may touch keys 1 or 2,
         // which the check sees by their WritePos still being 1.
         AppendToKeyQueue(f.q, 0, "0001");
         AppendToKeyQueue(f.q, 3, "0001");
         return KeyHasWaiting(f.q, 3);
     },
     0,
     [](Fixture& f) {
         EXPECT_EQ(f.key(1).WritePos, 1);
         EXPECT_EQ(f.key(2).WritePos, 1);
     }},
    {"first waiting of a table",
     [](Fixture& f) {
         // A called slot (3) at slot 4 is not waiting, so the first waiting slot is 7.
         f.put(f.table(1), 4, "0001", 3);
         f.put(f.table(1), 7, "0002", 1);
     },
     [](Fixture& f) { return FirstWaitingOfTable(f.q, 1); },
     7,
     {}},
    {"first waiting of table 0 or 5",
     [](Fixture& f) { f.put(f.table(1), 1, "0001", 1); },
     [](Fixture& f) { return FirstWaitingOfTable(f.q, 0) + FirstWaitingOfTable(f.q, 5); },
     0,
     {}},
    {"first waiting of key 1", twoWaitingOnKey1, [](Fixture& f) { return FirstWaitingOfKey(f.q, 1); }, 3, {}},
    {"key has waiting",
     twoWaitingOnKey1,
     [](Fixture& f) { return KeyHasWaiting(f.q, 1) * 10 + KeyHasWaiting(f.q, 2); },
     10,
     {}},
    {"table without a queue is active", {}, [](Fixture& f) { return qint64(TableHasActive(f.q, 5)); }, 1, {}},
    {"table with done and empty slots is idle",
     [](Fixture& f) { f.put(f.table(3), 1, "0001", 4); },
     [](Fixture& f) { return qint64(TableHasActive(f.q, 3)); },
     0,
     {}},
    {"find skips done slots",
     [](Fixture& f) {
         // Slot 2 matches but is done, so the search goes on to the called slot 5.
         f.put(f.table(1), 2, "0012", 4);
         f.put(f.table(1), 5, "0012", 3);
     },
     [](Fixture& f) { return FindNumberOfTable(f.q, 1, "0012"); },
     5,
     {}},
    {"find compares all four characters",
     [](Fixture& f) { f.put(f.table(1), 2, "12", 1); },
     [](Fixture& f) { return FindNumberOfTable(f.q, 1, "12") * 10 + FindNumberOfTable(f.q, 1, "12  "); },
     2,
     {}},
    {"find on table 9", {}, [](Fixture& f) { return FindNumberOfTable(f.q, 9, "    "); }, 0, {}},
    {"close called slots",
     [](Fixture& f) {
         // The first close turns the called slots 1 and 2 into done and keeps slot 3 waiting. A
         // second close on the same table, with nothing called left, returns 1, as table 7 does.
         f.put(f.table(4), 1, "0001", 2);
         f.put(f.table(4), 2, "0002", 3);
         f.put(f.table(4), 3, "0003", 1);
     },
     [](Fixture& f) { return CloseCalledOfTable(f.q, 4); }, 0,
     [](Fixture& f) {
         EXPECT_EQ(f.table(4).State[1], 4);
         EXPECT_EQ(f.table(4).State[2], 4);
         EXPECT_EQ(f.table(4).State[3], 1);
         EXPECT_EQ(CloseCalledOfTable(f.q, 4), 1);
     }},
    {"close on table 7", {}, [](Fixture& f) { return CloseCalledOfTable(f.q, 7); }, 1, {}},
    {"primary pull from the lowest key that waits",
     [](Fixture& f) {
         // Lists 0 and 1 both name table 3, once as "03". Only key 2 has a number waiting, so that
         // number moves into table 3's slot 1 and key 2's slot 6 becomes done.
         f.groups.cboTables[0] = {"03"};
         f.groups.cboTables[1] = {"3"};
         f.put(f.key(2), 6, "0006", 1);
     },
     [](Fixture& f) { return PullForTablePrimary(f.q, f.groups, 3); }, 1,
     [](Fixture& f) {
         EXPECT_EQ(f.table(3).number(1), "0006");
         EXPECT_EQ(f.key(2).State[6], 4);
     }},
    {"primary pull answers its last try, not its success",
     [](Fixture& f) {
         // Both keys list table 3 and both have numbers waiting. Only key 1's 0005 moves, key 2's
         // 0001 stays waiting, and the answer is 0 even though a ticket moved.
         f.groups.cboTables[0] = {"3"};
         f.groups.cboTables[1] = {"3"};
         twoWaitingOnKey1(f);
         f.put(f.key(2), 1, "0001", 1);
     },
     [](Fixture& f) { return PullForTablePrimary(f.q, f.groups, 3); }, 0,
     [](Fixture& f) {
         EXPECT_EQ(f.table(3).number(1), "0005"); // one ticket moved, from key 1
         EXPECT_EQ(f.table(3).State[2], 0);
         EXPECT_EQ(f.key(2).State[1], 1);
         EXPECT_EQ(PullForTableSecondary(f.q, f.secondary, 3), 0);
     }},
    {"primary pull ignores lists that are no numbers or other tables",
     [](Fixture& f) {
         // "x3" is no number and "4" names another table, so neither call finds key 1's waiting
         // numbers for table 3.
         f.groups.cboTables[0] = {"x3", "4"};
         twoWaitingOnKey1(f);
     },
     [](Fixture& f) {
         return PullForTablePrimary(f.q, f.groups, 3) + PrimaryKeyHasWaiting(f.q, f.groups, 3);
     },
     0,
     {}},
    {"secondary pull",
     [](Fixture& f) {
         // The list names table 1 as "01" and key 2 has 0002 waiting, so the secondary pull
         // succeeds.
         f.secondary.cboTables[1] = {"01"};
         f.put(f.key(2), 2, "0002", 1);
     },
     [](Fixture& f) { return PullForTableSecondary(f.q, f.secondary, 1); },
     1,
     {}},
    {"key waiting questions",
     [](Fixture& f) {
         // Expected 10 decodes as primary 0, secondary 1, primary 0. Primary list 1 points at key
         // 2, which is empty. Secondary list 0 points at key 1, which has two waiting.
         f.groups.cboTables[1] = {"2"};
         f.secondary.cboTables[0] = {"2"};
         f.groups.cboTables[2] = {"4"};
         twoWaitingOnKey1(f);
     },
     [](Fixture& f) {
         return PrimaryKeyHasWaiting(f.q, f.groups, 2) * 100 +
                SecondaryKeyHasWaiting(f.q, f.secondary, 2) * 10 +
                PrimaryKeyHasWaiting(f.q, f.groups, 4); // key 3 is listed but never has a queue
     },
     10,
     {}},
    {"direct pull takes the group's print key",
     [](Fixture& f) {
         // Group 2 serves table 2 with print key 2, where 0004 waits. That number goes into table
         // 2's slot 1.
         f.groups.cboDirect[1] = {"2"};
         f.groups.txtNumInDirect[1] = "2";
         f.put(f.key(2), 4, "0004", 1);
     },
     [](Fixture& f) { return PullForTableDirect(f.q, f.groups, 2); }, 1,
     [](Fixture& f) { EXPECT_EQ(f.table(2).number(1), "0004"); }},
    {"direct pull: an empty print key is key 0, a bad one is skipped",
     [](Fixture& f) {
         // Three groups name table 2 with print keys "x", "" and "300". None of them reaches key
         // 1, so its waiting slot 3 stays as it was and the pull returns 0.
         f.groups.cboDirect[0] = {"2"};
         f.groups.txtNumInDirect[0] = "x";
         f.groups.cboDirect[1] = {"2"};
         f.groups.txtNumInDirect[1] = "";
         f.groups.cboDirect[2] = {"2"};
         f.groups.txtNumInDirect[2] = "300";
         twoWaitingOnKey1(f);
     },
     [](Fixture& f) { return PullForTableDirect(f.q, f.groups, 2); }, 0,
     [](Fixture& f) { EXPECT_EQ(f.key(1).State[3], 1); }},
    {"sort four digits",
     [](Fixture& f) {
         // In four-digit order 1012 is below 2003, so the two waiting slots swap.
         f.put(f.key(1), 1, "2003", 1);
         f.put(f.key(1), 2, "1012", 1);
     },
     [](Fixture& f) {
         SortKeyQueue(f.q, f.groups, 1);
         return f.key(1).number(1).toLongLong();
     },
     1012,
     {}},
    {"sort three digits",
     [](Fixture& f) {
         // The expected result, 2003 ahead of 1012, shows that the three-digit reading ranks 2003
         // below 1012.
         f.groups.optLenNum[0] = true;
         f.put(f.key(1), 1, "1012", 1);
         f.put(f.key(1), 2, "2003", 1);
     },
     [](Fixture& f) {
         SortKeyQueue(f.q, f.groups, 1);
         return f.key(1).number(1).toLongLong();
     },
     2003,
     {}},
    {"sort leaves other states, zeros and blanks",
     [](Fixture& f) {
         // Only waiting slots with non-zero values move. 0009 and 0002 swap past the done 0001,
         // while 0000 and the blank slot keep their places. Sorting key 3, which has no queue,
         // must change nothing.
         f.put(f.key(2), 1, "0009", 1);
         f.put(f.key(2), 2, "0001", 4);
         f.put(f.key(2), 3, "0000", 1);
         f.put(f.key(2), 4, "    ", 1);
         f.put(f.key(2), 5, "0002", 1);
     },
     [](Fixture& f) {
         SortKeyQueue(f.q, f.groups, 2);
         SortKeyQueue(f.q, f.groups, 3);
         return f.key(2).number(1).toLongLong();
     },
     2,
     [](Fixture& f) {
         EXPECT_EQ(f.key(2).number(2), "0001");
         EXPECT_EQ(f.key(2).number(3), "0000");
         EXPECT_EQ(f.key(2).number(4), "    ");
         EXPECT_EQ(f.key(2).number(5), "0009");
     }},
    {"direction of a table in no list", {}, [](Fixture& f) { return f.groups.CheckGroupDR(3); }, 27, {}},
    {"direction: the first list decides",
     [](Fixture& f) {
         // List 2 also names table 3, but list 0 is consulted first and decides the result, 24.
         // The "x" before "03" is passed over.
         f.groups.cboDR[2] = {"3"};
         f.groups.cboDR[0] = {"x", "03"};
     },
     [](Fixture& f) { return f.groups.CheckGroupDR(3); },
     24,
     {}},
    {"direction down",
     [](Fixture& f) {
         // Table 3 appears only in list 1, which gives 25, against 27 when it is in no list.
         f.groups.cboDR[1] = {"1", "3"};
     },
     [](Fixture& f) { return f.groups.CheckGroupDR(3); },
     25,
     {}},
    {"group of a table in groups 2 and 5",
     [](Fixture& f) {
         // Groups 2 and 5 both hold table 4 (once as "04"). The answer is the first of them,
         // counted from 1.
         f.groups.cboDirect[1] = {"4"};
         f.groups.cboDirect[4] = {"04"};
     },
     [](Fixture& f) { return f.groups.SearchGroups(4); },
     2,
     {}},
    {"group of a table in none",
     [](Fixture& f) {
         // Neither "ab" nor the empty entry counts as table 0, so no group is found.
         f.groups.cboDirect[0] = {"ab", ""};
     },
     [](Fixture& f) { return f.groups.SearchGroups(0); },
     0,
     {}},
};
} // namespace

// Every case runs even after one fails, because EXPECT is used rather than ASSERT.
TEST(Routing, TableOfCases)
{
    for (const Case& c : kCases) {
        // Failure messages carry the case name, since the loop itself shows no index.
        SCOPED_TRACE(c.name);
        // A new fixture per case, so no case sees the slots, WritePos values or lists another case
        // left behind.
        auto f = std::make_unique<Fixture>();
        if (c.setup)
            c.setup(*f);
        // run comes before check, so check sees the state after the call. Some checks call routing
        // functions again on that state.
        EXPECT_EQ(c.run(*f), c.expected);
        if (c.check)
            c.check(*f);
    }
}

TEST(Routing, SortMatchesTheExchangeOfEveryPair)
{
    // A fixed seed produces the same sixty queues on every run, so a failing round can be
    // repeated.
    QRandomGenerator rng(20261212);
    // Forms that are not plain digits: blanks, zeros, NULs, blanks around digits, signs, fractions
    // and letters. Both sorts must read these the same way.
    static const QByteArray kOdd[] = {"    ", "0000", QByteArray(4, '\0'), " 12 ", "12  ", "ab12", "-5  ",
                                      "1.5 ", "0012"};
    auto a = std::make_unique<QueueRecord>();
    auto b = std::make_unique<QueueRecord>();
    for (int round = 0; round < 60; ++round) {
        // Every third round draws from 0..19 across up to all slots, so many numbers are equal.
        // Ties then test whether equal values are ever swapped.
        const int range = round % 3 == 0 ? 20 : 9999; // small ranges give many equal numbers
        // Between 1 and kSlots slots are filled. The rest stay as a default-constructed record
        // leaves them.
        const int filled = rng.bounded(1, QueueRecord::kSlots + 1);
        *a = QueueRecord();
        for (int j = 1; j <= filled; ++j) {
            // Half the entries are 1, so about half the slots are waiting and take part in the
            // sort.
            static const quint8 kStates[] = {0, 1, 1, 1, 1, 2, 3, 4};
            a->State[j] = kStates[rng.bounded(8)];
            // About one slot in ten gets an odd form instead of a zero-padded number.
            if (rng.bounded(10) == 0)
                a->setNumber(j, kOdd[rng.bounded(int(std::size(kOdd)))]);
            else
                a->setNumber(j, QByteArray::number(rng.bounded(range)).rightJustified(4, '0'));
            // Call times tell equal numbers apart.
            a->setCallTime(j, QByteArray::number(j));
            // Service seconds ride along with each slot, so a swap that moves only the number
            // shows up as a mismatch.
            a->setServiceSeconds(j, QByteArray::number(j % 97));
        }
        *b = *a;
        // Odd rounds use the three-digit reading. Since 60 is divisible by 6, every mix of small
        // or wide range with either reading occurs.
        const bool three = round % 2 == 1;
        SortKeyQueue(*a, three);
        referenceSortKeyQueue(*b, three);
        // ASSERT stops at the first round that differs, and the message names it.
        ASSERT_TRUE(*a == *b) << "round " << round;
    }
}

TEST(Routing, SortReadsEveryFormOfNumberAsTheExchangeDoes)
{
    // Forms the short reader takes (digits, blanks after them) and those it leaves to the general one:
    // blanks in front, tabs and CRs after, fractions rounded half to even, signs, NULs, letters.
    static const char kForms[][5] = {"7   ", "0007", "12  ", "12\t ",    "12\r ", " 12 ", "\t12 ",
                                     "1.5 ", "2.5 ", "9.99", ".5  ",     ".6  ",  "99.5", "-5  ",
                                     "+5  ", "5-  ", "1 2 ", "ab12",     "x012",  "x 12", "x1.5",
                                     "x.50", "    ", "0000", "\0\0\0\0", "12\0 ", "9999", "x999"};
    // a gets the sort under test and b the pair-by-pair reference, from the same starting record.
    auto a = std::make_unique<QueueRecord>();
    auto b = std::make_unique<QueueRecord>();
    for (const bool three : {false, true}) {
        *a = QueueRecord();
        // Every form several times over, in an order that is no sort of them.
        for (int j = 1; j <= QueueRecord::kSlots; ++j) {
            // All slots waiting, so the reference compares every pair and each form meets every
            // other form.
            a->State[j] = QueueRecord::Waiting;
            // kForms has 28 entries and 5 shares no factor with 28, so j*5 % 28 visits every form
            // once per 28 slots. For example, j=1 gives 5, j=2 gives 10 and j=6 gives 2. The
            // length 4 keeps embedded NULs, so "\0\0\0\0" stays four bytes.
            a->setNumber(j, QByteArray(kForms[size_t(j * 5) % std::size(kForms)], 4));
            // Distinct call times per slot make the two records differ whenever the sorts place
            // equal numbers differently.
            a->setCallTime(j, QByteArray::number(j));
        }
        *b = *a;
        SortKeyQueue(*a, three);
        referenceSortKeyQueue(*b, three);
        // EXPECT rather than ASSERT, so both readings are reported even if the first fails.
        EXPECT_TRUE(*a == *b) << "three digits " << three;
    }
}
