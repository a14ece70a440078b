#pragma once

#include <QByteArray>
#include <QString>
#include <QUrlQuery>

// The answer of the dashboard's head-office page (/api/v1/head-office): every branch with its share of
// customers called within target over ?from=YYYY-MM-DD&to=YYYY-MM-DD (default: the last 7 days up to
// today), the worst hours across all branches, and each branch's last event and last batch, so that a
// branch that stopped shipping shows. JSON; 400 for a query that does not read (or spans more than
// kMaxDays), 503 when the central database cannot be reached or refuses.
namespace HeadOfficeAnswer {
constexpr int kMaxDays = 92;
// No batch for longer than this: the branch is not shipping (or its program is not running).
constexpr int kSilentMinutes = 15;
// How many of the hours with the lowest share within target the page lists.
constexpr int kWorstHours = 5;

// conninfo: libpq keywords as CentralConnection::conninfo gives them (no password in them).
QByteArray answer(const QString& conninfo, const QUrlQuery& query, int* status);
} // namespace HeadOfficeAnswer
