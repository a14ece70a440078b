#include "app/DemoData.h"
#include "app/mMain.h"
#include "core/gui/frmMain.h"
#include "platform/Clock.h"
#include "platform/Logging.h"
#include "platform/SettingsStore.h"
#include "platform/gui/QtPrompter.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QLockFile>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QStandardPaths>

#ifdef QC_WITH_SIM
#include "HallSimulator.h"
#endif

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_signalFd[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalFd[1], &c, 1);
}

bool hasDisplay()
{
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

// What the exit status says, for scripts and service managers.
enum ExitStatus
{
    ExitOk = 0,
    ExitFailure = 1,
    ExitUsage = 2,
    ExitInUse = 3
};

const char kHelpTail[] =
    "\n"
    "Qt's own options work too, e.g. -platform offscreen. Without a display the program runs\n"
    "without a visible window.\n"
    "\n"
    "Exit status: 0 after a normal stop, 1 when the start failed or the day could not be saved,\n"
    "2 on a wrong command line, 3 when another instance uses the data directory.\n";

void printUsageError(const QString& error)
{
    const QByteArray line = "quvelcall: " + error.toLocal8Bit() + " Try 'quvelcall --help'.\n";
    std::fputs(line.constData(), stderr);
}

// The lock file is held for the whole run; a lock left by a process that has died is taken over
// (QLockFile checks whether its PID still runs this program).
ExitStatus lockDataDir(QLockFile& lock, bool showBox)
{
    lock.setStaleLockTime(0);
    if (lock.tryLock(0))
        return ExitOk;
    ExitStatus status = ExitFailure;
    QString text;
    qint64 pid = 0;
    QString host;
    QString app;
    if (lock.error() == QLockFile::LockFailedError && lock.getLockInfo(&pid, &host, &app)) {
        text = QStringLiteral("The data directory is in use by another QuvelCall (PID %1 on %2); "
                              "stop that one first. Lock file: %3")
                   .arg(pid)
                   .arg(host, lock.fileName());
        status = ExitInUse;
    } else {
        text = QStringLiteral("Cannot lock the data directory (lock file %1): %2")
                   .arg(lock.fileName(), lock.error() == QLockFile::PermissionError
                                             ? QStringLiteral("no permission to write there")
                                             : QStringLiteral("in use, or unreadable"));
    }
    qCCritical(lcCore).noquote() << text;
    if (showBox)
        QMessageBox::critical(nullptr, QStringLiteral("QuvelCall"), text);
    return status;
}
} // namespace

namespace {
// Where the program keeps its files unless told: its own directory in a build tree; once installed, where
// its own directory belongs to the system, the user's data directory.
QString programDataDir()
{
    const QString app = QCoreApplication::applicationDirPath();
#ifdef QC_INSTALLED_BINDIR
    if (QDir(app).canonicalPath() == QDir(QStringLiteral(QC_INSTALLED_BINDIR)).canonicalPath())
        return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
#endif
    return app;
}
} // namespace

