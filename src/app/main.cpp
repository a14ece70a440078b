// The program: reads the command line, takes the data directory's lock, and runs the branch, with its
// windows when there is a screen and alone (a service, a PC without a desktop) when there is none.
#include "app/WindowsModule.h"
#include "branch/DemoData.h"
#include "branch/Program.h"
#include "central/CentralLog.h"
#include "central/CentralSetup.h"
#include "central/CentralShipper.h"
#include "central/HeadOfficeAnswer.h"
#include "config/Configuration.h"
#include "journal/JournalFile.h"
#include "journal/WaitEstimate.h"
#include "platform/Clock.h"
#include "platform/FreeMemory.h"
#include "platform/Logging.h"
#include "platform/RegularFile.h"
#include "platform/SettingsStore.h"
#include "platform/StopSignals.h"
#include "platform/ThreadedAudioDevice.h"
#include "web/LevelsAnswer.h"
#include "web/WebService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QLockFile>
#include <QStandardPaths>

#ifdef QC_WITH_SIM
#include "HallSimulator.h"
#include "SimHallControls.h"
#endif

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {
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
    "Qt's own options work too, e.g. -platform offscreen. Without a display (or with --headless) the\n"
    "program runs the hall without any window and loads no widget library.\n"
    "\n"
    "Exit status: 0 after a normal stop, 1 when the start failed or the day could not be saved,\n"
    "2 on a wrong command line, 3 when another instance uses the data directory.\n";

// What the raw arguments say before any application object exists: which kind to make.
struct Launch
{
    bool headless = false;
    bool helpAll = false;
    bool onlyInfo = false; // --help, --version, --install-defaults: needs no screen and no hall
};

bool hasDisplay()
{
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

Launch scanArguments(int argc, char** argv)
{
    Launch launch;
    bool platformGiven = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    bool headlessAsked = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        platformGiven = platformGiven || arg == "-platform";
        headlessAsked = headlessAsked || arg == "--headless";
        launch.helpAll = launch.helpAll || arg == "--help-all";
        launch.onlyInfo = launch.onlyInfo || arg == "--help" || arg == "-h" || arg == "-?" ||
                          arg == "--version" || arg == "-v" || arg == "--install-defaults" ||
                          arg == "--hours" || arg == "--days";
    }
    // Qt's own options are listed only by a program with windows; they need no screen.
    if (launch.helpAll)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    launch.headless =
        !launch.helpAll && (headlessAsked || launch.onlyInfo || (!platformGiven && !hasDisplay()));
    return launch;
}

// Without windows, the window system's option means nothing: it is taken out rather than refused.
void dropPlatformOption(int& argc, char** argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "-platform") {
            ++i;
            continue;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
}

// A module of this program: beside it in a build tree, in its library directory once installed.
bool loadModule(QLibrary& library, const QString& name, QString* error)
{
    const QString bin = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    const QStringList places{bin, QDir(bin).filePath(QStringLiteral("../lib/quvelcall"))};
    for (const QString& dir : std::as_const(places)) {
        library.setFileName(QDir(dir).filePath(name));
        if (library.load())
            return true;
        *error = library.errorString();
    }
    return false;
}

// The windows module, beside the program in a build tree, in the program's library directory once
// installed.
struct WindowsModule
{
    QLibrary library;
    QcCreateApplication createApplication = nullptr;
    QcCreateProgram createProgram = nullptr;
    QcShowError showError = nullptr;
    QcCreateConfigure createConfigure = nullptr;

    bool load(QString* error)
    {
        if (!loadModule(library, QLatin1String(kWindowsModuleName), error))
            return false;
        createApplication = reinterpret_cast<QcCreateApplication>(library.resolve("qcCreateApplication"));
        createProgram = reinterpret_cast<QcCreateProgram>(library.resolve("qcCreateProgram"));
        showError = reinterpret_cast<QcShowError>(library.resolve("qcShowError"));
        createConfigure = reinterpret_cast<QcCreateConfigure>(library.resolve("qcCreateConfigure"));
        if (createApplication && createProgram && showError && createConfigure)
            return true;
        *error = QStringLiteral("%1 lacks its entry points").arg(library.fileName());
        library.unload();
        return false;
    }
};

// The sound back end of a program without windows, loaded at the first sound (see ThreadedAudioDevice:
// the probe runs once on the main thread before any back end is made).
struct SoundModule
{
    QLibrary library;
    AudioDevice* (*create)(const QString& name) = nullptr;

    QString probe()
    {
        QString error;
        if (!create && loadModule(library, QStringLiteral("quvelcall_sound"), &error)) {
            create =
                reinterpret_cast<AudioDevice* (*)(const QString&)>(library.resolve("qcCreateSoundDevice"));
            auto probeSound = reinterpret_cast<void (*)(QString*)>(library.resolve("qcProbeSound"));
            if (create && probeSound)
                probeSound(&error);
            else
                error = QStringLiteral("%1 lacks its entry points").arg(library.fileName());
        }
        return error;
    }
};

VoiceSystem::DeviceFactory soundFromModule(Clock& clock, SoundModule& module)
{
    return [&clock, &module](const QString& name) -> std::unique_ptr<AudioDevice> {
        return std::make_unique<ThreadedAudioDevice>(
            clock, name,
            [&module, name]() -> std::unique_ptr<AudioDevice> {
                return std::unique_ptr<AudioDevice>(module.create ? module.create(name) : nullptr);
            },
            [&module] { return module.probe(); });
    };
}

void printUsageError(const QString& error)
{
    const QByteArray line = "quvelcall: " + error.toLocal8Bit() + " Try 'quvelcall --help'.\n";
    std::fputs(line.constData(), stderr);
}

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

// One line of the program's own to a terminal (not the log): "quvelcall: " and the text.
void say(std::FILE* to, const QString& text)
{
    std::fputs(qPrintable(QStringLiteral("quvelcall: %1\n").arg(text)), to);
}

// Writes the settings of a new branch where they are missing and says what it did.
int installNewBranch(const QString& dir)
{
    if (!QDir().mkpath(dir)) {
        say(stderr, QStringLiteral("cannot create the data directory %1").arg(dir));
        return ExitFailure;
    }
    QString error;
    const QStringList written = NewBranch::install(dir, &error);
    for (const QString& name : written)
        say(stdout, QStringLiteral("wrote the default %1 in %2").arg(name, dir));
    if (!error.isEmpty()) {
        say(stderr, QStringLiteral("cannot write the defaults in %1: %2").arg(dir, error));
        return ExitFailure;
    }
    if (written.isEmpty())
        say(stdout, QStringLiteral("%1 has its settings already; nothing replaced").arg(dir));
    return ExitOk;
}

// The data directory a service shares with its operators (the set-group-ID bit keeps the group on new
// files): files written here stay writable for the group.
void shareWithGroup(const QString& dir)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(dir).constData(), &st) == 0 && (st.st_mode & S_ISGID)) {
        const mode_t old = ::umask(0);
        ::umask(old & ~S_IRWXG);
    }
}

