// The real program on bad days: damaged files, a stop signal behind an error, a full disk and a line
// that goes away and comes back. Each run is a separate process with its own data and settings store.
#include "ProcessCpu.h"
#include "ProgramHost.h"
#include "boardtext/VniText.h"
#include "core/DayFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/mount.h>
#include <unistd.h>

namespace {
// Expected to sit beside the program binary; the line test skips when it is absent.
const QString kSim = QFileInfo(QStringLiteral(QC_PROGRAM)).absolutePath() + QStringLiteral("/quvelcall-sim");

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // An empty result also stands for a missing or unreadable file or a directory, so such paths
    // compare equal to an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}


QByteArray tableLines(int n)
{
    // n lines of "e\r\n": tableLines(3) is 9 bytes with three line ends.
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b += "e\r\n";
    return b;
}
} // namespace

TEST(BadDays, DamagedVniTableStartsOrEndsAtOnceWithoutTouchingTheDay)
{
    const QByteArray table = VniTable::defaultFileBytes();
    QByteArray binary;
    for (int i = 0; i < 2000; ++i)
        binary += char(QRandomGenerator::global()->bounded(256));
    // Removing line feeds makes the 2000 random bytes a single line, well under the 64 KB size
    // that fails the start.
    binary.replace('\n', 'x');
    const struct
    {
        const char* damage;
        std::function<bool(const QString&)> make;
        // Whether the program should run until SIGTERM and exit 0, rather than end by itself with
        // an error.
        bool starts;
    } rows[] = {
        {"a trailing empty line", [&](const QString& p) { return writeFile(p, tableLines(228) + "\r\n"); },
         true},
        {"truncated mid-line",
         [&](const QString& p) { return writeFile(p, table.left(table.size() / 2 + 1)); }, true},
        {"binary", [&](const QString& p) { return writeFile(p, binary); }, true},
        {"CR only",
         [&](const QString& p) {
             // A copy is needed because table is const and replace works in place; every CRLF
             // becomes a lone CR, which leaves no line feeds.
             QByteArray cr = table;
             return writeFile(p, cr.replace("\r\n", "\r"));
         },
         true},
        {"229 lines", [&](const QString& p) { return writeFile(p, tableLines(229)); }, false},
        {"over 64 KB", [&](const QString& p) { return writeFile(p, QByteArray(64 * 1024 + 1, 'e')); }, false},
        {"a directory in its place", [&](const QString& p) { return QDir().mkdir(p); }, false},
        // Root reads a file of mode 000 all the same.
        {"mode 000", [&](const QString& p) { return writeFile(p, table) && QFile::setPermissions(p, {}); },
         ::geteuid() == 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.damage);
        // A fresh Host per row, so no file or setting from one damage reaches the next.
        Host host;
        host.writeDayFile();
        const QByteArray day = readAll(host.dayFile());
        const QString tablePath = host.data(QStringLiteral("VNICode.mdx"));
        ASSERT_TRUE(row.make(tablePath));
        // Taken after the damage is made; for a directory, or for mode 000 when not root, this is
        // empty.
        const QByteArray tableBefore = readAll(tablePath);
        host.start();
        if (row.starts) {
            // A run that starts must print "restored" and then end with code 0 on SIGTERM.
            ASSERT_TRUE(host.waitFor("restored")) << host.out.constData();
            host.signal(SIGTERM);
            ASSERT_TRUE(host.ended(10000)) << host.out.constData();
            EXPECT_EQ(host.exitCode(), 0) << host.out.constData();
        } else {
            // A refused table ends the process within 5 s with a nonzero code and the table's name
            // in the output, leaves the day file byte for byte and writes no settings store.
            ASSERT_TRUE(host.ended(5000)) << "the failed start must end by itself";
            EXPECT_NE(host.exitCode(), 0) << host.out.constData();
            EXPECT_TRUE(host.out.contains("VNICode.mdx")) << host.out.constData();
            EXPECT_EQ(readAll(host.dayFile()), day) << "the day file is not touched";
            EXPECT_FALSE(QFile::exists(host.configFile())) << "nor the settings store";
        }
        // Checked for every row, whether the program started or not.
        EXPECT_EQ(readAll(tablePath), tableBefore) << "the table is never changed";
    }
}

