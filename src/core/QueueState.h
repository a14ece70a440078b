#pragma once

#include "core/PagedBlock.h"

#include <QByteArray>

#include <array>
#include <cstring>
#include <vector>

// One queue of the day: 999 slots of fixed-length texts, as saved to the day file, plus its write position.
struct QueueRecord
{
    static constexpr int kSlots = 999;
    static constexpr int kNumberLen = 4;
    static constexpr int kCallTimeLen = 20;
    static constexpr int kServiceLen = 4;

    enum SlotState : quint8
    {
        Empty = 0,
        Waiting = 1,
        Called = 2,
        CalledByHandler = 3,
        Done = 4
    };

    // The slots' fields, indexed by slot. Index 0 is unused so that slots keep their numbers 1..999.
    template <typename E> class Slots
    {
    public:
        E& operator[](size_t slot) { return m_p[slot]; }
        const E& operator[](size_t slot) const { return m_p[slot]; }
        // The fields of all slots lie side by side, slot 0 first, as in the day file's lines.
        E* data() { return m_p; }
        const E* data() const { return m_p; }
        static constexpr size_t size() { return kSlots + 1; }

    private:
        friend struct QueueRecord;
        explicit Slots(E* p) : m_p(p) {}
        E* m_p;
    };

    QueueRecord() = default;
    QueueRecord(const QueueRecord& other)
        : m_fields(other.m_fields), m_tickets(other.m_tickets), WritePos(other.WritePos)
    {
    }
    QueueRecord& operator=(const QueueRecord& other)
    {
        m_fields = other.m_fields;
        m_tickets = other.m_tickets;
        WritePos = other.WritePos;
        return *this;
    }
    // Same slots byte for byte and the same write position: what the day file holds, so the tickets' ids
    // (kept beside it) do not count.
    bool operator==(const QueueRecord& other) const
    {
        return WritePos == other.WritePos && m_fields == other.m_fields;
    }

private:
    struct Fields
    {
        std::array<quint8, kSlots + 1> state;
        std::array<std::array<char, kNumberLen>, kSlots + 1> number;
        std::array<std::array<char, kCallTimeLen>, kSlots + 1> callTime;
        std::array<std::array<char, kServiceLen>, kSlots + 1> serviceSeconds;
    };
    // On pages of their own: a queue takes memory only for the slots and fields the day writes.
    PagedBlock<Fields> m_fields;
    PagedBlock<std::array<quint64, kSlots + 1>> m_tickets;

public:
    // Texts start as NUL characters, states as Empty.
    Slots<quint8> State{m_fields->state.data()};
    Slots<std::array<char, kNumberLen>> Number{m_fields->number.data()};
    Slots<std::array<char, kCallTimeLen>> CallTime{m_fields->callTime.data()};
    Slots<std::array<char, kServiceLen>> ServiceSeconds{m_fields->serviceSeconds.data()};
    // The id of the ticket in each slot (QueueState::takeTicketId), 0 for none. It goes wherever the
    // slot's number goes, so every event about a ticket can say which one it is.
    Slots<quint64> Ticket{m_tickets->data()};
    qint16 WritePos = 1;

    QByteArray number(int slot) const { return QByteArray(Number[slot].data(), kNumberLen); }
    QByteArray callTime(int slot) const { return QByteArray(CallTime[slot].data(), kCallTimeLen); }
    QByteArray serviceSeconds(int slot) const { return QByteArray(ServiceSeconds[slot].data(), kServiceLen); }
    // Fixed-length assignment: a shorter text is padded with spaces, a longer one cut.
    void setNumber(int slot, const QByteArray& text) { assignFixed(Number[slot], text); }
    void setCallTime(int slot, const QByteArray& text) { assignFixed(CallTime[slot], text); }
    void setServiceSeconds(int slot, const QByteArray& text) { assignFixed(ServiceSeconds[slot], text); }
    bool numberIsBlank(int slot) const { return std::memcmp(Number[slot].data(), "    ", kNumberLen) == 0; }

    // The slot at WritePos takes the number (and its ticket's id), waiting; WritePos moves on and wraps
    // after 999. A full queue overwrites its oldest slots. Returns the slot used.
    int append(const QByteArray& number, quint64 ticket = 0);
    // The slot the next number takes: WritePos, or slot 1 when WritePos lies outside the record (from a
    // damaged file or a bad start number), so nothing is ever written outside it.
    int writeSlot();
    // The number in slot waits; WritePos moves past it and wraps after 999.
    void commit(int slot);
    // Every slot empty (blank number, state 0, no ticket) and WritePos 1; call times and service times
    // stay.
    void clear();
    int countInState(quint8 state) const;
    // The numbers this queue would hand out again if its write position went back to start: the slots
    // from start up to WritePos that already hold a number.
    std::vector<QByteArray> numbersReissuedFrom(int start) const;

    template <size_t N> static void assignFixed(std::array<char, N>& field, const QByteArray& text)
    {
        const size_t n = std::min<size_t>(N, size_t(text.size()));
        std::memcpy(field.data(), text.constData(), n);
        std::memset(field.data() + n, ' ', N - n);
    }
};

struct CounterDisplayEntry
{
    QByteArray Text;
    QByteArray SentText;
};

// How many tickets of each keypad wait and how many are done (index 0 unused): what the main window
// shows and what the dispenser polls carry.
struct KeypadCounts
{
    std::array<int, 3> waiting{};
    std::array<int, 3> done{};
};

// The queues and the small shared values around them: the day's state that the ledger saves.
struct QueueState
{
    static constexpr int kKeys = 2;
    static constexpr int kTables = 4;

    // Index 0 unused: KeyQueue[1..2], TableQueue[1..4], CounterDisplay[1..4].
    std::array<QueueRecord, kKeys + 1> KeyQueue{};
    std::array<QueueRecord, kTables + 1> TableQueue{};
    qint16 IssueCounter = 1;
    // The id the next ticket gets. Ids are never handed out twice in a data directory, so nothing resets
    // this: not a day reset, not InitDefault. The ledger keeps it beside the day file.
    quint64 nextTicketId = 1;
    std::array<CounterDisplayEntry, kTables + 1> CounterDisplay{};
    std::array<QByteArray, 3> boardLines{};
    qint16 nextPressCount = 0;
    qint16 callSlot = 0;

    // The main window's reset of the queues: every slot empty, every WritePos 1, IssueCounter 1.
    void InitDefault();
    // A new ticket's id.
    quint64 takeTicketId() { return nextTicketId++; }
    // Whether a keypad has issued a number since its queues were emptied.
    bool anyKeypadIssued() const;
    // The watch tick's count of the keypad queues: slots waiting (state 1) and done (state 4).
    KeypadCounts countKeypads() const;
};
