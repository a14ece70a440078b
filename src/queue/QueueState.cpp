#include "queue/QueueState.h"

int QueueRecord::append(const QByteArray& number)
{
    int slot = WritePos;
    // A write position outside 1..999 (from a damaged file or a bad start number) would write outside
    // the record; it starts again at slot 1.
    if (slot < 1 || slot > kSlots)
        slot = 1;
    setNumber(slot, number);
    State[slot] = Waiting;
    WritePos = qint16(slot >= kSlots ? 1 : slot + 1);
    return slot;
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