// --configure --hours/--days: the working hours written as the working-hours window writes them (a
// file that cannot be read is not replaced); the break and the time-point sounds stay as they are.
int setWorkingHours(const QString& dir, const QString& hoursText, const QString& daysText)
{
    std::optional<std::pair<QByteArray, QByteArray>> openClose;
    if (!hoursText.isEmpty() && !(openClose = WorkingHours::parseHours(hoursText))) {
        printUsageError(QStringLiteral("--hours wants the opening and closing time, opening first, e.g. "
                                       "07:30-17:00; not '%1'.")
                            .arg(hoursText));
        return ExitUsage;
    }
    std::optional<QByteArray> openDays;
    if (!daysText.isEmpty() && !(openDays = WorkingHours::parseOpenDays(daysText))) {
        printUsageError(QStringLiteral("--days wants days like Mon-Sat, Mon,Wed-Fri, 1-5 or all; not '%1'.")
                            .arg(daysText));
        return ExitUsage;
    }
    if (!QFileInfo(dir).isDir()) {
        say(stderr, QStringLiteral("%1 is not a data directory.").arg(dir));
        return ExitFailure;
    }
    shareWithGroup(dir);
    SystemClock clock;
    Configuration config{DataDir(dir), clock};
    TimeSchedule& schedule = config.schedule();
    if (openClose) {
        schedule.txtBeginTime[1] = openClose->first;
        schedule.txtBeginTime[2] = openClose->second;
    }
    if (openDays)
        schedule.openDays = *openDays;
    QString why;
    if (!config.scheduleFile().save(&why)) {
        say(stderr, QStringLiteral("the working hours were not written: %1").arg(why));
        return ExitFailure;
    }
    const QString breakText = schedule.txtBeginTime[0].isEmpty()
                                  ? QStringLiteral("no break")
                                  : QStringLiteral("break %1-%2")
                                        .arg(QString::fromLatin1(schedule.txtBeginTime[0]),
                                             QString::fromLatin1(schedule.txtEndTime[0]));
    say(stdout, QStringLiteral("working hours in %1: %2 %3-%4, %5")
                    .arg(dir, WorkingHours::describeOpenDays(schedule.openDays),
                         QString::fromLatin1(schedule.txtBeginTime[1]),
                         QString::fromLatin1(schedule.txtBeginTime[2]), breakText));
    return ExitOk;
}