TEST(BadDays, StopSignalBehindTheVniErrorEndsAtOnceAndSavesNothing)
{
    // The error's message box waits for a click only where there is a screen to show it on.
    const int display = 90 + int(::getpid() % 100);
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral(":%1").arg(display), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!xvfb.waitForStarted(5000))
        GTEST_SKIP() << "no Xvfb on this machine to show the message box on";
    const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(display);
    QElapsedTimer ready;
    ready.start();
    // Xvfb is ready once its socket exists; this polls every 50 ms for up to 10 s while Xvfb still
    // runs.
    while (!QFile::exists(socket) && xvfb.state() == QProcess::Running && ready.elapsed() < 10000)
        QThread::msleep(50);
    if (xvfb.state() != QProcess::Running || !QFile::exists(socket))
        GTEST_SKIP() << "Xvfb did not start: " << xvfb.readAll().constData();
    // Both stop signals are tried, each on a fresh Host.
    for (int sig : {SIGTERM, SIGINT}) {
        Host host;
        host.writeDayFile();
        const QByteArray day = readAll(host.dayFile());
        // 229 lines, the table the first test expects to fail the start.
        ASSERT_TRUE(writeFile(host.data(QStringLiteral("VNICode.mdx")), tableLines(229)));
        // Passing DISPLAY keeps start() from adding -platform offscreen, so the error box really
        // opens on Xvfb.
        host.start({}, {QStringLiteral("DISPLAY=:%1").arg(display), QStringLiteral("QT_QPA_PLATFORM=xcb")});
        ASSERT_TRUE(host.waitFor("cannot load the VNI table")) << host.out.constData();
        QThread::msleep(500);
        // Still running after half a second shows the box is holding the process, so the signal
        // lands behind it.
        ASSERT_EQ(host.p.state(), QProcess::Running) << "the message box waits for the operator";
        host.signal(sig);
        // The allowance is 3 s times sanitizerPatience(); the run must then leave the day file
        // unchanged, create no settings store and print no "day saved" line.
        ASSERT_TRUE(host.ended(3000 * sanitizerPatience())) << host.out.constData();
        EXPECT_NE(host.exitCode(), 0);
        EXPECT_EQ(readAll(host.dayFile()), day);
        EXPECT_FALSE(QFile::exists(host.configFile()));
        EXPECT_FALSE(host.out.contains("day saved")) << host.out.constData();
    }
    xvfb.terminate();
    xvfb.waitForFinished(5000);
}

TEST(BadDays, UnreadableSettingsFilesAreNamedAndKept)
{
    const struct
    {
        const char* file;
        const char* damage;
        std::function<bool(const QString&)> make;
    } rows[] = {
        {"groups.txt", "a directory in its place", [](const QString& p) { return QDir().mkdir(p); }},
        {"groups.txt", "over the 1 MB cap",
         [](const QString& p) { return writeFile(p, "1\r\n\"01\"\r\n" + QByteArray(1024 * 1024, ' ')); }},
        {"Secgroups.txt", "a directory in its place", [](const QString& p) { return QDir().mkdir(p); }},
        {"Secgroups.txt", "over the 1 MB cap",
         [](const QString& p) { return writeFile(p, "1\r\n\"01\"\r\n" + QByteArray(1024 * 1024, ' ')); }},
        {"time.tmr", "a directory in its place", [](const QString& p) { return QDir().mkdir(p); }},
    };
    // In the over-cap rows the 9-byte prefix plus 1048576 spaces makes 1048585 bytes. Each damaged
    // file must be named as unreadable, the run must still end with 0 on SIGTERM, and the file
    // stays as it was.
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.file) + ", " + row.damage);
        Host host;
        const QString path = host.data(QLatin1String(row.file));
        ASSERT_TRUE(row.make(path));
        const QByteArray before = readAll(path);
        host.start();
        ASSERT_TRUE(host.waitFor(QByteArray(row.file) + " cannot be read")) << host.out.constData();
        host.signal(SIGTERM);
        ASSERT_TRUE(host.ended(10000));
        EXPECT_EQ(host.exitCode(), 0) << host.out.constData();
        EXPECT_EQ(readAll(path), before);
        // A directory row must leave a directory, any other row a file.
        EXPECT_EQ(QFileInfo(path).isDir(), QByteArray(row.damage).contains("directory"));
    }
}

TEST(BadDays, MissingWorkingHoursAreAWarningAtStart)
{
    Host host;
    host.start();
    // With no time.tmr seeded, the start must warn and name the file, and the program keeps
    // running until it is stopped.
    ASSERT_TRUE(host.waitFor("every ticket is a closed notice")) << host.out.constData();
    EXPECT_TRUE(host.out.contains("time.tmr")) << host.out.constData();
    host.signal(SIGTERM);
    ASSERT_TRUE(host.ended(10000));
}

