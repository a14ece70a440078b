// The real program against odd files (a FIFO where a file belongs) and the signals a service manager or a
// closed terminal sends: it never hangs, and every ending removes its lock.
#include "ProgramHost.h"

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

const QStringList kWindow{QStringLiteral("-platform"), QStringLiteral("offscreen")};
const QStringList kHeadless{QStringLiteral("--headless")};
} // namespace

// A FIFO named like the VNI table is not a table: the start ends at once, as for any unreadable table,
// where it used to wait in open() for a writer and ignore SIGTERM.
TEST(OddFiles, AFifoVniTableEndsTheStartAtOnce)
{
    for (const QStringList& mode : {kWindow, kHeadless}) {
        SCOPED_TRACE(mode.join(QLatin1Char(' ')).toStdString());
        Host run;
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
        Host run;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(run.configFile()).absolutePath()));
        ASSERT_TRUE(makeFifo(run.configFile()));
        run.start(mode);
        ASSERT_TRUE(run.waitFor("No password can be checked")) << run.out.constData();
        EXPECT_TRUE(run.out.contains("QuvelCall.conf cannot be read")) << run.out.constData();
        run.signal(SIGTERM);
        ASSERT_TRUE(run.ended(10000)) << run.out.constData();
        EXPECT_EQ(run.exitCode(), 0) << run.out.constData();
        EXPECT_TRUE(run.out.contains("day saved")) << run.out.constData();
        EXPECT_TRUE(isFifo(run.configFile()));
        EXPECT_FALSE(QFile::exists(run.lock()));
    }
}

// A stop signal while the program is still loading waits for the event loop and then ends it as usual.
TEST(Signals, AStopSignalDuringTheStartEndsCleanly)
{
    Host run;
    run.start(kHeadless);
    ASSERT_TRUE(run.waitFor("data directory")) << run.out.constData();
    run.signal(SIGTERM);
    ASSERT_TRUE(run.ended(10000)) << run.out.constData();
    EXPECT_EQ(run.p.exitStatus(), QProcess::NormalExit) << run.out.constData();
    EXPECT_FALSE(QFile::exists(run.lock()));
}

TEST(Signals, HangUpWithAWindowSavesAndCloses)
{
    Host run;
    run.start(kWindow);
    ASSERT_TRUE(run.waitFor("starting a new day")) << run.out.constData();
    run.signal(SIGHUP);
    ASSERT_TRUE(run.ended(10000)) << run.out.constData();
    EXPECT_EQ(run.exitCode(), 0) << run.out.constData();
    EXPECT_TRUE(run.out.contains("day saved")) << run.out.constData();
    EXPECT_TRUE(QFile::exists(run.configFile()));
    EXPECT_FALSE(QFile::exists(run.lock()));
}

// Headless, SIGHUP reads the settings files again and the hall goes on; a file that does not read whole is
// named and the settings in use stay.
TEST(Signals, HangUpWithoutWindowsReloadsTheSettingsAndGoesOn)
{
    Host run;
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
