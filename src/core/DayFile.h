#pragma once

#include "core/HallState.h"

#include <QByteArray>
#include <QDate>
#include <QString>

// The day file: 25 quoted lines that hold the whole day's queues, the day key and the key locks.
namespace DayFile {
// "yymmddnum.txt" for the date.
QString fileName(const QDate& date);
// month * 31 + day.
int dayKey(const QDate& date);
QByteArray serialize(const QueueState& queues, const KeyLocks& locks, const QDate& date);
// The same bytes into out, whose allocation is reused: a caller that saves often keeps one buffer.
void serialize(const QueueState& queues, const KeyLocks& locks, const QDate& date, QByteArray& out);

enum class DayKey
{
    Matches,
    Differs,
    Missing
};
// Loads what can be read into queues and locks; a value that cannot be read leaves the target as it
// was. Reports whether the stored day key matches the date.
DayKey parse(const QByteArray& content, const QDate& today, QueueState& queues, KeyLocks& locks);

// Adds the numbers that entered each table queue of one day file to counts[1..4].
void countServed(const QByteArray& content, std::array<qint32, 5>& counts);
} // namespace DayFile
