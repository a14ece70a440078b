/*
 * Runs the head office's service-level report against the central database and prints it as a
 * table, CSV or JSON. runCentralReport checks the options and opens a uniquely named connection
 * through CentralConnection. queryCentralLevels then calls central.service_levels and reads the
 * off-clock branches from central.branch_clocks into one CentralLevels value. One of the three
 * formatters renders that value, and each puts the total row after the grouped rows.
 * runCentralMigrate shares the connection helper and hands the schema work to CentralSchema; both
 * return 1 when the database fails, and the report returns 2 for wrong options, checked before any
 * connection is made.
 */
#include "central/CentralReport.h"

#include "central/CentralConnection.h"
#include "central/CentralSchema.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QUuid>
#include <QVariant>

#include <cmath>

namespace {

// SQL NULL, which the query gives for a percentile or share with no tickets behind it, stays empty
// rather than turning into 0.
std::optional<double> optDouble(const QVariant& v)
{
    if (v.isNull())
        return std::nullopt;
    return v.toDouble();
}

// Whole seconds for the table, rounded half away from zero, so 12.5 prints as 13; an empty value
// prints as '-'.
QString tableSeconds(const std::optional<double>& v)
{
    return v ? QString::number(std::llround(*v)) : QStringLiteral("-");
}

// One decimal place, so 66.666 prints as 66.7; an empty value prints as '-'.
QString tablePct(const std::optional<double>& v)
{
    return v ? QString::number(*v, 'f', 1) : QStringLiteral("-");
}

// Only a field holding a comma, a double quote or a newline is quoted, with inner quotes doubled:
// a"b becomes "a""b". Any other text passes through as it is.
QString csvQuoted(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')))
        return text;
    QString t = text;
    t.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

// The branch's own row, with the grouping value around it: keys and counters as numbers, as a branch's
// report has them; by branch the branch's id and name.
QJsonObject rowJson(const CentralLevelRow& row, const QString& by, bool total)
{
    const LevelRow& r = row.levels;
    QJsonObject o = levelRowToJson(r);
    if (!total) {
        // The query returns every group as text. Key and counter groups go back to JSON numbers,
        // while day, hour and branch stay strings, so an hour keeps its padding as "09".
        if (by == QLatin1String("key") || by == QLatin1String("counter"))
            o.insert(by, r.group.toInt());
        else
            o.insert(by, r.group);
        // Only branch grouping carries a name per row. With --branch, the total's name goes to the
        // top-level object in centralLevelsToJson instead.
        if (by == QLatin1String("branch"))
            o.insert(QStringLiteral("branch_name"), row.branchName);
    }
    return o;
}

// One footer line of the table. The offset is printed unsigned and rounded, its sign turned into
// words, so -150.4 gives "150 s behind". A zero offset never reaches here, because only offsets
// beyond kClockToleranceSeconds are read.
QString clockLine(const BranchClock& c)
{
    const qint64 s = std::llround(std::abs(c.offsetSeconds));
    return QStringLiteral("clock: branch %1%2 is %3 s %4 the server's clock (its last batch %5)")
        .arg(c.branchId, c.branchName.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(c.branchName))
        .arg(s)
        .arg(c.offsetSeconds > 0 ? QStringLiteral("ahead of") : QStringLiteral("behind"))
        .arg(c.lastBatch.toUTC().toString(Qt::ISODate));
}

} // namespace

// The --by values runCentralReport accepts. They are the p_by cases central.service_levels
// handles.
QStringList CentralReportOptions::groupings()
{
    return {QStringLiteral("branch"), QStringLiteral("day"), QStringLiteral("hour"), QStringLiteral("key"),
            QStringLiteral("counter")};
}

// The --format values. Because runCentralReport rejects anything else beforehand, its last branch
// can print the table unconditionally.
QStringList CentralReportOptions::formats()
{
    return {QStringLiteral("table"), QStringLiteral("csv"), QStringLiteral("json")};
}

// Reads the grouped rows and the total from central.service_levels, then the branches whose clock
// offset exceeds kClockToleranceSeconds. A failure of either query returns nothing with *error
// set. Rows keep the function's order.
std::optional<CentralLevels> queryCentralLevels(QSqlDatabase& db, const CentralReportOptions& options,
                                                QString* error)
{
    CentralLevels out;
    // The options travel with the result so the formatters can print the range, grouping and
    // branch without a second argument.
    out.query = options;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Dates go as ISO text and are cast in SQL. The by value goes through as given, so callers
    // check it against groupings() first.
    q.prepare(
        QStringLiteral("SELECT * FROM central.service_levels(CAST(? AS date), CAST(? AS date), ?, ?, ?, "
                       "CAST(? AS jsonb))"));
    q.addBindValue(options.from.toString(Qt::ISODate));
    q.addBindValue(options.to.toString(Qt::ISODate));
    q.addBindValue(options.by);
    // An empty branch binds a typed SQL NULL, which the function takes as every branch.
    q.addBindValue(options.branch.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                            : QVariant(options.branch));
    q.addBindValue(options.targetWaitSeconds);
    // Per-key targets go as a JSON object keyed by the key's decimal text, the form the function
    // looks up. For example, key 3 with 300 s becomes {"3":300}, and keys not listed fall back to
    // targetWaitSeconds.
    QJsonObject targets;
    for (const auto& [key, seconds] : options.targetWaitByKey)
        targets.insert(QString::number(key), seconds);
    q.addBindValue(QString::fromUtf8(QJsonDocument(targets).toJson(QJsonDocument::Compact)));
    if (!q.exec()) {
        *error = q.lastError().text();
        return std::nullopt;
    }
    // Columns are read by position, so this must follow the result columns of
    // central.service_levels in order: group, name, four counts, three wait percentiles and the
    // maximum, the share within target, two service percentiles, the service bands, then the busy
    // share.
    while (q.next()) {
        CentralLevelRow row;
        LevelRow& r = row.levels;
        r.group = q.value(0).toString();
        row.branchName = q.value(1).toString();
        r.tickets = q.value(2).toLongLong();
        r.called = q.value(3).toLongLong();
        r.finished = q.value(4).toLongLong();
        r.neverCalled = q.value(5).toLongLong();
        r.waitP50 = optDouble(q.value(6));
        r.waitP90 = optDouble(q.value(7));
        r.waitP95 = optDouble(q.value(8));
        r.waitMax = optDouble(q.value(9));
        r.withinTargetPct = optDouble(q.value(10));
        r.serviceP50 = optDouble(q.value(11));
        r.serviceP90 = optDouble(q.value(12));
        for (int b = 0; b < kServiceBands; ++b)
            r.serviceBands[size_t(b)] = q.value(13 + b).toLongLong();
        r.busyPct = optDouble(q.value(13 + kServiceBands));
        // The row grouped as "total" becomes the total; every other row keeps the function's order
        // in rows.
        if (r.group == QLatin1String("total"))
            out.total = row;
        else
            out.rows.push_back(row);
    }
    // next() returning false also ends the loop on a fetch error, so the error has to be checked
    // after the loop.
    if (q.lastError().isValid()) {
        *error = q.lastError().text();
        return std::nullopt;
    }

    QSqlQuery c(db);
    // Both branch placeholders take the same value. NULL makes the first test true and lists every
    // branch; otherwise only that branch's row is read.
    c.prepare(QStringLiteral("SELECT branch_id, name, clock_offset_s, last_received_at, last_event_at "
                             "FROM central.branch_clocks WHERE abs(clock_offset_s) > ? "
                             "AND (CAST(? AS text) IS NULL OR branch_id = ?) ORDER BY branch_id"));
    // The comparison is strictly greater: with 120 s, an offset of -150 is listed and one of
    // exactly 120 is not.
    c.addBindValue(kClockToleranceSeconds);
    const QVariant branch =
        options.branch.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(options.branch);
    c.addBindValue(branch);
    c.addBindValue(branch);
    if (!c.exec()) {
        *error = c.lastError().text();
        return std::nullopt;
    }
    while (c.next()) {
        BranchClock b;
        b.branchId = c.value(0).toString();
        b.branchName = c.value(1).toString();
        b.offsetSeconds = c.value(2).toDouble();
        b.lastBatch = c.value(3).toDateTime();
        b.lastEvent = c.value(4).toDateTime();
        out.clocksOff.push_back(b);
    }
    return out;
}

QJsonObject centralLevelsToJson(const CentralLevels& levels)
{
    const CentralReportOptions& q = levels.query;
    QJsonObject o;
    o.insert(QStringLiteral("from"), q.from.toString(Qt::ISODate));
    o.insert(QStringLiteral("to"), q.to.toString(Qt::ISODate));
    o.insert(QStringLiteral("by"), q.by);
    // The branch and its name appear at top level only when the report was limited to one branch.
    // The name comes from the total row, which the function names after that branch.
    if (!q.branch.isEmpty()) {
        o.insert(QStringLiteral("branch"), q.branch);
        o.insert(QStringLiteral("branch_name"), levels.total.branchName);
    }
    QJsonArray rows;
    for (const CentralLevelRow& r : levels.rows)
        rows.append(rowJson(r, q.by, false));
    o.insert(QStringLiteral("rows"), rows);
    o.insert(QStringLiteral("total"), rowJson(levels.total, q.by, true));
    QJsonArray clocks;
    for (const BranchClock& c : levels.clocksOff) {
        QJsonObject b;
        b.insert(QStringLiteral("branch"), c.branchId);
        b.insert(QStringLiteral("branch_name"), c.branchName);
        // Signed seconds, positive when the branch's clock was ahead of the server's at its last
        // batch.
        b.insert(QStringLiteral("clock_offset_s"), c.offsetSeconds);
        b.insert(QStringLiteral("last_batch"), c.lastBatch.toUTC().toString(Qt::ISODate));
        clocks.append(b);
    }
    o.insert(QStringLiteral("clocks_off"), clocks);
    return o;
}

// The header names the first column after --by, adds branch_name only when grouping by branch,
// then the shared level columns. The total row ends the output with "total" in the first field.
QString centralLevelsToCsv(const CentralLevels& levels)
{
    const QString& by = levels.query.by;
    const bool named = by == QLatin1String("branch");
    QString out = by + (named ? QStringLiteral(",branch_name,") : QStringLiteral(",")) + levelRowCsvHeader() +
                  QLatin1Char('\n');
    auto line = [&](const CentralLevelRow& row) {
        QString f = csvQuoted(row.levels.group) + QLatin1Char(',');
        if (named)
            f += csvQuoted(row.branchName) + QLatin1Char(',');
        out += f + levelRowToCsv(row.levels) + QLatin1Char('\n');
    };
    for (const CentralLevelRow& r : levels.rows)
        line(r);
    line(levels.total);
    return out;
}

QString centralLevelsToTable(const CentralLevels& levels)
{
    const CentralReportOptions& q = levels.query;
    const bool named = q.by == QLatin1String("branch");
    QList<QStringList> cells;
    cells.append(QStringList{q.by} + (named ? QStringList{QStringLiteral("name")} : QStringList{}) +
                 QStringList{QStringLiteral("tickets"), QStringLiteral("called"), QStringLiteral("finished"),
                             QStringLiteral("never"), QStringLiteral("wait p50"), QStringLiteral("p90"),
                             QStringLiteral("p95"), QStringLiteral("max"), QStringLiteral("in target %"),
                             QStringLiteral("service p50"), QStringLiteral("p90")});
    // Only counter grouping has a busy share, so the header and every row gain that column
    // together and keep the same number of cells.
    const bool counters = q.by == QLatin1String("counter");
    if (counters)
        cells.first() << QStringLiteral("busy %");
    auto add = [&](const CentralLevelRow& row) {
        const LevelRow& r = row.levels;
        QStringList f{r.group};
        if (named)
            f << row.branchName;
        f << QString::number(r.tickets) << QString::number(r.called) << QString::number(r.finished)
          << QString::number(r.neverCalled) << tableSeconds(r.waitP50) << tableSeconds(r.waitP90)
          << tableSeconds(r.waitP95) << tableSeconds(r.waitMax) << tablePct(r.withinTargetPct)
          << tableSeconds(r.serviceP50) << tableSeconds(r.serviceP90);
        if (counters)
            f << tablePct(r.busyPct);
        cells.append(f);
    };
    for (const CentralLevelRow& r : levels.rows)
        add(r);
    add(levels.total);
    // Each column is as wide as its widest cell, header included.
    std::vector<int> width(cells.first().size(), 0);
    for (const QStringList& row : cells)
        for (int i = 0; i < row.size(); ++i)
            width[i] = std::max(width[i], int(row[i].size()));
    // The title names the range, the grouping and, when limited to one branch, that branch's id
    // and the name taken from the total row.
    QString out = QStringLiteral("Service levels %1 to %2 by %3%4 (waits and service times in seconds)\n")
                      .arg(q.from.toString(Qt::ISODate), q.to.toString(Qt::ISODate), q.by,
                           q.branch.isEmpty()
                               ? QString()
                               : QStringLiteral(", branch %1 %2").arg(q.branch, levels.total.branchName));
    for (const QStringList& row : cells) {
        QStringList padded;
        for (int i = 0; i < row.size(); ++i)
            padded << (i <= (named ? 1 : 0) ? row[i].leftJustified(width[i])
                                            : row[i].rightJustified(width[i]));
        out += padded.join(QStringLiteral("  ")).trimmed() + QLatin1Char('\n');
    }
    // Branches with off clocks follow the table, one line each, in branch id order.
    for (const BranchClock& c : levels.clocksOff)
        out += clockLine(c) + QLatin1Char('\n');
    return out;
}

namespace {

// Each Connection takes a name built from a fresh UUID, so reports or migrations in one process
// never share a Qt connection name.
struct Connection
{
    QString name = QStringLiteral("central-report-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase db;
    // The handle is closed and released before removeDatabase, which expects no QSqlDatabase still
    // referring to that connection.
    ~Connection()
    {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
};

// Turns the --central text into connection info, then opens it. Either failure is written to err
// with the program's prefix, and false is returned.
bool connect(Connection& c, const QString& text, QTextStream& err)
{
    QString why;
    const std::optional<QString> info = CentralConnection::conninfo(text, &why);
    if (!info) {
        err << "quvelcall-report: " << why << '\n';
        return false;
    }
    if (!CentralConnection::open(c.db, c.name, *info, &why)) {
        err << "quvelcall-report: cannot reach the central database: " << why.trimmed() << '\n';
        return false;
    }
    return true;
}

} // namespace

int runCentralReport(const CentralReportOptions& options, QTextStream& out, QTextStream& err)
{
    // Option errors return 2 before any connection is tried. A --to equal to --from reports a
    // single day.
    if (!options.from.isValid() || !options.to.isValid() || options.to < options.from) {
        err << "quvelcall-report: --from and --to take days as yyyy-MM-dd, --from not after --to\n";
        return 2;
    }
    if (!CentralReportOptions::groupings().contains(options.by)) {
        err << "quvelcall-report: --by takes " << CentralReportOptions::groupings().join(QLatin1Char('|'))
            << '\n';
        return 2;
    }
    if (!CentralReportOptions::formats().contains(options.format)) {
        err << "quvelcall-report: --format takes " << CentralReportOptions::formats().join(QLatin1Char('|'))
            << '\n';
        return 2;
    }
    // The connection lives until the function returns, so its destructor removes it after the
    // output is written.
    Connection c;
    if (!connect(c, options.connection, err))
        return 1;
    QString why;
    const std::optional<CentralLevels> levels = queryCentralLevels(c.db, options, &why);
    if (!levels) {
        err << "quvelcall-report: the central database did not answer the report: " << why.trimmed() << '\n';
        return 1;
    }
    // The format was checked above, so anything other than json or csv is table.
    if (options.format == QLatin1String("json"))
        out << QJsonDocument(centralLevelsToJson(*levels)).toJson(QJsonDocument::Indented);
    else if (options.format == QLatin1String("csv"))
        out << centralLevelsToCsv(*levels);
    else
        out << centralLevelsToTable(*levels);
    out.flush();
    return 0;
}

// The version is read first only to word the message. At or past the latest, nothing ran;
// otherwise the old and new versions are printed. A failed read or a failed migration prints the
// reason and returns 1.
int runCentralMigrate(const QString& connection, QTextStream& out, QTextStream& err)
{
    Connection c;
    if (!connect(c, connection, err))
        return 1;
    QString why;
    const int before = CentralSchema::version(c.db, &why);
    if (before < 0 || !CentralSchema::migrate(c.db, &why)) {
        err << "quvelcall-report: " << why.trimmed() << '\n';
        return 1;
    }
    if (before >= CentralSchema::latestVersion())
        out << "the central schema is at version " << before << "; nothing to do\n";
    else
        out << "the central schema is now at version " << CentralSchema::latestVersion() << " (was " << before
            << ")\n";
    out.flush();
    return 0;
}
