// quvelcall-report: the service levels of a data directory's journal, for managers and scripts; with
// --central, those of every branch in the head office's database.
#include "central/CentralIngest.h"
#include "central/CentralReport.h"
#include "journal/JournalFile.h"
#include "journal/ServiceLevels.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStringList>
#include <QTextStream>

#include <cmath>
#include <cstdio>

namespace {
enum ExitStatus
{
    // These are the exit statuses the usage text promises; every return from main uses one of them
    // or the central runners' own result.
    ExitOk = 0,
    ExitJournal = 1, // or the central database failed
    ExitUsage = 2,
};

const char* const kUsage =
    "Usage: quvelcall-report --data-dir DIR [--from YYYY-MM-DD] [--to YYYY-MM-DD]\n"
    "                        [--by key|counter|hour|day] [--format table|csv|json] [--target-wait MINUTES]\n"
    "       quvelcall-report --central CONN [--from YYYY-MM-DD] [--to YYYY-MM-DD]\n"
    "                        [--by branch|day|hour|key|counter] [--branch ID] [--format table|csv|json]\n"
    "                        [--target-wait MINUTES]\n"
    "       quvelcall-report --central CONN --migrate\n"
    "The service levels of the branch's journal (DIR/journal.sqlite) for the days from..to (inclusive):\n"
    "tickets taken, called, finished and never called, the waiting time (taken to first call) p50, p90,\n"
    "p95 and maximum, the share called within the target wait (default 10 minutes) and the service time\n"
    "(first call to finish) p50 and p90, grouped by key (default), counter, hour or day.\n"
    "--from and --to are today when not given; a --to alone before today, or a --from alone after it,\n"
    "is a report of that one day.\n"
    "With --central, the same of every branch (or of --branch ID) in the head office's PostgreSQL\n"
    "database, grouped by branch (default), day, hour, key or counter; branches whose clocks are more\n"
    "than 2 minutes off are listed. CONN is a libpq connection string, a postgresql:// URI or a service\n"
    "name; the password belongs in ~/.pgpass (mode 600), never in CONN. --migrate creates or updates\n"
    "the head office's schema (as the database's owner).\n"
    "Exit status: 0 on success, 1 when the journal is missing or damaged or the central database\n"
    "fails, 2 on a wrong command line.\n";

void print(const QByteArray& bytes, FILE* to)
{
    // Writes the raw bytes and flushes at once, so usage and error text reach the stream before
    // main returns.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}

int usageError(const QString& what)
{
    // Every command-line error prints its reason and then the whole usage text to stderr.
    print("quvelcall-report: " + what.toUtf8() + "\n" + kUsage, stderr);
    return ExitUsage;
}

// An invalid date when text is not one.
QDate parseDay(const QString& text)
{
    // Only ten-character text reaches the parser, so a value of any other length is an invalid
    // date.
    if (text.size() != 10)
        return QDate();
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    // Drops the program's own path so that only the options are scanned.
    args.removeFirst();
    QString dataDir, from, to, by, format = QStringLiteral("table"), target, central, branch;
    // Options that take a value, each paired with the string it fills. The value can be the next
    // argument or follow '=' in the same one.
    const std::pair<const char*, QString*> valued[] = {
        {"--data-dir", &dataDir}, {"--from", &from},          {"--to", &to},           {"--by", &by},
        {"--format", &format},    {"--target-wait", &target}, {"--central", &central}, {"--branch", &branch}};
    QStringList seen;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString name = args[i];
        // Help returns success only when it is reached before an earlier argument has already
        // failed.
        if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            print(kUsage, stdout);
            return ExitOk;
        }
        std::optional<QString> inlineValue;
        // Only an argument starting with "--" and having '=' after its first character is split:
        // "--format=csv" gives the name "--format" and the value "csv".
        if (const auto eq = name.indexOf(QLatin1Char('=')); name.startsWith(QLatin1String("--")) && eq > 0) {
            inlineValue = name.mid(eq + 1);
            name = name.left(eq);
        }
        // --migrate takes no value; written as "--migrate=x" it skips this branch, matches no
        // valued option and is refused as unknown.
        if (name == QLatin1String("--migrate") && !inlineValue) {
            if (seen.contains(name))
                return usageError(QStringLiteral("%1 is given twice.").arg(name));
            seen << name;
            continue;
        }
        QString* slot = nullptr;
        for (const auto& [option, value] : valued)
            if (name == QLatin1String(option))
                slot = value;
        if (!slot)
            return usageError(QStringLiteral("unknown argument '%1'.").arg(args[i]));
        // Duplicates are refused whether they are written as "--from X" or "--from=X", since seen
        // holds the bare name.
        if (seen.contains(name))
            return usageError(QStringLiteral("%1 is given twice.").arg(name));
        seen << name;
        if (inlineValue) {
            *slot = *inlineValue;
        } else {
            // A valued option at the end of the line has nothing to take. Otherwise the next
            // argument is taken as the value even when it starts with "--".
            if (i + 1 >= args.size())
                return usageError(QStringLiteral("%1 needs a value.").arg(name));
            *slot = args[++i];
        }
    }
    const bool atCentral = seen.contains(QLatin1String("--central"));
    if (atCentral && seen.contains(QLatin1String("--data-dir")))
        return usageError(QStringLiteral("--data-dir and --central do not go together."));
    if (!atCentral)
        for (const char* only : {"--branch", "--migrate"})
            if (seen.contains(QLatin1String(only)))
                return usageError(QStringLiteral("%1 goes with --central.").arg(QLatin1String(only)));
    if (atCentral && seen.contains(QLatin1String("--migrate"))) {
        // seen already holds --central and --migrate, so any further option makes more than two.
        if (seen.size() > 2)
            return usageError(QStringLiteral("--migrate takes only --central."));
        QTextStream out(stdout), err(stderr);
        return runCentralMigrate(central, out, err);
    }
    if (!atCentral && !seen.contains(QLatin1String("--data-dir")))
        return usageError(QStringLiteral("--data-dir is required."));

