#include "core/QueueState.h"

int QueueRecord::append(const QByteArray& number)
{
    const int slot = writeSlot();
    setNumber(slot, number);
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
    }
    WritePos = 1;
}

int QueueRecord::countInState(quint8 state) const
{
    int n = 0;
    for (int j = 1; j <= kSlots; ++j)
        n += State[j] == state;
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