TEST(BadDays, StartRemovesLeftoversAndHashesAPlainPassword)
{
    Host host;
    const QString day = DayFile::fileName(QDate::currentDate());
    // Names carrying the .quvelcall-save- marker plus six characters are removed, even one whose
    // base is not today's day file.
    const QStringList leftovers = {day + QStringLiteral(".quvelcall-save-Ab3xYz"),
                                   QStringLiteral("groups.txt.quvelcall-save-q1W2e3"),
                                   QStringLiteral("261204num.txt.quvelcall-save-ZZZZZZ")};
    // The operator's own copies, whatever they look like, stay.
    const QStringList foreign = {QStringLiteral("notes.txt.Ab3xYz"),   QStringLiteral("groups.txt.bak"),
                                 QStringLiteral("groups.txt.Ab3xYz7"), QStringLiteral("groups.txt.backup"),
                                 day + QStringLiteral(".before"),       QStringLiteral("time.tmr.old001"),
                                 day + QStringLiteral(".Ab3xYz")};
    for (const QString& name : leftovers + foreign)
        ASSERT_TRUE(writeFile(host.data(name), "x"));
    // A plain-text password in a store that group and others can read (0644).
    ASSERT_TRUE(writeFile(host.configFile(), "[Password]\nNow=Secret1\n"));
    ASSERT_TRUE(QFile::setPermissions(host.configFile(), QFile::ReadOwner | QFile::WriteOwner |
                                                             QFile::ReadGroup | QFile::ReadOther));
    host.start();
    ASSERT_TRUE(host.waitFor("starting a new day")) << host.out.constData();
    // Both lines come from the start itself, so the checks below run while the program is still
    // up.
    ASSERT_TRUE(host.waitFor("now kept as a hash")) << host.out.constData();
    for (const QString& name : leftovers)
        EXPECT_FALSE(QFile::exists(host.data(name))) << name.toStdString();
    for (const QString& name : foreign)
        EXPECT_TRUE(QFile::exists(host.data(name))) << name.toStdString();
    const QByteArray conf = readAll(host.configFile());
    EXPECT_FALSE(conf.contains("Secret1")) << "no plain text left, before any prompt";
    EXPECT_TRUE(conf.contains("argon2id")) << conf.constData();
    // The User bits describe the running user and are masked off, so only owner, group and other
    // bits are compared: owner read and write, nothing else.
    EXPECT_EQ(QFile::permissions(host.configFile()) & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);
    host.signal(SIGTERM);
    ASSERT_TRUE(host.ended(10000));
    EXPECT_EQ(QFile::permissions(host.configFile()) & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner)
        << "still the owner's only after the exit's save";
}

TEST(BadDays, FullDiskEndsWithAFailureAndNoClaimOfASave)
{
    Host host;
    const QByteArray mountPoint = QFile::encodeName(host.dataDir());
    // A 64 KB tmpfs mounted over the data directory hides what the constructor made there and
    // fills up quickly; mounting needs root.
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "mounting a tiny tmpfs is not permitted here (needs root)";
    // Declared after host, so it is destroyed first: the mount is detached before Host kills the
    // child and deletes the temporary directory, even when an assertion ends the test early.
    struct Unmount
    {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{mountPoint};
    host.start();
    ASSERT_TRUE(host.waitFor("starting a new day")) << host.out.constData();
    host.signal(SIGTERM);
    ASSERT_TRUE(host.ended(10000));
    // A failed exit save must give a nonzero code and name the day file as not saved.
    EXPECT_NE(host.exitCode(), 0) << host.out.constData();
    EXPECT_FALSE(host.out.contains("day saved")) << host.out.constData();
    EXPECT_TRUE(host.out.contains("could NOT be saved")) << host.out.constData();
    EXPECT_TRUE(host.out.contains(QFile::encodeName(host.dayFile()))) << host.out.constData();
}

TEST(BadDays, ALostLineIsReopenedWhenItsDeviceComesBack)
{
    if (!QFile::exists(kSim))
        GTEST_SKIP() << "no simulator in this build";
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyController"));
    // Starts a simulator, reads its first output line as the device path, and points link at it.
    auto startSim = [&](QProcess& sim, const QString& record) {
        sim.start(kSim, {QStringLiteral("--record"), record});
        if (!sim.waitForReadyRead(5000))
            return false;
        const QString device = QString::fromLocal8Bit(sim.readLine()).trimmed();
        // The path the program knows is a link that is pointed at the device anew, as udev does.
        const QString tmp = link + QStringLiteral(".new");
        // QFile::link fails when the target exists, so a stale .new is removed first; rename then
        // swaps the link in one step over any old one.
        QFile::remove(tmp);
        return device.startsWith(QStringLiteral("/dev/")) && QFile::link(device, tmp) &&
               ::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(link).constData()) == 0;
    };
    QProcess first;
    if (!startSim(first, dir.filePath(QStringLiteral("first.txt"))))
        GTEST_SKIP() << "no pseudo-terminal on this machine";
    Host host;
    // This --serial-device comes after the host's own one, which points at a missing file.
    host.start({QStringLiteral("--serial-device"), link});
    ASSERT_TRUE(host.waitFor("polling started on")) << host.out.constData();
    QThread::msleep(500);

    first.kill(); // the adapter is pulled
    first.waitForFinished(5000);
    // "waiting for" marks the program noticing the lost line.
    ASSERT_TRUE(host.waitFor("waiting for")) << host.out.constData();
    QThread::msleep(3000); // gone for a while: the program keeps trying, quietly
    ASSERT_EQ(host.p.state(), QProcess::Running);

    QProcess second;
    const QString record = dir.filePath(QStringLiteral("second.txt"));
    // The second simulator points the same link at its new device.
    ASSERT_TRUE(startSim(second, record));
    QElapsedTimer back;
    back.start();
    ASSERT_TRUE(host.waitFor("is back; polling resumes", 5000)) << host.out.constData();
    QThread::msleep(500);
    // Half a second after the reconnect, the second simulator's record must show the poll.
    EXPECT_TRUE(readAll(record).contains("FFEE")) << "the dispensers are polled again";
    EXPECT_LT(back.elapsed(), 5000);
    // Not one "cannot open" line for the link may appear across the 3 s of retries.
    EXPECT_EQ(host.out.count("cannot open \"" + QFile::encodeName(link)), 0)
        << "retries are not logged one by one:\n"
        << host.out.constData();
    second.terminate();
    second.waitForFinished(5000);
    host.signal(SIGTERM);
    ASSERT_TRUE(host.ended(10000));
}

