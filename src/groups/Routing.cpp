#include "groups/Routing.h"

#include "core/RecordFile.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace Routing {
namespace {
constexpr int kSlots = QueueRecord::kSlots;

const QueueRecord* tableQueue(const QueueState& q, quint8 table)
{
    return table >= 1 && table <= QueueState::kTables ? &q.TableQueue[table] : nullptr;
}
const QueueRecord* keyQueue(const QueueState& q, quint8 key)
{
    return key >= 1 && key <= QueueState::kKeys ? &q.KeyQueue[key] : nullptr;
}
QueueRecord* tableQueue(QueueState& q, quint8 table)
{
    return const_cast<QueueRecord*>(tableQueue(std::as_const(q), table));
}
QueueRecord* keyQueue(QueueState& q, quint8 key)
{
    return const_cast<QueueRecord*>(keyQueue(std::as_const(q), key));
}

qint16 firstInState(const QueueRecord* rec, quint8 state)
{
    if (!rec)
        return 0;
    // memchr looks at many slots at a time: this runs on every answer of a counter.
    const quint8* first = rec->State.data() + 1;
    const void* at = std::memchr(first, state, size_t(kSlots));
    return at ? qint16(static_cast<const quint8*>(at) - first + 1) : 0;
}

template <size_t N>
qint16 anyKeyHasWaiting(const QueueState& q, const std::array<TableList, N>& lists, quint8 table)
{
    for (size_t i = 0; i < N; ++i) {
        if (!lists[i].isEmpty() && TableLists::holds(lists[i], table) && KeyHasWaiting(q, quint8(i + 1)) == 1)
            return 1;
    }
    return 0;
}

template <size_t N> qint16 pullFromLists(QueueState& q, const std::array<TableList, N>& lists, quint8 table)
{
    qint16 result = 0;
    for (size_t i = 0; i < N; ++i) {
        if (!lists[i].isEmpty() && TableLists::holds(lists[i], table))
            result = MoveKeyToTable(q, quint8(i + 1), table);
    }
    return result;
}

template <typename E>
void swapField(QueueRecord::Slots<E>& field, const std::vector<int>& taking, const std::vector<int>& from)
{
    std::vector<E> copy(taking.size());
    for (size_t k = 0; k < taking.size(); ++k)
        copy[k] = field[taking[size_t(from[k])]];
    for (size_t k = 0; k < taking.size(); ++k)
        field[taking[k]] = copy[k];
}
} // namespace

qint16 FirstWaitingOfTable(const QueueState& q, quint8 table)
{
    return firstInState(tableQueue(q, table), QueueRecord::Waiting);
}

qint16 FindNumberOfTable(const QueueState& q, quint8 table, const QByteArray& number)
{
    const QueueRecord* rec = tableQueue(q, table);
    if (!rec || number.size() != QueueRecord::kNumberLen)
        return 0;
    for (int j = 1; j <= kSlots; ++j) {
        if (rec->State[j] != QueueRecord::Done && rec->number(j) == number)
            return qint16(j);
    }
    return 0;
}

qint16 FirstWaitingOfKey(const QueueState& q, quint8 key)
{
    return firstInState(keyQueue(q, key), QueueRecord::Waiting);
}

qint16 KeyHasWaiting(const QueueState& q, quint8 key)
{
    return FirstWaitingOfKey(q, key) != 0 ? 1 : 0;
}

bool TableHasActive(const QueueState& q, quint8 table)
{
    const QueueRecord* rec = tableQueue(q, table);
    if (!rec)
        return true;
    for (int j = 1; j <= kSlots; ++j) {
        if (rec->State[j] != QueueRecord::Empty && rec->State[j] != QueueRecord::Done)
            return true;
    }
    return false;
}

