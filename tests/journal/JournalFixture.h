#pragma once

// The journal fed by a stream of events on the fake clock, and ways to look into the file it writes.
#include "core/HallEvents.h"
#include "journal/Journal.h"
#include "journal/JournalFile.h"
#include "platform/Clock.h"

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

struct ScriptedHall
{
    explicit ScriptedHall(const QString& path, Journal::Options o = {})
        : clock(QDateTime(QDate(2026, 12, 13), QTime(8, 0))), events(clock, QString())
    {
        o.path = path;
        options = o;
        open();
    }
    // A journal of its own, as after a restart of the program.
    void open()
    {
        if (journal)
            events.unsubscribe(*journal);
        journal.reset();
        journal = std::make_unique<Journal>(options);
        events.subscribe(*journal);
    }
    void at(int day, int h, int m, int s) { clock.setNow(QDateTime(QDate(2026, 12, day), QTime(h, m, s))); }

    FakeClock clock;
    HallEvents events;
    Journal::Options options;
    std::unique_ptr<Journal> journal;
};

// One value of a query on the file, through a connection of its own.
inline QVariant sqlValue(const QString& path, const QString& sql)
{
    QVariant out;
    const QString name = QStringLiteral("test-%1").arg(quintptr(&out));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                out = q.value(0);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

struct ReportRun
{
    int exitCode = -1;
    QByteArray out, err;
};

inline ReportRun runReport(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(QC_BIN_DIR "/quvelcall-report"), args);
    ReportRun r;
    if (!p.waitForFinished(30000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}