int main(int argc, char** argv)
{
    bool platformGiven = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    bool onlyInfo = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        platformGiven = platformGiven || arg == "-platform";
        onlyInfo = onlyInfo || arg == "--help" || arg == "--help-all" || arg == "-h" || arg == "-?" ||
                   arg == "--version" || arg == "-v";
    }
    // A hall PC without a desktop (or a service) still runs the hall; it just shows no window.
    // --help and --version need no display either, wherever they are asked.
    if (!platformGiven && (!hasDisplay() || onlyInfo))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QuvelCall"));
    QApplication::setOrganizationName(QStringLiteral("VARNETT"));
    QApplication::setApplicationVersion(QStringLiteral(QC_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Queue system of a bank branch"));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
                                     QStringLiteral("Directory of the day files and settings files."),
                                     QStringLiteral("DIR"));
    const QCommandLineOption serial(
        QStringLiteral("serial-device"),
        QStringLiteral("Serial device of the controller, whatever port is chosen."), QStringLiteral("PATH"));
    const QCommandLineOption lpt(QStringLiteral("lpt-device"),
                                 QStringLiteral("Ticket printer at the parallel port."),
                                 QStringLiteral("PATH"), QStringLiteral("/dev/lp0"));
    const QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Run against a simulated hall."));
    const QCommandLineOption logFile(QStringLiteral("log-file"),
                                     QStringLiteral("Also write the log to this file."),
                                     QStringLiteral("PATH"));
    parser.addOptions({dataDir, serial, lpt, demo, logFile});
    // Parsed here rather than by process(), which ends with status 1 on a wrong option and never
    // says where to look; Qt's own options have already been taken out of the arguments.
    if (!parser.parse(QCoreApplication::arguments())) {
        printUsageError(parser.errorText());
        return ExitUsage;
    }
    if (parser.isSet(QStringLiteral("help-all")))
        parser.process(app); // only process() knows Qt's own options; it prints them and ends
    if (parser.isSet(help)) {
        const QByteArray text = parser.helpText().toLocal8Bit() + kHelpTail;
        std::fputs(text.constData(), stdout);
        return ExitOk;
    }
    if (parser.isSet(version)) {
        std::fputs("quvelcall (QuvelCall) " QC_VERSION "\n", stdout);
        return ExitOk;
    }
    if (!parser.positionalArguments().isEmpty()) {
        printUsageError(
            QStringLiteral("unexpected argument '%1'.").arg(parser.positionalArguments().first()));
        return ExitUsage;
    }

    CommandLine options;
    options.dataDir = parser.isSet(dataDir) ? parser.value(dataDir) : programDataDir();
    if (parser.isSet(demo) && !parser.isSet(dataDir))
        options.dataDir = DemoData::defaultDir(programDataDir());
    options.serialDevice = parser.value(serial);
    options.lptDevice = parser.value(lpt);
    options.logFile = parser.value(logFile);
    options.demo = parser.isSet(demo);
    Logging::install(options.logFile);
    if (!platformGiven && !hasDisplay())
        qCInfo(lcCore) << "no display: running without a visible window";
    if (!QDir().mkpath(options.dataDir)) {
        qCCritical(lcCore) << "cannot create the data directory" << options.dataDir;
        return ExitFailure;
    }
    options.dataDir = QDir(options.dataDir).absolutePath();
    // One program per data directory: two would save over each other's day and both drive the line.
    QLockFile dataLock(QDir(options.dataDir).filePath(QStringLiteral("quvelcall.lock")));
    const QString platform = QGuiApplication::platformName();
    const bool canShowBox = platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
    if (const ExitStatus locked = lockDataDir(dataLock, canShowBox); locked != ExitOk)
        return locked;

#ifdef QC_WITH_SIM
    // The demo hall: a simulated controller on a pseudo-terminal in this process, with customers.
    HallSimulator hallSim;
    if (options.demo) {
        if (!hallSim.start()) {
            qCCritical(lcCore) << "demo: cannot open a pseudo-terminal for the simulated hall";
            return 1;
        }
        hallSim.setRandomCustomers(true);
        hallSim.setRecordLimit(1000);
        options.serialDevice = hallSim.devicePath();
        qCInfo(lcSim) << "demo hall on" << options.serialDevice << "with data in" << options.dataDir;
        // The hall's events go to the terminal, so the demo shows something also without a window.
        QObject::connect(&hallSim, &HallSimulator::hallEvent, &app, [](const QString& event) {
            const QByteArray line =
                QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")).toUtf8() + "  " +
                event.toUtf8() + '\n';
            std::fputs(line.constData(), stdout);
            std::fflush(stdout);
        });
    }
#else
    if (options.demo)
        qCWarning(lcCore) << "this build has no simulated hall; --demo uses the configured port";
#endif

    SystemClock clock;
    QtSettingsStore settings;
    QtPrompter prompter;
    mMain program(options, clock, settings, prompter);

    // A service manager's stop closes the main window as its close box does, so the day is saved.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFd) == 0) {
        auto* notifier = new QSocketNotifier(g_signalFd[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&program] {
            char buf[16];
            [[maybe_unused]] auto n = ::read(g_signalFd[0], buf, sizeof buf);
            if (!program.started()) {
                // The start has stopped (behind its error message) before today's file was loaded:
                // there is nothing to save, and saving the empty state would replace the day.
                qCWarning(lcCore) << "stop signal during start-up: ending without saving";
                QCoreApplication::exit(1);
                return;
            }
            qCInfo(lcCore) << "stop signal: closing the main window";
            if (auto* w = program.mainWindow())
                w->close();
            else
                QCoreApplication::quit();
        });
        struct sigaction sa = {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &sa, nullptr);
        sigaction(SIGINT, &sa, nullptr);
    }

    QObject::connect(&program, &mMain::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    if (!program.Main()) {
        qCCritical(lcCore) << "start-up failed; ending";
        return 1;
    }
    const int status = app.exec();
    return status != 0 ? status : program.exitCode();
}