qint16 MoveKeyToTable(QueueState& q, quint8 key, quint8 table)
{
    if (TableHasActive(q, table))
        return 0;
    const qint16 p = FirstWaitingOfKey(q, key);
    if (p == 0)
        return 0;
    QueueRecord& from = *keyQueue(q, key);
    const QByteArray number = from.number(p);
    from.State[p] = QueueRecord::Done;
    tableQueue(q, table)->append(number, from.Ticket[p]);
    return 1;
}

qint16 PrimaryKeyHasWaiting(const QueueState& q, const GroupConfig& groups, quint8 table)
{
    return anyKeyHasWaiting(q, groups.cboTables, table);
}

qint16 SecondaryKeyHasWaiting(const QueueState& q, const SecondaryGroups& secondary, quint8 table)
{
    return anyKeyHasWaiting(q, secondary.cboTables, table);
}

qint16 PullForTableDirect(QueueState& q, const GroupConfig& groups, quint8 table)
{
    qint16 result = 0;
    for (int g = 0; g < GroupConfig::kDirect; ++g) {
        if (groups.cboDirect[g].isEmpty() || !TableLists::holds(groups.cboDirect[g], table))
            continue;
        // A print key that is no number, or no byte, moves nothing and leaves the result as it was.
        const auto key = GroupConfig::keyOfBox(groups.txtNumInDirect[g]);
        if (!key || *key < 0 || *key > 255)
            continue;
        result = MoveKeyToTable(q, quint8(*key), table);
    }
    return result;
}

qint16 PullForTablePrimary(QueueState& q, const GroupConfig& groups, quint8 table)
{
    return pullFromLists(q, groups.cboTables, table);
}

qint16 PullForTableSecondary(QueueState& q, const SecondaryGroups& secondary, quint8 table)
{
    return pullFromLists(q, secondary.cboTables, table);
}

qint16 CloseCalledOfTable(QueueState& q, quint8 table)
{
    QueueRecord* rec = tableQueue(q, table);
    if (!rec)
        return 1;
    // Mostly there is nothing called to close: found out at memchr's pace.
    if (!firstInState(rec, QueueRecord::Called) && !firstInState(rec, QueueRecord::CalledByHandler))
        return 1;
    bool changed = false;
    for (int j = 1; j <= kSlots; ++j) {
        if (rec->State[j] == QueueRecord::Called || rec->State[j] == QueueRecord::CalledByHandler) {
            rec->State[j] = QueueRecord::Done;
            changed = true;
        }
    }
    return changed ? 0 : 1;
}

void AppendToKeyQueue(QueueState& q, quint8 key, const QByteArray& number, quint64 ticket)
{
    if (QueueRecord* rec = keyQueue(q, key))
        rec->append(number, ticket);
}

qint64 sortValue(const QByteArray& number, bool threeDigits)
{
    const QByteArray text = "0" + (threeDigits ? number.mid(1) : number);
    return RecordText::parseNumber(text).value_or(0);
}