// --configure without --hours/--days: the configuration windows on the data directory. A service's data
// directory holds its settings store (its "config" folder): the windows check the same password.
int runConfigure(const QString& dir, const Launch& launch, WindowsModule& windows, QCoreApplication& app)
{
    if (launch.headless) {
        say(stderr,
            QStringLiteral("--configure opens windows and needs a screen; without one, set the working "
                           "hours with --configure --hours/--days, or copy settings files into "
                           "the data directory."));
        return ExitFailure;
    }
    if (!QFileInfo(dir).isDir()) {
        say(stderr, QStringLiteral("%1 is not a data directory.").arg(dir));
        return ExitFailure;
    }
    const QString serviceStore = QDir(dir).filePath(QStringLiteral("config"));
    if (QFileInfo(QDir(serviceStore).filePath(QStringLiteral("VARNETT"))).isDir())
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(serviceStore));
    shareWithGroup(dir);
    qCInfo(lcCore) << "configuring" << dir << "without running the hall";
    SystemClock clock;
    QtSettingsStore settings;
    std::unique_ptr<QObject> window(windows.createConfigure(dir, clock, settings));
    QObject::connect(window.get(), SIGNAL(finished()), &app, SLOT(quit()), Qt::QueuedConnection);
    const int status = app.exec();
    window.reset();
    return status;
}

