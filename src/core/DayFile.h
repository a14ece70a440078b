#pragma once

#include "core/HallState.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <array>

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

// Why content is not a whole day file: the first field that does not read (a missing or short line, a
// number or state that is no number, a lock that is no lock), or empty when every field reads.
QString damage(const QByteArray& content);

// The day key a day file holds, or -1 when it does not read.
int dayKeyOf(const QByteArray& content);

// What a day file's readable fields show was handed out, even from a damaged file: for each key the
// slot its next number would take (past its write position and past every numbered slot), 0 where
// nothing of that key reads; and the issue counter, 0 where it does not read.
struct Issued
{
    std::array<int, QueueState::kKeys + 1> next{};
    int issueCounter = 0;
    void include(const Issued& other);
};
Issued issued(const QByteArray& content);

// Adds the numbers that entered each table queue of one day file to counts[1..4].
void countServed(const QByteArray& content, std::array<qint32, 5>& counts);
} // namespace DayFile
