#pragma once

#include <QByteArray>
#include <QString>
#include <QUrlQuery>

// The answer of /api/v1/service-levels: the journal's figures for ?from=YYYY-MM-DD&to=YYYY-MM-DD&by=key
// (counter, hour, day) in the journal's one written form. 400 for a query that does not read (or spans
// more than kMaxDays), 503 when the journal cannot be read.
namespace LevelsAnswer {
constexpr int kMaxDays = 366;
QByteArray answer(const QString& journalPath, const QUrlQuery& query, int* status);
} // namespace LevelsAnswer
