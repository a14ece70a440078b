#pragma once

#include "platform/DataDir.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// Copies of a day file as it stood before something replaced it (the operator's Reset, a restore), kept
// for a month in the data directory as "reset-yymmdd-hhmmss.txt", so a Reset pressed by mistake can be
// undone. A copy holds the day file's bytes unchanged.
namespace DayCopies {
constexpr int kKeepDays = 31;

struct Copy
{
    QString path;
    QDate day;      // the day whose day file it holds
    QDateTime when; // when it was taken
};

// "reset-yymmdd-hhmmss.txt" for a copy of day taken at time.
QString fileName(const QDate& day, const QTime& time);
// Writes a copy of a day file's bytes; removes copies older than kKeepDays on the way. The path written,
// or empty (with error) when the copy could not be written.
QString keep(const DataDir& dir, const QDate& day, const QDateTime& now, const QByteArray& bytes,
             QString* error = nullptr);
// The copies in the directory, newest first.
QList<Copy> list(const DataDir& dir);
// Removes copies taken more than kKeepDays before today; returns how many went.
int prune(const DataDir& dir, const QDate& today);
} // namespace DayCopies
