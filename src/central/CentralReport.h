#pragma once

#include "journal/ServiceLevels.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QSqlDatabase;
class QTextStream;

// The head office's service levels: every branch's tickets in the central database, over a range of
// the branches' local days, grouped by branch, day, hour, key or counter, with the same fields and
// definitions as a branch's own report; and the branches whose clocks are off.
struct CentralReportOptions
{
    QString connection; // as --central takes it
    QDate from;
    QDate to; // inclusive
    QString by = QStringLiteral("branch");
    QString branch; // empty: every branch
    QString format = QStringLiteral("table");
    int targetWaitSeconds = LevelQuery::kDefaultTargetWait;

    static QStringList groupings();
    static QStringList formats();
};

struct CentralLevelRow
{
    LevelRow levels;    // levels.group: the grouping value, "total" for the total
    QString branchName; // by branch: the row's branch; with --branch: that branch
};

struct BranchClock
{
    QString branchId;
    QString branchName;
    double offsetSeconds = 0; // the branch's clock minus the server's, at its last batch
    QDateTime lastBatch;      // the server's time at the branch's last batch
    QDateTime lastEvent;
};

struct CentralLevels
{
    CentralReportOptions query;
    std::vector<CentralLevelRow> rows;
    CentralLevelRow total;
    std::vector<BranchClock> clocksOff; // branches more than kClockTolerance away from the server
};

// Farther off than this, a branch's times are not to be trusted as they are.
constexpr double kClockToleranceSeconds = 120;

std::optional<CentralLevels> queryCentralLevels(QSqlDatabase& db, const CentralReportOptions& options,
                                                QString* error);

QJsonObject centralLevelsToJson(const CentralLevels& levels);
QString centralLevelsToCsv(const CentralLevels& levels);
QString centralLevelsToTable(const CentralLevels& levels);

// Connects, queries and prints in the chosen format to out; errors to err. Returns the exit status:
// 0, 1 (the database failed), 2 (wrong options).
int runCentralReport(const CentralReportOptions& options, QTextStream& out, QTextStream& err);

// Creates or brings up to date the central schema (the database's owner runs it). Exit status as above.
int runCentralMigrate(const QString& connection, QTextStream& out, QTextStream& err);
