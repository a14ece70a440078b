/*
 * Runs the program under test as a child process inside a private temporary directory holding a
 * data directory and a cfg directory that becomes XDG_CONFIG_HOME. A test builds a Host, may seed
 * files, then calls start, drives the child with waitFor and signal, and calls ended before
 * reading exitCode. All child output, with stdout and stderr merged, piles up in out, which both
 * waitFor and ended append to. The destructor kills a child that is still running before the
 * temporary directory goes.
 */
#pragma once

// The real program started as a separate process on a data directory and a settings store of its own,
// for the start-up suites.
#include "core/DayFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

// True only when the file opened and every byte was written. WriteOnly truncates an existing file,
// and a directory at path makes the open fail.
inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The program with a data directory and a settings store of its own.
class Host
{
public:
    Host()
    {
        QDir().mkpath(dataDir());
        QDir().mkpath(configDir() + QStringLiteral("/VARNETT"));
    }
    QString dataDir() const { return m_dir.filePath(QStringLiteral("data")); }
    QString configDir() const { return m_dir.filePath(QStringLiteral("cfg")); }
    QString configFile() const { return configDir() + QStringLiteral("/VARNETT/QuvelCall.conf"); }
    QString lock() const { return data(QStringLiteral("quvelcall.lock")); }
    QString data(const QString& name) const { return QDir(dataDir()).filePath(name); }
    QString dayFile() const { return data(DayFile::fileName(QDate::currentDate())); }

    // A day of this morning: two waiting tickets on key 1.
    void writeDayFile()
    {
        QueueState q;
        q.InitDefault();
        q.KeyQueue[1].append("0001");
        q.KeyQueue[1].append("0002");
        q.IssueCounter = 3;
        // A fatal assertion here returns from writeDayFile only, so the calling test carries on
        // past it.
        ASSERT_TRUE(writeFile(dayFile(), DayFile::serialize(q, KeyLocks{}, QDate::currentDate())));
    }

    void start(QStringList args = {}, const QStringList& env = {})
    {
        auto e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir());
        e.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qc.*.debug=false"));
        // Each entry is split at its first '=', so "A=b=c" sets A to "b=c".
        for (const QString& kv : env)
            e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        // Offscreen is added unless some entry mentions DISPLAY= or the caller chose -platform, so
        // a test that passes DISPLAY gets a real screen.
        if (!env.join(QLatin1Char(' ')).contains(QStringLiteral("DISPLAY=")) &&
            !args.contains(QStringLiteral("-platform")))
            args << QStringLiteral("-platform") << QStringLiteral("offscreen");
        p.setProcessEnvironment(e);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(QC_PROGRAM),
                QStringList{QStringLiteral("--data-dir"), dataDir(), QStringLiteral("--serial-device"),
                            m_dir.filePath(QStringLiteral("no-such-tty"))} +
                    args);
    }
    // Waits for text in the output; false when the program ended or the limit passed first.
    bool waitFor(const QByteArray& text, int ms = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            p.waitForReadyRead(50);
            // out is never cleared here, so text printed before this call also matches; a caller
            // can clear out to wait for a fresh line.
            out += p.readAll();
            if (out.contains(text))
                return true;
            if (p.state() == QProcess::NotRunning) {
                // A last read after the exit catches output written just before the end.
                out += p.readAll();
                return out.contains(text);
            }
        }
        return false;
    }
    bool ended(int ms)
    {
        const bool done = p.state() == QProcess::NotRunning || p.waitForFinished(ms);
        out += p.readAll();
        return done;
    }
    void signal(int sig) { ::kill(pid_t(p.processId()), sig); }
    // -1 for a crash or a death by an unhandled signal, so an expected 0 after SIGTERM means the
    // child handled the signal and returned normally.
    int exitCode() const { return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1; }
    ~Host()
    {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
    }

    QProcess p;
    QByteArray out;

private:
    QTemporaryDir m_dir;
};
