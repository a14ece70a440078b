// The real program against odd files (a FIFO where a file belongs) and the signals a service manager or a
// closed terminal sends: it never hangs, and every ending removes its lock.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool isFifo(const QString& path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

bool makeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// The program on a data directory and settings store of its own.
class Instance
{
public:
    Instance() { QDir().mkpath(data(QString())); }
    QString data(const QString& name) const { return m_dir.filePath(QStringLiteral("data/") + name); }
    QString store() const { return m_dir.filePath(QStringLiteral("cfg/VARNETT/QuvelCall.conf")); }
    QString lock() const { return data(QStringLiteral("quvelcall.lock")); }

    void start(const QStringList& args)
    {
        auto e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("cfg")));
        e.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qc.*.debug=false"));
        e.remove(QStringLiteral("DISPLAY"));
        e.remove(QStringLiteral("WAYLAND_DISPLAY"));
        p.setProcessEnvironment(e);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(QC_PROGRAM),
                QStringList{QStringLiteral("--data-dir"), data(QString()), QStringLiteral("--serial-device"),
                            m_dir.filePath(QStringLiteral("no-such-tty"))} +
                    args);
    }
    bool waitFor(const QByteArray& text, int ms = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            p.waitForReadyRead(20);
            out += p.readAll();
            if (out.contains(text))
                return true;
            if (p.state() == QProcess::NotRunning) {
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
    int exitCode() const { return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1; }
    ~Instance()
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

const QStringList kWindow{QStringLiteral("-platform"), QStringLiteral("offscreen")};
const QStringList kHeadless{QStringLiteral("--headless")};
} // namespace

// A FIFO named like the VNI table is not a table: the start ends at once, as for any unreadable table,
// where it used to wait in open() for a writer and ignore SIGTERM.
TEST(OddFiles, AFifoVniTableEndsTheStartAtOnce)
{
    for (const QStringList& mode : {kWindow, kHeadless}) {
        SCOPED_TRACE(mode.join(QLatin1Char(' ')).toStdString());
        Instance run;
        const QString table = run.data(QStringLiteral("VNICode.mdx"));
        ASSERT_TRUE(makeFifo(table));
        run.start(mode);
        ASSERT_TRUE(run.ended(8000)) << "must not wait on the FIFO: " << run.out.constData();
        EXPECT_EQ(run.exitCode(), 1) << run.out.constData();
        EXPECT_TRUE(run.out.contains("not a regular file")) << run.out.constData();
        EXPECT_TRUE(isFifo(table)) << "left as it is";
        EXPECT_FALSE(QFile::exists(run.lock()));
    }
}

// A FIFO as the settings store: named at start, the hall runs on the defaults, and a stop signal ends it
// cleanly without writing to the store.
TEST(OddFiles, AFifoStoreIsNamedAndTheProgramStopsCleanly)
{
    for (const QStringList& mode : {kWindow, kHeadless}) {
        SCOPED_TRACE(mode.join(QLatin1Char(' ')).toStdString());
        Instance run;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(run.store()).absolutePath()));
        ASSERT_TRUE(makeFifo(run.store()));
        run.start(mode);
        ASSERT_TRUE(run.waitFor("No password can be checked")) << run.out.constData();
        EXPECT_TRUE(run.out.contains("QuvelCall.conf cannot be read")) << run.out.constData();
        run.signal(SIGTERM);
        ASSERT_TRUE(run.ended(10000)) << run.out.constData();
        EXPECT_EQ(run.exitCode(), 0) << run.out.constData();
        EXPECT_TRUE(run.out.contains("day saved")) << run.out.constData();
        EXPECT_TRUE(isFifo(run.store()));
        EXPECT_FALSE(QFile::exists(run.lock()));
    }
}

// A stop signal while the program is still loading waits for the event loop and then ends it as usual.
TEST(Signals, AStopSignalDuringTheStartEndsCleanly)
{
    Instance run;
    run.start(kHeadless);
    ASSERT_TRUE(run.waitFor("data directory")) << run.out.constData();
    run.signal(SIGTERM);
    ASSERT_TRUE(run.ended(10000)) << run.out.constData();
    EXPECT_EQ(run.p.exitStatus(), QProcess::NormalExit) << run.out.constData();
    EXPECT_FALSE(QFile::exists(run.lock()));
}

TEST(Signals, HangUpWithAWindowSavesAndCloses)
{
    Instance run;
    run.start(kWindow);
    ASSERT_TRUE(run.waitFor("starting a new day")) << run.out.constData();
    run.signal(SIGHUP);
    ASSERT_TRUE(run.ended(10000)) << run.out.constData();
    EXPECT_EQ(run.exitCode(), 0) << run.out.constData();
    EXPECT_TRUE(run.out.contains("day saved")) << run.out.constData();
    EXPECT_TRUE(QFile::exists(run.store()));
    EXPECT_FALSE(QFile::exists(run.lock()));
}

// Headless, SIGHUP reads the settings files again and the hall goes on; a file that does not read whole is
// named and the settings in use stay.
TEST(Signals, HangUpWithoutWindowsReloadsTheSettingsAndGoesOn)
{
    Instance run;
    run.start(kHeadless);
    ASSERT_TRUE(run.waitFor("starting a new day")) << run.out.constData();
    run.signal(SIGHUP);
    ASSERT_TRUE(run.waitFor("reloaded: groups.txt")) << run.out.constData();
    QThread::msleep(300);
    ASSERT_EQ(run.p.state(), QProcess::Running) << run.out.constData();

    ASSERT_TRUE(QDir().mkdir(run.data(QStringLiteral("title.txt"))));
    run.out.clear();
    run.signal(SIGHUP);
    ASSERT_TRUE(run.waitFor("Not reloaded")) << run.out.constData();
    EXPECT_TRUE(run.out.contains("title.txt (a directory")) << run.out.constData();
    QThread::msleep(300);
    ASSERT_EQ(run.p.state(), QProcess::Running) << run.out.constData();

    run.signal(SIGTERM);
    ASSERT_TRUE(run.ended(10000)) << run.out.constData();
    EXPECT_EQ(run.exitCode(), 0) << run.out.constData();
    EXPECT_FALSE(QFile::exists(run.lock()));
    EXPECT_TRUE(QFileInfo(run.data(QStringLiteral("title.txt"))).isDir());
}
