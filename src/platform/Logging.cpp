/*
 * Defines the program's log categories and a message handler that writes each message as one
 * timestamped line to stderr and, once install has opened one, to a log file. install sets the
 * handler whether or not the file opens, so messages always reach stderr.
 */
#include "platform/Logging.h"

#include <QDateTime>
#include <QFile>

#include <cstdio>

Q_LOGGING_CATEGORY(lcCore, "qc.core")
Q_LOGGING_CATEGORY(lcLedger, "qc.ledger")
Q_LOGGING_CATEGORY(lcLink, "qc.link")
Q_LOGGING_CATEGORY(lcQueue, "qc.queue")
Q_LOGGING_CATEGORY(lcVoice, "qc.voice")
Q_LOGGING_CATEGORY(lcPrint, "qc.print")
Q_LOGGING_CATEGORY(lcGroups, "qc.groups")
Q_LOGGING_CATEGORY(lcSchedule, "qc.schedule")
Q_LOGGING_CATEGORY(lcBoardText, "qc.boardtext")
Q_LOGGING_CATEGORY(lcReports, "qc.reports")
Q_LOGGING_CATEGORY(lcSim, "qc.sim")
Q_LOGGING_CATEGORY(lcEvents, "qc.events")

namespace {
// Left open and never deleted once install has set it.
QFile* g_logFile = nullptr; // owned for the life of the process; the message handler has no context

void handler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    static const char* const kinds[] = {"debug", "warning", "critical", "fatal", "info"};
    // The five known QtMsgType values index the table in that order; anything else is written as
    // "?".
    const char* kind = type >= 0 && type <= 4 ? kinds[type] : "?";
    const QByteArray line =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toUtf8() + ' ' +
        kind + ' ' + (ctx.category ? ctx.category : "default") + ": " + msg.toUtf8() + '\n';
    // stderr is written first, so a line still shows there if the file write fails.
    fwrite(line.constData(), 1, size_t(line.size()), stderr);
    if (g_logFile) {
        g_logFile->write(line);
        // Flushed after every line so the file holds everything logged before the process ends.
        g_logFile->flush();
    }
}
} // namespace

bool Logging::install(const QString& logFile)
{
    if (!logFile.isEmpty()) {
        auto* f = new QFile(logFile);
        if (!f->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            fprintf(stderr, "cannot open log file %s\n", qPrintable(logFile));
            delete f;
            // The handler still goes in so stderr gets the lines, but false tells the caller the
            // file is missing.
            qInstallMessageHandler(handler);
            return false;
        }
        g_logFile = f;
    }
    qInstallMessageHandler(handler);
    return true;
}
