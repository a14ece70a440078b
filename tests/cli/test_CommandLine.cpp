/*
 * Starts the built program as a child process and checks what it prints and which status it ends
 * with. Help and version must reach standard output even when no display can be reached. A
 * malformed command line must give one line on standard error and status 2. A second instance on
 * the same data directory must be refused with status 3, while the lock left by a killed instance
 * must not block the next one. run() drives one short invocation to its end, and Hall keeps a
 * long-running instance whose merged output waitFor() polls for the kStarted texts.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {
// QC_PROGRAM must be a preprocessor definition given to the compile; without it this file does not
// build.
const QString kProgram = QStringLiteral(QC_PROGRAM);

// Stays at exitCode -1 with empty output when the program crashed or had to be killed after the
// time limit.
struct Finished
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the program to its end with the given arguments; extra is added to the environment, and
// unset names are removed from it.
Finished run(const QStringList& args, const QStringList& extra = {}, const QStringList& unset = {})
{
    auto env = QProcessEnvironment::systemEnvironment();
    // Dropped so that an inherited platform choice cannot hide whether help and version need a
    // display.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    for (const QString& name : unset)
        env.remove(name);
    // Qt warns on standard error when there is none; the checks are about the program's own words.
    static QTemporaryDir runtimeDir;
    // The directory is static, so every run in this test program shares one directory, and it is
    // removed when the test program exits.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
    // Each entry is split at its first '=', so "A=b=c" sets A to "b=c". Entries are applied after
    // the removals, so a name that is both unset and given ends up set.
    for (const QString& kv : extra)
        env.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(kProgram, args);
    Finished r;
    // After 20 seconds the child is killed and r is returned as it stands, so the test fails on
    // the status check instead of hanging.
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    // A crash maps to -1, which no case expects, so it cannot pass as a valid status.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The program on a data directory of its own, running until it is stopped.
class Hall
{
public:
    // Keeps only a reference, so the QTemporaryDir must outlive the Hall. Two Halls on one dir
    // share the same data and config paths, which the lock tests rely on.
    Hall(const QTemporaryDir& dir) : m_dir(dir) {}
    // Kills a child left running by a failed ASSERT, so it cannot keep the lock or outlive the
    // test.
    ~Hall()
    {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
    QString dataDir() const { return m_dir.filePath(QStringLiteral("data")); }
    void start()
    {
        auto env = QProcessEnvironment::systemEnvironment();
        // Settings go under the temporary directory, so the user's own configuration is never read
        // or written.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("cfg")));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qc.*.debug=false"));
        p.setProcessEnvironment(env);
        // Merged, so the refusal text and the start texts are found whichever stream carries them.
        p.setProcessChannelMode(QProcess::MergedChannels);
        // The serial device path does not exist and the platform is offscreen, so the instance can
        // start without hardware or a display.
        p.start(kProgram, {QStringLiteral("--data-dir"), dataDir(), QStringLiteral("--serial-device"),
                           m_dir.filePath(QStringLiteral("no-such-tty")), QStringLiteral("-platform"),
                           QStringLiteral("offscreen")});
    }
    // Waits for any of the texts in the output; false when the program ended or the limit passed.
    bool waitFor(const QList<QByteArray>& texts, int ms = 15000)
    {
        QElapsedTimer t;
        t.start();
        // Polls in 50 ms steps. out keeps growing across calls, so a text seen earlier still
        // matches later.
        while (t.elapsed() < ms) {
            p.waitForReadyRead(50);
            out += p.readAll();
            for (const QByteArray& text : texts)
                if (out.contains(text))
                    return true;
            // Checked after the last read, so output from a process that has just ended is still
            // searched before this returns false.
            if (p.state() == QProcess::NotRunning)
                return false;
        }
        return false;
    }
    QProcess p;
    QByteArray out;

private:
    const QTemporaryDir& m_dir;
};

// The day is loaded (or begun): the program is past its lock and runs the hall.
const QList<QByteArray> kStarted{"starting a new day", "restored"};
} // namespace

TEST(CommandLine, HelpAndVersionGoToStandardOutputWithoutADisplay)
{
    // A display that does not exist: help and version must not need one.
    const QStringList noDisplay{QStringLiteral("DISPLAY=:97")};
    const struct
    {
        QStringList args;
        QByteArray expected;
    } cases[] = {
        {{QStringLiteral("--help")}, "--data-dir <DIR>"},
        {{QStringLiteral("-h")}, "Exit status:"},
        {{QStringLiteral("--help-all")}, "-platform"},
        {{QStringLiteral("--version")}, "quvelcall (QuvelCall) " QC_VERSION "\n"},
        {{QStringLiteral("-v")}, "quvelcall (QuvelCall) " QC_VERSION "\n"},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--version")},
         "quvelcall (QuvelCall) "},
    };
    for (const auto& c : cases) {
        // DISPLAY points at :97 and WAYLAND_DISPLAY is removed, so any attempt to open a display
        // would fail or write to standard error.
        const Finished r = run(c.args, noDisplay, {QStringLiteral("WAYLAND_DISPLAY")});
        const QByteArray what = c.args.join(QLatin1Char(' ')).toUtf8();
        EXPECT_EQ(r.exitCode, 0) << what.constData() << "\n" << r.err.constData();
        EXPECT_TRUE(r.out.contains(c.expected)) << what.constData() << "\n" << r.out.constData();
        EXPECT_TRUE(r.err.isEmpty()) << what.constData() << "\n" << r.err.constData();
    }
}

TEST(CommandLine, AWrongCommandLineSaysWhatAndPointsToHelpWithStatus2)
{
    const struct
    {
        QStringList args;
        QByteArray named;
    } cases[] = {
        {{QStringLiteral("--no-such-option")}, "no-such-option"},
        {{QStringLiteral("-x")}, "'x'"},
        {{QStringLiteral("--data-dir")}, "data-dir"},
        {{QStringLiteral("stray")}, "stray"},
    };
    // Both display variables are removed, so a wrong command line has to be caught before any
    // display is needed.
    const QStringList headless{QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY")};
    for (const auto& c : cases) {
        const Finished r = run(c.args, {}, headless);
        const QByteArray what = c.args.join(QLatin1Char(' ')).toUtf8();
        EXPECT_EQ(r.exitCode, 2) << what.constData() << "\n" << r.err.constData();
        EXPECT_TRUE(r.out.isEmpty()) << what.constData() << "\n" << r.out.constData();
        // Exactly one newline means the whole complaint is a single line.
        EXPECT_EQ(r.err.count('\n'), 1) << what.constData() << "\n" << r.err.constData();
        EXPECT_TRUE(r.err.startsWith("quvelcall: ")) << r.err.constData();
        EXPECT_TRUE(r.err.contains(c.named)) << r.err.constData();
        EXPECT_TRUE(r.err.contains("Try 'quvelcall --help'.")) << r.err.constData();
    }
}

TEST(DataDirLock, ASecondInstanceIsRefusedAndNamesTheFirst)
{
    QTemporaryDir dir;
    Hall first(dir);
    first.start();
    // The second instance starts only once the first is known to be running, so the lock is
    // already held when the second checks it.
    ASSERT_TRUE(first.waitFor(kStarted)) << first.out.constData();

    Hall second(dir);
    second.start();
    // waitFor is not used here: the second instance has to end by itself within the limit.
    ASSERT_TRUE(second.p.waitForFinished(20000)) << "the second instance must not run on";
    // Collects whatever is still buffered after the exit.
    second.out += second.p.readAll();
    EXPECT_EQ(second.p.exitCode(), 3) << second.out.constData();
    // Encoded the way the file system names it, so the bytes can be compared with raw output.
    const QByteArray lockPath =
        QFile::encodeName(QDir(first.dataDir()).filePath(QStringLiteral("quvelcall.lock")));
    EXPECT_TRUE(second.out.contains("PID " + QByteArray::number(first.p.processId())))
        << second.out.constData();
    EXPECT_TRUE(second.out.contains(lockPath)) << second.out.constData();
    EXPECT_FALSE(second.out.contains("starting a new day")) << "the second must not touch the day";

    // The refusal must leave the first instance running; SIGTERM then has to end it with status 0.
    EXPECT_EQ(first.p.state(), QProcess::Running);
    ::kill(pid_t(first.p.processId()), SIGTERM);
    ASSERT_TRUE(first.p.waitForFinished(15000));
    EXPECT_EQ(first.p.exitCode(), 0) << first.out.constData();
}

TEST(DataDirLock, TheLockOfAKilledInstanceDoesNotBlockTheNext)
{
    QTemporaryDir dir;
    {
        // The inner scope destroys this Hall before the next one starts.
        Hall killed(dir);
        killed.start();
        ASSERT_TRUE(killed.waitFor(kStarted)) << killed.out.constData();
        // QProcess::kill sends SIGKILL on Unix, so the program gets no chance to clean up its
        // lock.
        killed.p.kill();
        ASSERT_TRUE(killed.p.waitForFinished(5000));
    }
    // The lock file is still on disk, so the next start has to tell a leftover file from a lock
    // that is held.
    ASSERT_TRUE(
        QFile::exists(QDir(dir.filePath(QStringLiteral("data"))).filePath(QStringLiteral("quvelcall.lock"))));
    Hall next(dir);
    next.start();
    EXPECT_TRUE(next.waitFor(kStarted)) << next.out.constData();
    ::kill(pid_t(next.p.processId()), SIGTERM);
    ASSERT_TRUE(next.p.waitForFinished(15000));
    EXPECT_EQ(next.p.exitCode(), 0) << next.out.constData();
}
