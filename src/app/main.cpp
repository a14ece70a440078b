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
#include <QSocketNotifier>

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
} // namespace

int main(int argc, char** argv)
{
    bool platformGiven = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    for (int i = 1; i < argc; ++i)
        platformGiven = platformGiven || QByteArray(argv[i]) == "-platform";
    // A hall PC without a desktop (or a service) still runs the hall; it just shows no window.
    if (!platformGiven && !hasDisplay())
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QuvelCall"));
    QApplication::setOrganizationName(QStringLiteral("VARNETT"));
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Queue system of a bank branch"));
    parser.addHelpOption();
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
    parser.process(app);

    CommandLine options;
    options.dataDir = parser.isSet(dataDir) ? parser.value(dataDir) : QCoreApplication::applicationDirPath();
    if (parser.isSet(demo) && !parser.isSet(dataDir))
        options.dataDir = DemoData::defaultDir(QCoreApplication::applicationDirPath());
    options.serialDevice = parser.value(serial);
    options.lptDevice = parser.value(lpt);
    options.logFile = parser.value(logFile);
    options.demo = parser.isSet(demo);
    Logging::install(options.logFile);
    if (!platformGiven && !hasDisplay())
        qCInfo(lcCore) << "no display: running without a visible window";
    if (!QDir().mkpath(options.dataDir)) {
        qCCritical(lcCore) << "cannot create the data directory" << options.dataDir;
        return 1;
    }
    options.dataDir = QDir(options.dataDir).absolutePath();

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