// The command line into options; an exit status when the program ends here (help, version, a mistake).
std::optional<int> parseCommandLine(BranchOptions& options, CentralCommandLine& central, QString* http)
{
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
    const QCommandLineOption headless(QStringLiteral("headless"),
                                      QStringLiteral("Run the hall without any window, as a service does."));
    const QCommandLineOption installDefaults(
        QStringLiteral("install-defaults"),
        QStringLiteral("Write the settings of a new branch into the data directory where they are missing "
                       "(never replacing a file), then end."));
    const QCommandLineOption configure(
        QStringLiteral("configure"),
        QStringLiteral("Set the branch up without running the hall (beside a running service): opens the "
                       "configuration windows, or with --hours/--days writes the working hours and ends."));
    const QCommandLineOption hours(
        QStringLiteral("hours"),
        QStringLiteral("With --configure: opening and closing time, e.g. 07:30-17:00."),
        QStringLiteral("OPEN-CLOSE"));
    const QCommandLineOption days(QStringLiteral("days"),
                                  QStringLiteral("With --configure: the days the branch opens, e.g. Mon-Sat, "
                                                 "Mon,Wed-Fri, 1-5 or all."),
                                  QStringLiteral("DAYS"));
    const QCommandLineOption httpOption(
        QStringLiteral("http"),
        QStringLiteral("Where the web server (TV page, dashboard, API) listens: ADDR:PORT, or off. Default "
                       "127.0.0.1:%1, loopback only; beyond loopback the dashboard needs the token.")
            .arg(WebOptions::kDefaultPort),
        QStringLiteral("ADDR:PORT"));
    const QCommandLineOption centralDb(
        QStringLiteral("central"),
        QStringLiteral("Ship the journal to the head office's PostgreSQL: a libpq connection string or "
                       "service name (the password in ~/.pgpass, never here)."),
        QStringLiteral("CONN"));
    const QCommandLineOption branchId(QStringLiteral("branch-id"),
                                      QStringLiteral("This branch's id at the head office."),
                                      QStringLiteral("ID"));
    const QCommandLineOption branchName(QStringLiteral("branch-name"),
                                        QStringLiteral("This branch's name at the head office."),
                                        QStringLiteral("NAME"));
    parser.addOptions({dataDir, serial, lpt, demo, logFile, headless, installDefaults, configure, hours, days,
                       centralDb, branchId, branchName, httpOption});
    // Parsed here rather than by process(), which ends with status 1 on a wrong option and never
    // says where to look; Qt's own options have already been taken out of the arguments.
    if (!parser.parse(QCoreApplication::arguments())) {
        printUsageError(parser.errorText());
        return ExitUsage;
    }
    if (parser.isSet(QStringLiteral("help-all")))
        parser.process(*QCoreApplication::instance()); // only process() knows Qt's own options; it ends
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
    options.demo = parser.isSet(demo);
    // For measuring the journal's cost side by side: the hall without it.
    options.journal = qEnvironmentVariable("QUVELCALL_NO_JOURNAL") != QLatin1String("1");
    options.dataDir = parser.isSet(dataDir) ? parser.value(dataDir)
                      : options.demo        ? DemoData::defaultDir(programDataDir())
                                            : programDataDir();
    options.serialDevice = parser.value(serial);
    central = {parser.value(centralDb), parser.value(branchId), parser.value(branchName)};
    options.lptDevice = parser.value(lpt);
    options.logFile = parser.value(logFile);
    *http = parser.value(httpOption);
    if (!http->isEmpty() && *http != QLatin1String("off")) {
        QHostAddress address;
        quint16 port = 0;
        if (!WebOptions::parseListen(*http, &address, &port)) {
            printUsageError(
                QStringLiteral("--http wants ADDR:PORT (e.g. 127.0.0.1:%1 or 0.0.0.0:%1) or off; not '%2'.")
                    .arg(WebOptions::kDefaultPort)
                    .arg(*http));
            return ExitUsage;
        }
    }
    if (parser.isSet(installDefaults))
        return installNewBranch(options.dataDir);
    if ((parser.isSet(hours) || parser.isSet(days)) && !parser.isSet(configure)) {
        printUsageError(QStringLiteral("--hours and --days go with --configure."));
        return ExitUsage;
    }
    if (parser.isSet(configure)) {
        options.configure = true;
        if (parser.isSet(hours) || parser.isSet(days))
            return setWorkingHours(options.dataDir, parser.value(hours), parser.value(days));
    }
    return std::nullopt;
}

// The lock file is held for the whole run; a lock left by a process that has died is taken over
// (QLockFile checks whether its PID still runs this program).
ExitStatus lockDataDir(QLockFile& lock, QcShowError showError)
{
    lock.setStaleLockTime(0);
    // QLockFile reads an existing lock file with a plain open(), which a FIFO there would hold for good.
    QString why;
    const bool odd = RegularFile::probe(lock.fileName(), &why) == RegularFile::Result::Unreadable &&
                     !QFileInfo(lock.fileName()).isFile();
    if (!odd && lock.tryLock(0))
        return ExitOk;
    ExitStatus status = ExitFailure;
    QString text;
    if (odd) {
        text =
            QStringLiteral("Cannot lock the data directory: %1 is %2; remove it.").arg(lock.fileName(), why);
        qCCritical(lcCore).noquote() << text;
        if (showError)
            showError(text);
        return status;
    }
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
    if (showError)
        showError(text);
    return status;
}

