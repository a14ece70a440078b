#pragma once

#include "groups/GroupConfig.h"
#include "core/QueueState.h"

#include <QByteArray>

// The routing questions of the queue engine, answered over the day's queues and the group lists. Keys
// outside 1..2 and tables outside 1..4 have no queue; every routine gives its stated answer for them.
// Slot results are 1..999, 0 meaning none.
namespace Routing {

qint16 FirstWaitingOfTable(const QueueState& q, quint8 table);
// The first slot holding exactly these four characters that is not done.
qint16 FindNumberOfTable(const QueueState& q, quint8 table, const QByteArray& number);
qint16 FirstWaitingOfKey(const QueueState& q, quint8 key);
qint16 KeyHasWaiting(const QueueState& q, quint8 key);
// True while some slot waits or is being called; true for a table without a queue, so it takes nothing.
bool TableHasActive(const QueueState& q, quint8 table);
// Moves the key's first waiting ticket (its number and id) into an idle table's queue: 1 when moved, else
// 0.
qint16 MoveKeyToTable(QueueState& q, quint8 key, quint8 table);

qint16 PrimaryKeyHasWaiting(const QueueState& q, const GroupConfig& groups, quint8 table);
qint16 SecondaryKeyHasWaiting(const QueueState& q, const SecondaryGroups& secondary, quint8 table);

// The pulls try every list that holds the table, lowest key first, and answer the result of the LAST
// move they tried: a success followed by another list holding the table answers 0 (the table is
// active by then, so the handler's next source moves nothing either).
qint16 PullForTableDirect(QueueState& q, const GroupConfig& groups, quint8 table);
qint16 PullForTablePrimary(QueueState& q, const GroupConfig& groups, quint8 table);
qint16 PullForTableSecondary(QueueState& q, const SecondaryGroups& secondary, quint8 table);

// Marks every called slot done: 0 when some slot changed, 1 when none did.
qint16 CloseCalledOfTable(QueueState& q, quint8 table);
void AppendToKeyQueue(QueueState& q, quint8 key, const QByteArray& number, quint64 ticket = 0);

// Puts the key's waiting tickets in ascending number order, slot for slot exactly as an exchange of
// every pair of slots would (see sortValue); other slots stay where they are. Ids move with their numbers.
void SortKeyQueue(QueueState& q, const GroupConfig& groups, quint8 key);
void SortKeyQueue(QueueRecord& rec, bool threeDigits);
// The number a slot sorts by: with threeDigits the text without its first character; blanks around
// it ignored; 0 when it is no number (such a slot never moves).
qint64 sortValue(const QByteArray& number, bool threeDigits);

} // namespace Routing
