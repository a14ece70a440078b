/*
 * Starts the real program as a child process and checks two things. First, a stop signal still
 * writes the day file and the start-up settings before a normal exit. Second, a kill at a random
 * moment during repeated saves always leaves a complete day file that parses and re-serializes to
 * the same bytes. The helpers find today's file name and poll a process's output for a marker,
 * gathering everything it printed so far for failure messages.
 */
#include "core/DayFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {
QString todaysFile(const QString& dir)
{
    return QDir(dir).filePath(DayFile::fileName(QDate::currentDate()));
}

// Polls in steps of 100 ms and appends each chunk to *seen, so the caller can print the full
// output on failure. The text is checked before the process state, so a marker printed just before
// exit still counts. It returns false on timeout or when the process stops without printing it.
bool waitForOutput(QProcess& p, const QByteArray& text, int ms, QByteArray* seen)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        p.waitForReadyRead(100);
        *seen += p.readAll();
        if (seen->contains(text))
            return true;
        if (p.state() == QProcess::NotRunning)
            return false;
    }
    return false;
}
} // namespace

TEST(Program, StopSignalSavesTheDayAndTheSettings)
{
    // Each signal gets fresh data and config directories, so one round's files never satisfy the
    // next.
    for (int sig : {SIGTERM, SIGINT}) {
        QTemporaryDir data;
        QTemporaryDir config;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the program's settings at the scratch config directory, never the user's.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(QC_PROGRAM), {QStringLiteral("--data-dir"), data.path(),
                                             QStringLiteral("-platform"), QStringLiteral("offscreen")});
        QByteArray out;
        // The signal is sent only once the day has started, so there is a day to save.
        ASSERT_TRUE(waitForOutput(p, "starting a new day", 10000, &out)) << out.constData();
        ::kill(pid_t(p.processId()), sig);
        ASSERT_TRUE(p.waitForFinished(10000));
        out += p.readAll();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << out.constData();
        // A normal exit with code 0 shows the signal was handled rather than ending the process
        // outright.
        EXPECT_EQ(p.exitCode(), 0) << out.constData();

        QFile day(todaysFile(data.path()));
        ASSERT_TRUE(day.open(QIODevice::ReadOnly)) << out.constData();
        // The same fixed size the kill test demands of a whole day file.
        EXPECT_EQ(day.size(), 144006);
        QSettings settings(QDir(config.path()).filePath(QStringLiteral("VARNETT/QuvelCall.conf")),
                           QSettings::IniFormat);
        for (const char* key : {"COMPORT", "PORTSPEED", "POSX", "POSY"})
            EXPECT_TRUE(settings.contains(QStringLiteral("STARTUP/") + QLatin1String(key))) << key;
    }
}

TEST(Program, KilledDuringSavesNeverLeavesADayFileThatFailsToLoad)
{
    QTemporaryDir data;
    const QDate day(2026, 12, 4);
    const QString path = QDir(data.path()).filePath(DayFile::fileName(day));
    // All rounds share one data directory, so each kill lands while the file left by earlier
    // rounds is being replaced.
    for (int round = 0; round < 20; ++round) {
        QProcess p;
        p.start(QStringLiteral(QC_SAVE_LOOP), {data.path()});
        QByteArray out;
        ASSERT_TRUE(waitForOutput(p, "ready", 10000, &out));
        // A random delay of 5 to 59 ms spreads the kills over different points of a save.
        QThread::msleep(QRandomGenerator::global()->bounded(5, 60));
        ::kill(pid_t(p.processId()), SIGKILL);
        p.waitForFinished(5000);

        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "round " << round;
        const QByteArray content = f.readAll();
        ASSERT_EQ(content.size(), 144006) << "round " << round;
        QueueState queues;
        queues.InitDefault();
        KeyLocks locks;
        EXPECT_EQ(DayFile::parse(content, day, queues, locks), DayFile::DayKey::Matches) << "round " << round;
        // Serializing the parsed state must give back the exact bytes, so nothing was half-written
        // or lost in the parse.
        EXPECT_EQ(DayFile::serialize(queues, locks, day), content) << "round " << round;
    }
}