// Where the web server listens: --http, else the setting WEB/LISTEN, else loopback on the default port;
// "off" runs none. TLS when the data directory holds web-cert.pem and web-key.pem.
std::unique_ptr<WebService> startWeb(Branch& branch, SettingsStore& settings, QString listen,
                                     const CentralCommandLine& central)
{
    if (listen.isEmpty())
        listen = settings.value(QStringLiteral("WEB"), QStringLiteral("LISTEN"), QString());
    if (listen == QLatin1String("off"))
        return nullptr;
    WebOptions web;
    web.dataDir = branch.options().dataDir;
    if (!listen.isEmpty() && !WebOptions::parseListen(listen, &web.address, &web.port)) {
        qCWarning(lcCore).noquote() << "the web server's setting WEB/LISTEN" << listen
                                    << "is no ADDR:PORT; the server listens on loopback";
    }
    const QDir data(web.dataDir);
    if (QFileInfo::exists(data.filePath(QStringLiteral("web-cert.pem"))) &&
        QFileInfo::exists(data.filePath(QStringLiteral("web-key.pem")))) {
        web.certificatePath = data.filePath(QStringLiteral("web-cert.pem"));
        web.keyPath = data.filePath(QStringLiteral("web-key.pem"));
    }
    // The service levels read the journal on the server's thread, with a connection of their own.
    if (branch.journal()) {
        web.serviceLevels = [path = data.filePath(QLatin1String(JournalFile::kFileName))](
                                const QUrlQuery& query, int* status) {
            return LevelsAnswer::answer(path, query, status);
        };
    }
    // The head office's page reads the central database off the server's thread, with a connection of
    // its own for each answer.
    QString problem;
    if (const std::optional<QString> conninfo = chooseCentralReport(settings, central, &problem)) {
        web.headOffice = [conninfo = *conninfo](const QUrlQuery& query, int* status) {
            return HeadOfficeAnswer::answer(conninfo, query, status);
        };
    } else if (!problem.isEmpty()) {
        qCWarning(lcCentral).noquote() << problem;
    }
    HallSources sources;
    sources.clock = &branch.context().clock;
    sources.hall = &branch.hall();
    sources.present = [&branch](quint8 address) { return branch.answering(address); };
    sources.polling = [&branch] { return branch.linkRunning(); };
    sources.floorOf = [&branch](int counter) { return branch.configuration().floors().floorOf(counter); };
    sources.expectedWait = [&branch](int key) {
        return branch.waitEstimate().expectedWait(key, branch.context().clock.now());
    };
    sources.vni = &branch.vni();
    auto service = std::make_unique<WebService>(branch.events(), std::move(sources), std::move(web));
    const bool demo = branch.options().demo;
    service->start([demo](const QString& url) {
        if (demo)
            say(stdout, QStringLiteral("the hall's TV page: %1/tv  (dashboard: %1/)").arg(url));
    });
    return service;
}

#ifdef QC_WITH_SIM
// The demo hall: a simulated controller on a pseudo-terminal in this process, with customers. The hall's
// events go to the terminal, so the demo shows something also without a window.
bool startDemoHall(HallSimulator& hall, BranchOptions& options)
{
    if (!hall.start()) {
        qCCritical(lcCore) << "demo: cannot open a pseudo-terminal for the simulated hall";
        return false;
    }
    hall.setRandomCustomers(true);
    hall.setRecordLimit(1000);
    options.serialDevice = hall.devicePath();
    qCInfo(lcSim) << "demo hall on" << options.serialDevice << "with data in" << options.dataDir;
    QObject::connect(&hall, &HallSimulator::hallEvent, &hall, [](const QString& event) {
        const QByteArray line = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")).toUtf8() +
                                "  " + event.toUtf8() + '\n';
        std::fputs(line.constData(), stdout);
        std::fflush(stdout);
    });
    return true;
}
#endif
} // namespace