    LevelQuery query;
    const bool fromGiven = seen.contains(QLatin1String("--from"));
    const bool toGiven = seen.contains(QLatin1String("--to"));
    QDate fromDay = fromGiven ? parseDay(from) : QDate();
    QDate toDay = toGiven ? parseDay(to) : QDate();
    if (fromGiven && !fromDay.isValid())
        return usageError(QStringLiteral("--from '%1' is not a date YYYY-MM-DD.").arg(from));
    if (toGiven && !toDay.isValid())
        return usageError(QStringLiteral("--to '%1' is not a date YYYY-MM-DD.").arg(to));
    // A first try without dates asks about today. A day given on the far side of today makes the other
    // end that day, rather than a range that runs backwards.
    const QDate today = QDate::currentDate();
    // With T as today: --to alone before T gives that one day; --to alone after T runs from T to
    // it; --from alone after T gives that day; --from alone before T runs to T; neither gives T
    // alone.
    if (!fromGiven)
        fromDay = toGiven ? std::min(toDay, today) : today;
    if (!toGiven)
        toDay = std::max(fromDay, today);
    // This can only fail when both ends are given, because a missing end is always set to lie on
    // the right side of the other.
    if (toDay < fromDay)
        return usageError(QStringLiteral("--to is before --from."));
    query.from = fromDay;
    query.to = toDay;
    if (by.isEmpty())
        by = atCentral ? QStringLiteral("branch") : QStringLiteral("key");
    // In central mode the grouping name is checked against the central list and passed on as text.
    // The Key value below only fills query.by, which the central path does not read.
    if (atCentral && !CentralReportOptions::groupings().contains(by))
        return usageError(QStringLiteral("--by '%1' is none of branch, day, hour, key, counter.").arg(by));
    const auto grouping = atCentral ? std::optional<LevelGrouping>(LevelGrouping::Key) : groupingFromName(by);
    if (!grouping)
        return usageError(QStringLiteral("--by '%1' is none of key, counter, hour, day.").arg(by));
    query.by = *grouping;
    if (format != QLatin1String("table") && format != QLatin1String("csv") && format != QLatin1String("json"))
        return usageError(QStringLiteral("--format '%1' is none of table, csv, json.").arg(format));
    // With no --target-wait, query.defaultTargetWait keeps the value LevelQuery starts with.
    if (!target.isEmpty()) {
        bool ok = false;
        const double minutes = target.toDouble(&ok);
        // A day is the longest wait a target can mean.
        if (!ok || !std::isfinite(minutes) || minutes < 0 || minutes > 24 * 60)
            return usageError(
                QStringLiteral("--target-wait '%1' is not a number of minutes from 0 to 1440.").arg(target));
        // Fractional minutes are rounded to whole seconds: 2.5 gives 150 and 0.01 gives 1.
        query.defaultTargetWait = int(std::lround(minutes * 60));
    }

    if (atCentral) {
        // The branch id is checked only when given; otherwise an empty branch is passed on.
        if (seen.contains(QLatin1String("--branch")) && !CentralIngest::validBranchId(branch))
            return usageError(
                QStringLiteral("--branch '%1' is not a branch id (1 to 64 letters, digits, '_', '.', '-').")
                    .arg(branch));
        CentralReportOptions options;
        options.connection = central;
        options.from = query.from;
        options.to = query.to;
        options.by = by;
        options.branch = branch;
        options.format = format;
        options.targetWaitSeconds = query.defaultTargetWait;
        QTextStream out(stdout), err(stderr);
        // The central runner's return value is the exit status.
        return runCentralReport(options, out, err);
    }

    // The journal is always the fixed file name inside the given data directory.
    const QString path = QDir(dataDir).filePath(QLatin1String(JournalFile::kFileName));
    QString error;
    const auto levels = ServiceLevelReader(path).compute(query, &error);
    // On failure, compute returns no levels and fills error, which is printed after the journal's
    // path.
    if (!levels) {
        // encodeName gives the path in the file system's own bytes.
        print("quvelcall-report: " + QFile::encodeName(path) + ": " + error.toUtf8() + "\n", stderr);
        return ExitJournal;
    }
    // The format was already checked above, so anything other than json or csv is table.
    if (format == QLatin1String("json"))
        print(QJsonDocument(serviceLevelsToJson(*levels)).toJson(QJsonDocument::Indented), stdout);
    else if (format == QLatin1String("csv"))
        print(serviceLevelsToCsv(*levels).toUtf8(), stdout);
    else
        print(serviceLevelsToTable(*levels).toUtf8(), stdout);
    return ExitOk;
}
