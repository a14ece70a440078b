#include "core/QueueState.h"

#include <cstring>

int QueueRecord::append(const QByteArray& number, quint64 ticket)
{
    const int slot = writeSlot();
    setNumber(slot, number);
    Ticket[slot] = ticket;
    commit(slot);
    return slot;
}

int QueueRecord::writeSlot()
{
    if (WritePos < 1 || WritePos > kSlots)
        WritePos = 1;
    return WritePos;
}

void QueueRecord::commit(int slot)
{
    State[slot] = Waiting;
    WritePos = qint16(slot >= kSlots ? 1 : slot + 1);
}

void QueueRecord::clear()
{
    for (int j = 1; j <= kSlots; ++j) {
        std::memcpy(Number[j].data(), "    ", kNumberLen);
        State[j] = Empty;
        // Read first: the pages of ids a day never wrote stay unallocated.
        if (Ticket[j] != 0)
            Ticket[j] = 0;
    }
    WritePos = 1;
}

int QueueRecord::countInState(quint8 state) const
{
    // Eight slots at a time: the views count every second and the link on every answer, all day.
    // A byte of x is zero where the slot is in the state; the top bit of ((b & 0x7f) + 0x7f) | b is set
    // exactly where b is not zero, with no carry into the next byte.
    constexpr quint64 kLow7 = 0x7f7f7f7f7f7f7f7fULL;
    constexpr quint64 kHigh = 0x8080808080808080ULL;
    const quint64 pattern = 0x0101010101010101ULL * state;
    const quint8* p = State.data();
    int n = 0;
    int j = 1;
    for (; j + 8 <= kSlots + 1; j += 8) {
        quint64 word;
        std::memcpy(&word, p + j, sizeof word);
        const quint64 x = word ^ pattern;
        // The top bits of the non-zero bytes, summed by one multiplication into the top byte.
        const quint64 nonZero = ((((x & kLow7) + kLow7) | x) & kHigh) >> 7;
        n += 8 - int((nonZero * 0x0101010101010101ULL) >> 56);
    }
    for (; j <= kSlots; ++j)
        n += p[j] == state;
    return n;
}

void QueueState::InitDefault()
{
    IssueCounter = 1;
    for (int k = 1; k <= kKeys; ++k)
        KeyQueue[k].clear();
    for (int t = 1; t <= kTables; ++t)
        TableQueue[t].clear();
}

std::vector<QByteArray> QueueRecord::numbersReissuedFrom(int start) const
{
    std::vector<QByteArray> out;
    for (int slot = std::max(start, 1); slot < std::min<int>(WritePos, kSlots + 1); ++slot)
        if (State[size_t(slot)] != Empty)
            out.push_back(number(slot));
    return out;
}

bool QueueState::anyKeypadIssued() const
{
    for (int k = 1; k <= kKeys; ++k)
        for (int slot = 1; slot <= QueueRecord::kSlots; ++slot)
            if (KeyQueue[size_t(k)].State[size_t(slot)] != QueueRecord::Empty)
                return true;
    return false;
}

KeypadCounts QueueState::countKeypads() const
{
    KeypadCounts counts;
    for (int k = 1; k <= kKeys; ++k) {
        counts.waiting[size_t(k)] = KeyQueue[size_t(k)].countInState(QueueRecord::Waiting);
        counts.done[size_t(k)] = KeyQueue[size_t(k)].countInState(QueueRecord::Done);
    }
    return counts;
}