namespace {
// sortValue of a slot's number, read from its characters where they lie. The usual forms (digits, then
// blanks to the right, or blanks only) are read here; anything else (a fraction, a blank before a digit,
// a NUL) takes the general reader, so both give the same value for every text.
int slotSortValue(const std::array<char, QueueRecord::kNumberLen>& number, bool threeDigits)
{
    const char* p = number.data() + (threeDigits ? 1 : 0);
    const int len = QueueRecord::kNumberLen - (threeDigits ? 1 : 0);
    int value = 0;
    int i = 0;
    for (; i < len && p[i] >= '0' && p[i] <= '9'; ++i)
        value = value * 10 + (p[i] - '0');
    for (; i < len; ++i) {
        if (p[i] != ' ' && p[i] != '\t' && p[i] != '\r')
            return int(sortValue(QByteArray(number.data(), QueueRecord::kNumberLen), threeDigits));
    }
    return value;
}

// The exchange does not keep equal numbers in their order; which of them lands where follows from
// playing the exchange itself. It is played on packed values (key above, index into keys below): a value
// is below a key's floor (the key with a zero index) exactly when its key is smaller. The pass for
// position i carries the smallest key met so far and leaves it, in exchange, at each later position
// that holds a still smaller key.
void playExchange(const std::vector<int>& keys, std::vector<int>& from)
{
    constexpr quint32 kIndexBits = 10;
    constexpr quint32 kIndexMask = (1u << kIndexBits) - 1;
    static_assert(kSlots <= kIndexMask);
    const size_t m = keys.size();
    std::vector<quint32> v(m);
    for (size_t k = 0; k < m; ++k)
        v[k] = quint32(keys[k]) << kIndexBits | quint32(k);

    // One pass's look at one position, without a branch: which way it goes is as good as random.
    const auto step = [](quint32& carried, quint32& floor, quint32& x) {
        const bool below = x < floor;
        const quint32 left = below ? carried : x;
        carried = below ? x : carried;
        floor = below ? (x & ~kIndexMask) : floor;
        x = left;
    };
    // Pass i+1 looks at a position right after pass i has, so kPasses passes run side by side over the
    // positions: the same steps in the same order per position, but independent of each other's
    // latency. The first positions of the group are where its passes start, one by one.
    constexpr size_t kPasses = 6;
    size_t i = 0;
    for (; i + kPasses < m; i += kPasses) {
        std::array<quint32, kPasses> carried{}, floor{};
        for (size_t t = 0; t < kPasses; ++t) {
            quint32 x = v[i + t];
            for (size_t p = 0; p < t; ++p)
                step(carried[p], floor[p], x);
            carried[t] = x;
            floor[t] = x & ~kIndexMask;
        }
        for (size_t j = i + kPasses; j < m; ++j) {
            quint32 x = v[j];
            for (size_t p = 0; p < kPasses; ++p)
                step(carried[p], floor[p], x);
            v[j] = x;
        }
        for (size_t t = 0; t < kPasses; ++t)
            v[i + t] = carried[t];
    }
    for (; i + 1 < m; ++i) {
        quint32 carried = v[i];
        quint32 floor = carried & ~kIndexMask;
        for (size_t j = i + 1; j < m; ++j)
            step(carried, floor, v[j]);
        v[i] = carried;
    }
    for (size_t k = 0; k < m; ++k)
        from[k] = int(v[k] & kIndexMask);
}
} // namespace

void SortKeyQueue(QueueState& q, const GroupConfig& groups, quint8 key)
{
    if (QueueRecord* rec = keyQueue(q, key))
        SortKeyQueue(*rec, groups.threeDigits());
}

void SortKeyQueue(QueueRecord& rec, bool threeDigits)
{
    // Only waiting slots with a non-zero value ever take part in an exchange; the others are never
    // touched and do not change which of the slots taking part are exchanged.
    std::vector<int> taking;
    std::vector<int> keys;
    taking.reserve(kSlots);
    keys.reserve(kSlots);
    for (int j = 1; j <= kSlots; ++j) {
        if (rec.State[j] != QueueRecord::Waiting)
            continue;
        // A number has at most four characters, so its value fits an int.
        const int v = slotSortValue(rec.Number[j], threeDigits);
        if (v != 0) {
            taking.push_back(j);
            keys.push_back(v);
        }
    }
    const size_t m = taking.size();
    // from[k]: which of the taking slots (by its index in taking) ends up in taking[k].
    std::vector<int> from(m);
    std::iota(from.begin(), from.end(), 0);
    std::stable_sort(from.begin(), from.end(),
                     [&](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
    const bool distinct = std::adjacent_find(from.begin(), from.end(), [&](int a, int b) {
                              return keys[size_t(a)] == keys[size_t(b)];
                          }) == from.end();
    if (!distinct)
        playExchange(keys, from);
    swapField(rec.Number, taking, from);
    swapField(rec.CallTime, taking, from);
    swapField(rec.ServiceSeconds, taking, from);
    swapField(rec.Ticket, taking, from);
    // The states are all waiting and stay so.
}

} // namespace Routing