TEST(BadDays, DamagedSettingsFilesAreNamedAtStartAndKept)
{
    QByteArray noise;
    for (int i = 0; i < 4000; ++i)
        noise += char(QRandomGenerator::global()->bounded(256));
    Host host;
    const QStringList damaged = {QStringLiteral("groups.txt"), QStringLiteral("sound.txt"),
                                 QStringLiteral("title.txt"), QStringLiteral("VNICode.mdx")};
    // VNICode.mdx gets a copy of the noise without line feeds; the copy leaves noise whole for the
    // other files.
    for (const QString& name : damaged)
        ASSERT_TRUE(writeFile(host.data(name), name == QLatin1String("VNICode.mdx")
                                                   ? QByteArray(noise).replace('\n', 'x')
                                                   : noise));
    // Far over what any settings file may be: not read at all.
    const QString huge = host.data(QStringLiteral("time1.tmr"));
    ASSERT_TRUE(writeFile(huge, {}));
    // Grown to 50 MiB by resize, far past any size the program reads.
    ASSERT_TRUE(QFile::resize(huge, 50 * 1024 * 1024));
    QMap<QString, QByteArray> before;
    for (const QString& name : damaged + QStringList{QStringLiteral("time1.tmr")})
        before[name] = readAll(host.data(name));

    host.start();
    // The last file named at start: the others are named before it.
    ASSERT_TRUE(host.waitFor("time1.tmr cannot be read")) << host.out.constData();
    // Table damage is reported as "looks damaged" and other files as "is damaged", each with its
    // full path.
    for (const QString& name : damaged)
        EXPECT_TRUE(host.out.contains(QFile::encodeName(host.data(name)) + (name == QLatin1String("VNICode.mdx")
                                                                                ? " looks damaged"
                                                                                : " is damaged")))
            << name.toStdString() << "\n"
            << host.out.constData();
    host.signal(SIGTERM);
    ASSERT_TRUE(host.ended(10000));
    // Damaged files do not fail the run: it exits 0, and every file, the 50 MiB one included, is
    // unchanged.
    EXPECT_EQ(host.exitCode(), 0) << host.out.constData();
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(readAll(host.data(it.key())), it.value()) << it.key().toStdString();
}

TEST(BadDays, SoundSettingsThatCannotBeWrittenAtExitFailTheExit)
{
    Host host;
    host.start();
    // The port is tried last in the load, after the sound settings were read: only then may the file go.
    ASSERT_TRUE(host.waitFor("every ticket is a closed notice")) << host.out.constData();
    ASSERT_TRUE(host.waitFor("does not exist")) << host.out.constData();
    // A directory in place of sound.txt makes the exit save of the sound settings fail.
    ASSERT_TRUE(QDir().mkdir(host.data(QStringLiteral("sound.txt"))));
    host.signal(SIGTERM);
    ASSERT_TRUE(host.ended(10000));
    // Exit code 1, with the file named as not saved.
    EXPECT_EQ(host.exitCode(), 1) << host.out.constData();
    EXPECT_TRUE(host.out.contains("sound.txt was not saved")) << host.out.constData();
}
