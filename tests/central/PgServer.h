#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// A real PostgreSQL server of its own in a temporary directory, listening only on a Unix socket there:
// made with initdb, run with pg_ctl and stopped (and its files removed) when the object goes, also when a
// test fails. The server refuses to run as root, so as root it runs as the unprivileged user "nobody",
// which then owns the directory.
class PgServer
{
public:
    static QString binDir()
    {
        const QByteArray env = qgetenv("QC_PG_BIN");
        return env.isEmpty() ? QStringLiteral("/usr/lib/postgresql/15/bin") : QString::fromLocal8Bit(env);
    }
    static bool available() { return QFile::exists(binDir() + QStringLiteral("/pg_ctl")); }

    PgServer() = default;
    // A server whose files stay in dir (made if missing) after the object goes: the benchmark keeps its
    // ingested database this way and reports from it again.
    explicit PgServer(const QString& dir) : m_keptDir(QDir(dir).absolutePath()) { QDir().mkpath(m_keptDir); }
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;
    ~PgServer()
    {
        if (m_running)
            stop(m_keptDir.isEmpty() ? QStringLiteral("immediate") : QStringLiteral("fast"));
    }

    // Whether the directory holds a database already (a kept one from an earlier run).
    bool hasData() const { return QFile::exists(dataDir() + QStringLiteral("/PG_VERSION")); }

    // initdb (unless the kept directory has a database) and start; false with error() set when that failed.
    bool start()
    {
        if (m_keptDir.isEmpty() && !m_dir.isValid())
            return fail(QStringLiteral("no temporary directory"));
        if (::geteuid() == 0) {
            const passwd* pw = ::getpwnam("nobody");
            if (!pw)
                return fail(
                    QStringLiteral("running as root and there is no user 'nobody' to run the server"));
            if (::chown(path().toLocal8Bit().constData(), pw->pw_uid, pw->pw_gid) != 0)
                return fail(QStringLiteral("cannot hand the directory to 'nobody'"));
            m_asUser = QStringLiteral("nobody");
        }
        ::chmod(path().toLocal8Bit().constData(), 0700);
        if (hasData())
            return startAgain();
        if (!copyTemplate() && !initdb(dataDir()))
            return false;
        return startAgain();
    }

    // Starts a stopped server on the same socket.
    bool startAgain()
    {
        // No TCP at all; fsync off: the tests' data need not outlive a power cut.
        const QString opts = QStringLiteral("-c listen_addresses='' -k %1 -p %2 -c fsync=off "
                                            "-c full_page_writes=off -c synchronous_commit=off")
                                 .arg(path())
                                 .arg(kPort);
        if (!run(QStringLiteral("pg_ctl"),
                 {QStringLiteral("-D"), dataDir(), QStringLiteral("-l"), path() + QStringLiteral("/log"),
                  QStringLiteral("-o"), opts, QStringLiteral("-w"), QStringLiteral("-t"),
                  QStringLiteral("60"), QStringLiteral("start")}))
            return false;
        m_running = true;
        return true;
    }

    // mode: smart, fast or immediate (a crash, as far as clients can tell).
    bool stop(const QString& mode = QStringLiteral("fast"))
    {
        const bool ok = run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), dataDir(), QStringLiteral("-m"),
                                                       mode, QStringLiteral("-w"), QStringLiteral("stop")});
        if (ok)
            m_running = false;
        return ok;
    }

    // Runs SQL through psql as the superuser; the output (unaligned, tuples only) or empty with error().
    QString psql(const QString& sql, const QString& db = QStringLiteral("postgres"))
    {
        QString out;
        if (!run(QStringLiteral("psql"),
                 {QStringLiteral("-h"), path(), QStringLiteral("-p"), QString::number(kPort),
                  QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-d"), db,
                  QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-At"),
                  QStringLiteral("-c"), sql},
                 &out))
            return {};
        return out.trimmed();
    }

    // A libpq connection string for user on database db.
    QString conninfo(const QString& user = QStringLiteral("postgres"),
                     const QString& db = QStringLiteral("postgres")) const
    {
        return QStringLiteral("host=%1 port=%2 user=%3 dbname=%4").arg(path()).arg(kPort).arg(user, db);
    }

    QString error() const { return m_error; }
    QString serverLog() const
    {
        QFile f(path() + QStringLiteral("/log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll().right(4000)) : QString();
    }

    static constexpr int kPort = 5432;

private:
    QString path() const { return m_keptDir.isEmpty() ? m_dir.path() : m_keptDir; }
    QString dataDir() const { return path() + QStringLiteral("/data"); }

    bool initdb(const QString& dir)
    {
        return run(QStringLiteral("initdb"),
                   {QStringLiteral("-D"), dir, QStringLiteral("-U"), QStringLiteral("postgres"),
                    QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"),
                    QStringLiteral("UTF8"), QStringLiteral("--locale=C"), QStringLiteral("--no-sync")});
    }

    // initdb is most of a server's start, and every test's server begins the same: the first server of
    // a run makes a cluster once (per user and server version, in the temporary directory), and every
    // server copies it. Anything odd about that directory (not ours, half made) and the server is made
    // with initdb as before.
    bool copyTemplate()
    {
        const QString base =
            QDir::tempPath() +
            QStringLiteral("/qc-pg-template-%1-%2").arg(::geteuid()).arg(qHash(binDir()), 0, 16);
        QLockFile lock(base + QStringLiteral(".lock"));
        if (!lock.tryLock(120000))
            return false;
        const passwd* owner = m_asUser.isEmpty() ? nullptr : ::getpwnam(m_asUser.toLocal8Bit().constData());
        const uint ownerId = owner ? owner->pw_uid : ::geteuid();
        const QString data = base + QStringLiteral("/data");
        if (!QFile::exists(base + QStringLiteral("/ready"))) {
            QDir(base).removeRecursively();
            if (!QDir().mkpath(base) || ::chmod(base.toLocal8Bit().constData(), 0700) != 0)
                return false;
            if (owner && ::chown(base.toLocal8Bit().constData(), owner->pw_uid, owner->pw_gid) != 0)
                return false;
            if (!initdb(data))
                return false;
            QFile ready(base + QStringLiteral("/ready"));
            if (!ready.open(QIODevice::WriteOnly))
                return false;
        }
        if (QFileInfo(base).ownerId() != ownerId || QFileInfo(data).ownerId() != ownerId)
            return false;
        return run(QStringLiteral("/bin/cp"), {QStringLiteral("-a"), data, dataDir()});
    }

    bool fail(const QString& why)
    {
        m_error = why;
        return false;
    }

    bool run(const QString& tool, const QStringList& args, QString* out = nullptr)
    {
        QProcess p;
        p.setWorkingDirectory(path());
        p.setProcessChannelMode(out ? QProcess::SeparateChannels : QProcess::MergedChannels);
        const QString exe = tool.startsWith(QLatin1Char('/')) ? tool : binDir() + QLatin1Char('/') + tool;
        if (m_asUser.isEmpty())
            p.start(exe, args);
        else
            p.start(QStringLiteral("runuser"),
                    QStringList{QStringLiteral("-u"), m_asUser, QStringLiteral("--"), exe} + args);
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            p.kill();
            return fail(QStringLiteral("%1 failed: %2 %3")
                            .arg(tool, QString::fromLocal8Bit(p.readAllStandardOutput()),
                                 QString::fromLocal8Bit(p.readAllStandardError())));
        }
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput());
        return true;
    }

    QString m_keptDir;
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/qc-pg-XXXXXX")};
    QString m_asUser;
    QString m_error;
    bool m_running = false;
};
