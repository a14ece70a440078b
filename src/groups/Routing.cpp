#include "groups/Routing.h"

#include "core/RecordFile.h"

#include <algorithm>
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
    for (int j = 1; j <= kSlots; ++j) {
        if (rec->State[j] == state)
            return qint16(j);
    }
    return 0;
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

template <size_t N>
void swapField(std::array<std::array<char, N>, kSlots + 1>& field, const std::vector<int>& taking,
               const std::vector<int>& from)
{
    std::vector<std::array<char, N>> copy(taking.size());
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
    tableQueue(q, table)->append(number);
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
    bool changed = false;
    for (int j = 1; j <= kSlots; ++j) {
        if (rec->State[j] == QueueRecord::Called || rec->State[j] == QueueRecord::CalledByHandler) {
            rec->State[j] = QueueRecord::Done;
            changed = true;
        }
    }
    return changed ? 0 : 1;
}

void AppendToKeyQueue(QueueState& q, quint8 key, const QByteArray& number)
{
    if (QueueRecord* rec = keyQueue(q, key))
        rec->append(number);
}

qint64 sortValue(const QByteArray& number, bool threeDigits)
{
    const QByteArray text = "0" + (threeDigits ? number.mid(1) : number);
    return RecordText::parseNumber(text).value_or(0);
}

void SortKeyQueue(QueueState& q, const GroupConfig& groups, quint8 key)
{
    if (QueueRecord* rec = keyQueue(q, key))
        SortKeyQueue(*rec, groups.threeDigits());
}

void SortKeyQueue(QueueRecord& rec, bool threeDigits)
{
    // Only waiting taking with a non-zero value ever take part in an exchange; the others are never
    // touched and do not change which of the taking part are exchanged.
    std::vector<int> taking;
    std::vector<qint64> keys;
    taking.reserve(kSlots);
    keys.reserve(kSlots);
    for (int j = 1; j <= kSlots; ++j) {
        if (rec.State[j] != QueueRecord::Waiting)
            continue;
        const qint64 v = sortValue(rec.number(j), threeDigits);
        if (v != 0) {
            taking.push_back(j);
            keys.push_back(v);
        }
    }
    const size_t m = taking.size();
    // from[k]: which of the taking-part taking ends up at position k.
    std::vector<int> from(m);
    std::iota(from.begin(), from.end(), 0);
    std::stable_sort(from.begin(), from.end(),
                     [&](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
    const bool distinct = std::adjacent_find(from.begin(), from.end(), [&](int a, int b) {
                              return keys[size_t(a)] == keys[size_t(b)];
                          }) == from.end();
    if (!distinct) {
        // Equal numbers are not kept in order by the exchange; which of them lands where follows from
        // playing the exchange itself, here on the small integer keys only.
        // A number has at most four characters, so its value fits an int.
        std::vector<int> k(keys.begin(), keys.end());
        std::iota(from.begin(), from.end(), 0);
        for (size_t i = 0; i + 1 < m; ++i) {
            int cur = k[i], curFrom = from[i];
            for (size_t j = i + 1; j < m; ++j) {
                if (k[j] < cur) {
                    std::swap(cur, k[j]);
                    std::swap(curFrom, from[j]);
                }
            }
            k[i] = cur;
            from[i] = curFrom;
        }
    }
    swapField(rec.Number, taking, from);
    swapField(rec.CallTime, taking, from);
    swapField(rec.ServiceSeconds, taking, from);
    // The states are all waiting and stay so.
}

} // namespace Routing
