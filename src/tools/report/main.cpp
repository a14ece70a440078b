// quvelcall-report: the service levels of a data directory's journal, for managers and scripts.
#include "journal/JournalFile.h"
#include "journal/ServiceLevels.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStringList>

#include <cmath>
#include <cstdio>

namespace {
enum ExitStatus
{
    ExitOk = 0,
    ExitJournal = 1,
    ExitUsage = 2,
};

const char* const kUsage =
    "Usage: quvelcall-report --data-dir DIR --from YYYY-MM-DD --to YYYY-MM-DD [--by key|counter|hour|day]\n"
    "                        [--format table|csv|json] [--target-wait MINUTES]\n"
    "The service levels of the branch's journal (DIR/journal.sqlite) for the days from..to (inclusive):\n"
    "tickets taken, called, finished and never called, the waiting time (taken to first call) p50, p90,\n"
    "p95 and maximum, the share called within the target wait (default 10 minutes) and the service time\n"
    "(first call to finish) p50 and p90, grouped by key (default), counter, hour or day.\n"
    "Exit status: 0 on success, 1 when the journal is missing or damaged, 2 on a wrong command line.\n";

void print(const QByteArray& bytes, FILE* to)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}

int usageError(const QString& what)
{
    print("quvelcall-report: " + what.toUtf8() + "\n" + kUsage, stderr);
    return ExitUsage;
}

std::optional<QDate> parseDay(const QString& text)
{
    if (text.size() != 10)
        return std::nullopt;
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    QString dataDir, from, to, by = QStringLiteral("key"), format = QStringLiteral("table"), target;
    const std::pair<const char*, QString*> valued[] = {
        {"--data-dir", &dataDir}, {"--from", &from},         {"--to", &to}, {"--by", &by},
        {"--format", &format},    {"--target-wait", &target}};
    QStringList seen;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString name = args[i];
        if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            print(kUsage, stdout);
            return ExitOk;
        }
        std::optional<QString> inlineValue;
        if (const auto eq = name.indexOf(QLatin1Char('=')); name.startsWith(QLatin1String("--")) && eq > 0) {
            inlineValue = name.mid(eq + 1);
            name = name.left(eq);
        }
        QString* slot = nullptr;
        for (const auto& [option, value] : valued)
            if (name == QLatin1String(option))
                slot = value;
        if (!slot)
            return usageError(QStringLiteral("unknown argument '%1'.").arg(args[i]));
        if (seen.contains(name))
            return usageError(QStringLiteral("%1 is given twice.").arg(name));
        seen << name;
        if (inlineValue) {
            *slot = *inlineValue;
        } else {
            if (i + 1 >= args.size())
                return usageError(QStringLiteral("%1 needs a value.").arg(name));
            *slot = args[++i];
        }
    }
    for (const char* required : {"--data-dir", "--from", "--to"})
        if (!seen.contains(QLatin1String(required)))
            return usageError(QStringLiteral("%1 is required.").arg(QLatin1String(required)));

    LevelQuery query;
    const auto fromDay = parseDay(from);
    const auto toDay = parseDay(to);
    if (!fromDay)
        return usageError(QStringLiteral("--from '%1' is not a date YYYY-MM-DD.").arg(from));
    if (!toDay)
        return usageError(QStringLiteral("--to '%1' is not a date YYYY-MM-DD.").arg(to));
    if (*toDay < *fromDay)
        return usageError(QStringLiteral("--to is before --from."));
    query.from = *fromDay;
    query.to = *toDay;
    const auto grouping = groupingFromName(by);
    if (!grouping)
        return usageError(QStringLiteral("--by '%1' is none of key, counter, hour, day.").arg(by));
    query.by = *grouping;
    if (format != QLatin1String("table") && format != QLatin1String("csv") && format != QLatin1String("json"))
        return usageError(QStringLiteral("--format '%1' is none of table, csv, json.").arg(format));
    if (!target.isEmpty()) {
        bool ok = false;
        const double minutes = target.toDouble(&ok);
        // A day is the longest wait a target can mean.
        if (!ok || !std::isfinite(minutes) || minutes < 0 || minutes > 24 * 60)
            return usageError(
                QStringLiteral("--target-wait '%1' is not a number of minutes from 0 to 1440.").arg(target));
        query.defaultTargetWait = int(std::lround(minutes * 60));
    }

    const QString path = QDir(dataDir).filePath(QLatin1String(JournalFile::kFileName));
    QString error;
    const auto levels = ServiceLevelReader(path).compute(query, &error);
    if (!levels) {
        print("quvelcall-report: " + QFile::encodeName(path) + ": " + error.toUtf8() + "\n", stderr);
        return ExitJournal;
    }
    if (format == QLatin1String("json"))
        print(QJsonDocument(serviceLevelsToJson(*levels)).toJson(QJsonDocument::Indented), stdout);
    else if (format == QLatin1String("csv"))
        print(serviceLevelsToCsv(*levels).toUtf8(), stdout);
    else
        print(serviceLevelsToTable(*levels).toUtf8(), stdout);
    return ExitOk;
}
