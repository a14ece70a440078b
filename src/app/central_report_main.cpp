// quvelcall-report-central: the head office's service levels across branches, from the central
// PostgreSQL database; and --migrate, which creates or updates its schema.
#include "central/CentralReport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

// Exit status is 2 for a wrong command line and 0 after help; otherwise it is whatever the
// migration or the report returns.
int main(int argc, char** argv)
{
    // The application object comes first, because QCoreApplication::arguments() below reads it.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quvelcall-report-central"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The service levels of every branch in the head office's database.\n"
        "CONN is a libpq connection string, a postgresql:// URI or a service name; the password belongs "
        "in ~/.pgpass (mode 600), never in CONN."));
    parser.addHelpOption();
    const QCommandLineOption central(QStringLiteral("central"), QStringLiteral("The central database."),
                                     QStringLiteral("CONN"));
    const QCommandLineOption from(QStringLiteral("from"),
                                  QStringLiteral("First day, yyyy-MM-dd (default: today)."),
                                  QStringLiteral("DAY"));
    const QCommandLineOption to(QStringLiteral("to"),
                                QStringLiteral("Last day, yyyy-MM-dd (default: --from)."),
                                QStringLiteral("DAY"));
    const QCommandLineOption by(QStringLiteral("by"),
                                QStringLiteral("branch|day|hour|key|counter (default: branch)."),
                                QStringLiteral("GROUPING"), QStringLiteral("branch"));
    const QCommandLineOption branch(QStringLiteral("branch"), QStringLiteral("Only this branch."),
                                    QStringLiteral("ID"));
    const QCommandLineOption format(QStringLiteral("format"),
                                    QStringLiteral("table|csv|json (default: table)."),
                                    QStringLiteral("FORMAT"), QStringLiteral("table"));
    const QCommandLineOption target(QStringLiteral("target-wait"),
                                    QStringLiteral("The target wait in seconds (default: 600)."),
                                    QStringLiteral("SECONDS"), QStringLiteral("600"));
    const QCommandLineOption migrate(
        QStringLiteral("migrate"),
        QStringLiteral("Create or update the central schema (as the database's owner)."));
    parser.addOptions({central, from, to, by, branch, format, target, migrate});
    // parse() is used rather than process(), so a wrong option ends with status 2 and the
    // program's own prefix.
    if (!parser.parse(QCoreApplication::arguments())) {
        err << "quvelcall-report-central: " << parser.errorText() << '\n';
        return 2;
    }
    // Checked by name, since the option that addHelpOption returns is not kept.
    if (parser.isSet(QStringLiteral("help"))) {
        out << parser.helpText();
        return 0;
    }
    // Both the report and --migrate need the connection, so it is checked before either.
    if (!parser.isSet(central)) {
        err << "quvelcall-report-central: --central CONN names the head office's database\n";
        return 2;
    }
    // --migrate ignores every report option and ends with the migration's own status.
    if (parser.isSet(migrate))
        return runCentralMigrate(parser.value(central), out, err);

    CentralReportOptions o;
    o.connection = parser.value(central);
    o.from = parser.isSet(from) ? QDate::fromString(parser.value(from), Qt::ISODate) : QDate::currentDate();
    // Without --to the range is the single day given by --from, or today when neither is set.
    o.to = parser.isSet(to) ? QDate::fromString(parser.value(to), Qt::ISODate) : o.from;
    o.by = parser.value(by);
    o.branch = parser.value(branch);
    o.format = parser.value(format);
    bool ok = false;
    // The default "600" passes. "abc" leaves ok false, and "0" or "-30" fails the sign test; both
    // end with status 2.
    o.targetWaitSeconds = parser.value(target).toInt(&ok);
    if (!ok || o.targetWaitSeconds <= 0) {
        err << "quvelcall-report-central: --target-wait takes a number of seconds\n";
        return 2;
    }
    // The grouping, format and branch go on as typed; runCentralReport decides what they mean.
    return runCentralReport(o, out, err);
}