int main(int argc, char** argv)
{
    // 1. The application object: with windows only when there is a screen and the module loads.
    Launch launch = scanArguments(argc, argv);
    WindowsModule windows;
    QString moduleError;
    if (!launch.headless && !windows.load(&moduleError))
        launch.headless = true;
    if (launch.headless)
        dropPlatformOption(argc, argv);
    std::unique_ptr<QCoreApplication> app(launch.headless ? new QCoreApplication(argc, argv)
                                                          : windows.createApplication(argc, argv));
    QCoreApplication::setApplicationName(QStringLiteral("QuvelCall"));
    QCoreApplication::setOrganizationName(QStringLiteral("VARNETT"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QC_VERSION));

    // The stop signals come first, so none of them ends the program uncleanly (with its lock left) while
    // it starts: one that arrives before the event loop runs waits for it.
    std::unique_ptr<Program> program;
    auto onStop = [&program] {
        if (!program || !program->started()) {
            // The start has stopped (behind its error message) before today's file was loaded: there is
            // nothing to save, and saving the empty state would replace the day.
            qCWarning(lcCore) << "stop signal during start-up: ending without saving";
            QCoreApplication::exit(ExitFailure);
            return;
        }
        program->requestStop();
    };
    // Without windows SIGHUP is a service's reload; with them it closes the window as a stop does.
    std::function<void()> onHangUp;
    if (launch.headless)
        onHangUp = [&program] {
            if (program && program->started())
                program->branch().reloadSettings();
        };
    installStopSignals(app.get(), onStop, onHangUp);

    // 2. The command line.
    BranchOptions options;
    CentralCommandLine centralOptions;
    QString http;
    if (const auto status = parseCommandLine(options, centralOptions, &http))
        return *status;
    Logging::install(options.logFile);
    if (!moduleError.isEmpty() && launch.headless)
        qCWarning(lcCore).noquote() << "no windows (" << moduleError << "); running the hall without them";
    else if (launch.headless)
        qCInfo(lcCore) << "running the hall without windows";

    // The configuration windows work beside a running service: they take no lock and run no hall.
    if (options.configure)
        return runConfigure(options.dataDir, launch, windows, *app);

    // 3. The data directory, one program on it at a time: two would save over each other's day and both
    // drive the line.
    if (!QDir().mkpath(options.dataDir)) {
        qCCritical(lcCore) << "cannot create the data directory" << options.dataDir;
        return ExitFailure;
    }
    options.dataDir = QDir(options.dataDir).absolutePath();
    QLockFile dataLock(QDir(options.dataDir).filePath(QStringLiteral("quvelcall.lock")));
    if (const ExitStatus locked = lockDataDir(dataLock, launch.headless ? nullptr : windows.showError);
        locked != ExitOk)
        return locked;

    // A branch that runs on the settings it was installed with has not been set up yet: the log says so.
    if (!options.demo) {
        if (const QStringList defaults = NewBranch::inUse(options.dataDir); !defaults.isEmpty())
            qCInfo(lcCore).noquote() << "settings of a new branch (as installed, not set up yet):"
                                     << defaults.join(QStringLiteral(", "))
                                     << "- change them with: quvelcall --configure --data-dir"
                                     << options.dataDir;
    }

    // 4. The simulated hall of the demo.
#ifdef QC_WITH_SIM
    HallSimulator demoHall;
    if (options.demo && !startDemoHall(demoHall, options))
        return ExitFailure;
    // The hall view's mouse works the simulated devices.
    SimHallControls demoControls(demoHall);
    if (options.demo)
        options.hallControls = &demoControls;
#else
    if (options.demo)
        qCWarning(lcCore) << "this build has no simulated hall; --demo uses the configured port";
#endif

    // 5. The branch, with its windows or alone.
    SystemClock clock;
    QtSettingsStore settings;
    SoundModule sound;
    // The program goes before what it was given (the clock, the store, the demo's hall), whatever the
    // way out of main().
    struct ProgramEnd
    {
        std::unique_ptr<Program>& program;
        ~ProgramEnd() { program.reset(); }
    } programEnd{program};
    program.reset(launch.headless
                      ? new HeadlessProgram(options, clock, settings, soundFromModule(clock, sound))
                      : windows.createProgram(options, clock, settings));
    QObject::connect(&program->branch(), &Branch::unloaded, app.get(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    if (!program->Main()) {
        qCCritical(lcCore) << "start-up failed; ending";
        // A message box that says why stays until it is closed (the program then ends by itself).
        if (program->waitsForOperator())
            app->exec();
        return ExitFailure;
    }
    // The head office gets the journal from a thread of its own, when one is configured.
    std::unique_ptr<CentralShipper> shipper;
    const CentralChoice central = chooseCentral(settings, centralOptions, options.dataDir);
    if (!central.problem.isEmpty())
        qCWarning(lcCentral).noquote() << central.problem;
    if (central.settings) {
        qCInfo(lcCentral).noquote() << "shipping the journal to the head office as branch"
                                    << central.settings->branchId;
        shipper = std::make_unique<CentralShipper>(*central.settings);
        shipper->start();
    }
    // The web server: the TV page, the dashboard and the API. A port it cannot open is logged and the
    // hall runs on without it.
    std::unique_ptr<WebService> web = startWeb(program->branch(), settings, http, centralOptions);
    releaseFreeHeap();
    const int status = app->exec();
    web.reset();
    shipper.reset();
    const int exitCode = status != 0 ? status : program->exitCode();
    // The program and its windows go before the application object.
    program.reset();
    return exitCode;
}
