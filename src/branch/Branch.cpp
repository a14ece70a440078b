#include "branch/Branch.h"

#include "boardtext/MessageFiles.h"
#include "branch/BranchClock.h"
#include "branch/DemoData.h"
#include "branch/GuideRunner.h"
#include "config/Configuration.h"
#include "core/AtomicFile.h"
#include "core/HallEvents.h"
#include "core/NumberLedger.h"
#include "core/PasswordGate.h"
#include "core/RecordCheck.h"
#include "groups/Routing.h"
#include "journal/Journal.h"
#include "journal/JournalFile.h"
#include "journal/WaitEstimate.h"
#include "link/ControllerLink.h"
#include "platform/LinePrinter.h"
#include "platform/Logging.h"
#include "platform/Prompter.h"
#include "platform/SerialLine.h"
#include "platform/SettingsStore.h"
#include "queue/QueueEngine.h"
#include "reports/Statistics.h"
#include "voice/DemoVoices.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

using namespace std::chrono_literals;

namespace {
constexpr auto kStartDelay = 5000ms;
constexpr auto kWatchInterval = 2000ms;
constexpr auto kJournalFlushAtExit = 3000ms;

// Writes the shipped "VNICode.mdx" unless one is there already; false when it could not.
bool installDefaultVniTable(const QString& path)
{
    if (QFileInfo::exists(path))
        return true;
    QString error;
    if (!AtomicFile::write(path, VniTable::defaultFileBytes(), &error)) {
        qCWarning(lcBoardText) << "cannot install the default VNI table" << path << ":" << error;
        return false;
    }
    qCInfo(lcBoardText) << "installed the default VNI table" << path;
    return true;
}
} // namespace

namespace {
std::unique_ptr<Journal> makeJournal(const BranchOptions& options, SettingsStore& settings)
{
    if (!options.journal)
        return nullptr;
    Journal::Options o;
    o.path = DataDir(options.dataDir).filePath(QLatin1String(JournalFile::kFileName));
    // Pruning is the administrator's choice: years of a busy branch are a few tens of MB.
    o.keepYears = std::max(
        0,
        settings.value(QStringLiteral("JOURNAL"), QStringLiteral("KeepYears"), QStringLiteral("0")).toInt());
    return std::make_unique<Journal>(o);
}
} // namespace

Branch::Branch(BranchOptions options, Clock& clock, SettingsStore& settings, Prompter& prompter,
               VoiceSystem::DeviceFactory makeAudio, BranchDevices devices, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_clock(clock), m_settings(settings),
      m_prompter(prompter), m_journal(makeJournal(m_options, m_settings)),
      m_events(std::make_unique<HallEvents>(
          m_clock, DataDir(m_options.dataDir).filePath(QLatin1String(HallEvents::kFileName)))),
      m_eventLog(std::make_unique<HallEventLog>()), m_waitEstimate(std::make_unique<WaitEstimate>(
          DataDir(m_options.dataDir).filePath(QLatin1String(WaitEstimate::kFileName)))),
      m_ledger(std::make_unique<NumberLedger>(m_hall, m_clock, DataDir(m_options.dataDir))),
      m_ctx{m_clock, m_settings, m_prompter, DataDir(m_options.dataDir), m_hall, *m_ledger},
      m_tmrStart(clock, this), m_tmrACK(clock, this)
{
    setObjectName(QStringLiteral("Branch"));
    m_tmrStart.setObjectName(QStringLiteral("tmrStart"));
    m_tmrACK.setObjectName(QStringLiteral("tmrACK"));
    m_ledger->holdSavesUntilLoaded();
    m_ledger->keepTicketIds();
    m_ledger->setEventSink(m_events.get());
    m_events->subscribe(*m_eventLog);
    m_events->subscribe(*m_waitEstimate);
    if (m_journal) {
        m_events->subscribe(*m_journal);
        auto told = [this](const QString& text) { setStatus(StatusPart::Message, text); };
        connect(m_journal.get(), &Journal::problem, this, told);
        connect(m_journal.get(), &Journal::recovered, this, told);
    }
    prepareDemo();

    const DataDir dir(m_options.dataDir);
    m_config = std::make_unique<Configuration>(dir, m_clock);
    m_config->setEventSink(m_events.get());
    m_voice = std::make_unique<VoiceSystem>(dir, m_hall, std::move(makeAudio));
    m_line = devices.line ? std::move(devices.line) : std::make_unique<QtSerialLine>();
    m_link =
        std::make_unique<ControllerLink>(m_clock, *m_line, m_hall.port, m_settings, m_options.serialDevice);
    m_link->setEventSink(m_events.get());
    m_lpt = devices.lpt ? std::move(devices.lpt) : std::make_unique<DeviceLinePrinter>(m_options.lptDevice);
    m_tickets = std::make_unique<TicketPrinter>(m_clock, *m_lpt);
    m_engine = std::make_unique<QueueEngine>(QueueEngine::Services{
        m_hall, m_link->sink(), m_clock, *m_config, *m_tickets, m_vni,
        [this]() -> Announcer& { return m_voice->announcer(); }, m_ledger.get(), m_events.get()});
    m_link->setHandlers(*m_engine);
    m_statistics = std::make_unique<Statistics>(m_hall, m_clock, dir, m_settings);
    // Subscribed before anything that reads the guide board's route: a call switches it back to the calls
    // before the call's own boards are sent.
    m_guide = std::make_unique<GuideRunner>(GuideRunner::Parts{m_clock, m_hall, *m_config, m_link->sink(),
                                                               m_vni, m_options.dataDir, m_events.get()});
    m_events->subscribe(*m_guide);
    connect(this, &Branch::linkRunningChanged, m_guide.get(), [this](bool running) {
        if (running)
            m_guide->linkStarted();
        else
            m_guide->linkStopped();
    });

    // The auto-save and the clock: midnight, the daily report, the working hours' time points.
    m_schedule = std::make_unique<BranchClock>(
        BranchClock::Parts{m_clock, m_hall, *m_ledger, *m_config, *m_statistics, m_link->poller()});
    Configuration* config = m_config.get();
    Statistics* stats = m_statistics.get();
    ControllerLink* link = m_link.get();
    m_config->setSoundPlayer(
        [this](const QString& path) { m_voice->desk().PlaySound_out(QFile::encodeName(path)); });
    stats->titleUsesLpt = [config] { return config->title().chkLPT == 1; };
    stats->isWorkingTime = [config, this](const QTime& time) {
        return WorkingHours::IsWorkingTime(config->schedule(), QDateTime(m_clock.now().date(), time));
    };
    stats->reportPrinter().setOutlets(
        {&link->sink(), [link] { return link->comm().IsRunning() && link->comm().isOpen(); }, m_lpt.get()});

    // A ticket's number is on disk before the first frame of its ticket leaves.
    connect(&link->link(), &Link::batchStarting, m_ledger.get(), &NumberLedger::saveIfMarked);

    // Everything that has something to tell the operator goes to the status line.
    auto message = [this](const QString& text) { setStatus(StatusPart::Message, text); };
    m_engine->ticketAbandoned = message;
    m_config->setNotice(message);
    connect(m_ledger.get(), &NumberLedger::saveFailed, this, message);
    connect(m_ledger.get(), &NumberLedger::dayFileUnreadable, this, message);
    connect(m_ledger.get(), &NumberLedger::saveRecovered, this,
            [this] { setStatus(StatusPart::Message, tr("The day file is saved again.")); });
    connect(m_tickets.get(), &TicketPrinter::lptFailed, this, message);
    connect(m_tickets.get(), &TicketPrinter::lptFailed, this,
            [this](const QString& why) { m_events->raise(HallEvent::printerFault(0, why)); });
    connect(&stats->reportPrinter(), &DailyReportPrinter::printed, this,
            [this](int printer, const QString& where) {
                m_events->raise(HallEvent::reportPrinted(printer, where));
            });
    connect(m_tickets.get(), &TicketPrinter::lptRecovered, this, message);
    connect(&stats->reportPrinter(), &DailyReportPrinter::statusChanged, this, message);
    connect(stats, &Statistics::noticed, this, message);
    connect(m_voice.get(), &VoiceSystem::settingsProblem, this, message);
    connect(m_guide.get(), &GuideRunner::noticed, this, message);
    connect(m_voice.get(), &VoiceSystem::soundStatusChanged, this,
            [this](const QString& text) { setStatus(StatusPart::Sound, text); });

    connect(link, &ControllerLink::presenceChanged, this, [this](quint8 address, bool present) {
        m_presence[address] = present;
        emit presenceChanged(address, present);
    });
    // A port the operator asked for (Apply, Connect) that would not open: the device, the cause, the fix.
    connect(&link->comm(), &mComm::openFailed, this,
            [this](const QString& why) { setStatus(StatusPart::Link, why); });
    connect(link, &ControllerLink::portLost, this, [this](const QString& reason) {
        const bool retrying = m_link->recovery().waiting();
        setStatus(StatusPart::Link,
                  (retrying && m_options.headless
                       ? tr("Line lost: the controller's port is gone (%1). Polling stopped; it starts "
                            "again by itself when the device is back.")
                   : retrying
                       ? tr("Line lost: the controller's port is gone (%1). Polling stopped; it starts "
                            "again by itself when the device is back (Start also connects).")
                       : tr("Line lost: the controller's port is gone (%1). Polling stopped; press Start "
                            "to connect again."))
                      .arg(reason));
        emit linkRunningChanged(false);
    });
    connect(link, &ControllerLink::lineRecovered, this, [this](const QString& device) {
        setStatus(StatusPart::Link,
                  tr("Polling the controller on %1 (the port opened on a retry).").arg(device));
        emit linkRunningChanged(true);
    });

    // The start delay and the watch tick; tmrReset and tmrTime are the schedule's.
    m_tmrStart.setSingleShot(true);
    connect(&m_tmrStart, &ClockTimer::timeout, this, &Branch::onStartTick);
    m_tmrACK.setInterval(kWatchInterval);
    m_tmrACK.setCoarse(true);
    connect(&m_tmrACK, &ClockTimer::timeout, this, &Branch::onWatchTick);
}

Branch::~Branch() = default;

ClockTimer* Branch::tmrReset()
{
    return &m_schedule->tmrReset();
}

ClockTimer* Branch::tmrTime()
{
    return &m_schedule->tmrTime();
}

void Branch::prepareDemo()
{
    if (!m_options.demo)
        return;
    QString error;
    const QStringList written = DemoData::prepare(m_options.dataDir, &error);
    if (!written.isEmpty())
        qCInfo(lcCore).noquote() << "demo: wrote" << written.join(QStringLiteral(", ")) << "into"
                                 << m_options.dataDir;
    if (!error.isEmpty())
        qCWarning(lcCore).noquote() << "demo: cannot write its settings:" << error;

    // The voices take a while to make; the hall runs meanwhile and speaks once they are there.
    // A "sound.txt" without the voices beside it was written by a run that ended before they were made.
    const DataDir data(m_options.dataDir);
    const bool settings = QFileInfo::exists(data.filePath(QStringLiteral("sound.txt")));
    // The generator's last file: a run stopped half-way leaves the directory without it.
    const bool voices = QFileInfo::exists(data.filePath(QStringLiteral("voices/zh/50.wav")));
    if (settings && voices)
        return;
    m_demoVoices = std::make_unique<DemoVoices>();
    connect(m_demoVoices.get(), &DemoVoices::finished, this, [this](bool ok, const QString& message) {
        if (!ok) {
            qCWarning(lcVoice).noquote() << "demo: no voices (" << message << "); the calls stay silent";
            return;
        }
        m_voice->reload();
        qCInfo(lcVoice) << "demo: voices ready";
    });
    m_demoVoices->start(m_options.dataDir, QStringLiteral("110"), settings);
}

bool Branch::loadVniTable()
{
    const QString path = m_ctx.dataDir.filePath(VniTable::kFileName);
    installDefaultVniTable(path);
    QString error;
    QStringList doubts;
    if (m_vni.LoadVniTable(path, &error, &doubts)) {
        if (!doubts.isEmpty()) {
            // Used all the same: the boards show spaces for what the table cannot place.
            const QString text = tr("%1 looks damaged (%2): the boards show what it can place, and "
                                    "the file is kept as it is.")
                                     .arg(path, RecordCheck::summary(doubts));
            qCWarning(lcBoardText).noquote() << text;
            setStatus(StatusPart::Message, text);
        }
        return true;
    }
    qCCritical(lcBoardText) << "cannot load the VNI table" << path << ":" << error;
    m_prompter.message(nullptr, Prompter::Kind::Information, QStringLiteral("Didi vivi ze"),
                       QStringLiteral("Can't load VNI code table!"));
    return false;
}

bool Branch::Form_Load()
{
    // Before anything is read, so a file changed while the branch loads counts as changed at its reload.
    noteSettingsFiles();
    m_hall.StartReady = false;
    m_portChosenBefore = !m_settings.value(QStringLiteral("STARTUP"), QStringLiteral("COMPORT"), QString())
                              .trimmed()
                              .isEmpty();
    LoadSettings(m_settings, m_hall.port);
    qCInfo(lcCore) << "data directory" << m_options.dataDir << "port COM" << m_hall.port.portNumber()
                   << "speed" << m_hall.port.baudRate();
    m_hall.MidnightArmed = true;
    m_hall.queues.InitDefault();
    m_hall.queues.IssueCounter = 1;
    if (!loadVniTable())
        return false;
    m_ledger->LoadNum();
    m_guide->load();
    m_voice->buildSoundTables();
    m_voice->Snd_init();

    m_tmrStart.setInterval(kStartDelay);
    m_tmrStart.setEnabled(true);
    m_schedule->start();
    m_tmrACK.setEnabled(true);

    m_hall.ReportPrinted = false;
    m_hall.ScheduleDone.fill(false);
    m_hall.soundTestRunning = false;

    tidyAtStart();
    m_link->comm().OpenPort();
    m_link->InitLinkDefaults();
    m_loaded = true;
    return true;
}

void Branch::tidyAtStart()
{
    const QStringList removed = AtomicFile::removeLeftovers(m_options.dataDir);
    if (!removed.isEmpty())
        qCInfo(lcCore) << "removed what interrupted saves left behind:" << removed;
    // A plain-text password left in the store is replaced by its hash now, not at the first prompt; a
    // store or hash that lets no password be checked is said now, not at the first refused entry.
    PasswordGate gate(m_settings);
    if (const QString problem = gate.reportAtStart(); !problem.isEmpty())
        setStatus(StatusPart::Message, problem);
    else
        gate.isSet();
    if (m_settings.readProblem().isEmpty())
        m_settings.sync();
    m_config->checkAtStart();
    checkOtherSettingsFiles();
}

void Branch::checkOtherSettingsFiles()
{
    // Files read only when their window opens are named now, as the others are.
    if (const QString problem = m_statistics->printTime().problem(); !problem.isEmpty()) {
        qCWarning(lcReports).noquote() << problem;
        setStatus(StatusPart::Message, problem);
    }
    for (int i = 0; i < MessageFiles::kCount; ++i) {
        const QString path = m_ctx.dataDir.filePath(MessageFiles::fileName(i));
        RichText doc;
        QString why;
        if (MessageFiles::load(path, doc, &why) != MessageFiles::Loaded::Unreadable)
            continue;
        const QString text =
            tr("%1 cannot be read (%2): the message editor shows it empty and keeps the file as it is.")
                .arg(path, why);
        qCWarning(lcBoardText).noquote() << text;
        setStatus(StatusPart::Message, text);
    }
}

void Branch::onStartTick()
{
    m_hall.StartReady = true;
    m_tmrStart.setInterval(0ms);
    m_tmrStart.setEnabled(false);
    emit startDelayElapsed();
    // The start delay has passed: Start is pressed as the operator would.
    start();
}

void Branch::onWatchTick()
{
    // Disabled while it runs, as the clock tick.
    m_tmrACK.setEnabled(false);
    m_link->poller().setKeypadCounts(m_hall.queues.countKeypads());
    emit countsChanged();
    m_voice->watchTick();
    m_guide->tick();
    if (!m_unloading)
        m_tmrACK.setEnabled(true);
}

void Branch::Form_Unload()
{
    if (m_unloading)
        return;
    m_unloading = true;
    // Query-unload: no cancel is offered.
    m_schedule->stopAutoSave();
    emit aboutToUnload();
    if (!m_config->shutdown())
        m_configSaveFailed = true;
    // Every settings file counts alike: sound settings that could not be written fail the exit too.
    if (!m_voice->unloadSettings())
        m_configSaveFailed = true;
    m_tmrStart.setInterval(0ms);
    m_tmrStart.setEnabled(false);
    m_schedule->stop();
    m_tmrACK.setEnabled(false);
    // No retry may open the port again behind the unload.
    m_link->recovery().cancel();
    m_voice->closeSound();
    m_exitSaveFailed = m_loaded && !m_ledger->SaveNum();
    m_link->comm().ClosePort();
    WriteSettings(m_settings, m_hall.port);
    // A clean stop: the next start numbers its events on from here, without a gap.
    m_events->close();
    // The last events into the journal; a journal that cannot be written keeps no one waiting long.
    if (m_journal && !m_journal->flush(kJournalFlushAtExit))
        qCWarning(lcCore) << m_journal->waiting() << "events could not be written to the journal"
                          << m_journal->path();
    if (m_exitSaveFailed)
        qCCritical(lcCore).noquote() << "unloaded; the day could NOT be saved to"
                                     << m_ledger->todayFilePath();
    else
        qCInfo(lcCore) << "unloaded; day saved";
    emit unloaded();
}

int Branch::exitCode() const
{
    return m_exitSaveFailed || m_configSaveFailed ? 1 : 0;
}

void Branch::setStatus(StatusPart part, const QString& text)
{
    m_status[size_t(part)] = text;
    emit statusChanged(part, text);
}

bool Branch::answering(quint8 address) const
{
    return m_presence[address] || (address != 0 && m_link->link().awaitedUnit() == address);
}

bool Branch::linkRunning() const
{
    return m_link->comm().IsRunning();
}

void Branch::start()
{
    if (!m_link->Start()) {
        const QString why = m_link->comm().lastOpenError();
        if (retriesStart()) {
            qCWarning(lcLink) << "Start: the port cannot be opened; trying again every"
                              << LineRecovery::kRetryInterval.count() / 1000 << "s";
            m_link->retryStart();
            setStatus(StatusPart::Link,
                      (why.isEmpty() ? tr("Waiting for the controller's port: it cannot be opened yet.")
                                     : tr("Waiting for the controller's port: %1").arg(why)) +
                          tr(" Trying again every 2 seconds; polling starts by itself once it opens."));
            emit linkRunningChanged(false);
            m_prompter.message(
                nullptr, Prompter::Kind::Information, QStringLiteral("QuvelCall"),
                m_options.headless
                    ? QStringLiteral("ComPort can not open! Trying again every 2 seconds. Check the "
                                     "controller's cable and power, and the device named by --serial-device "
                                     "(for the service: QUVELCALL_OPTIONS in /etc/default/quvelcall).")
                    : QStringLiteral("ComPort can not open! Trying again every 2 seconds; or select "
                                     "comport and press Start"),
                false, why);
            return;
        }
        qCWarning(lcLink) << "Start: the port cannot be opened";
        setStatus(StatusPart::Link, why.isEmpty() ? tr("Stopped: the controller's port cannot be opened.")
                                                  : tr("Stopped: %1").arg(why));
        emit linkRunningChanged(false);
        m_prompter.message(nullptr, Prompter::Kind::Information, QStringLiteral("QuvelCall"),
                           QStringLiteral("ComPort can not open! Please select comport and press Start"),
                           false, why);
        return;
    }
    setStatus(StatusPart::Link, tr("Polling the controller on %1.").arg(m_link->comm().currentDevice()));
    emit linkRunningChanged(true);
}

void Branch::stop()
{
    m_link->Stop();
    setStatus(StatusPart::Link, tr("Stopped: the controller is not polled."));
    m_tmrStart.setInterval(0ms);
    m_tmrStart.setEnabled(false);
    emit linkRunningChanged(false);
}

bool Branch::reset()
{
    QString text;
    const bool done = m_ledger->resetKeepingCopy(&text);
    setStatus(StatusPart::Message, text);
    return done;
}

void Branch::askUnit(int address)
{
    if (address < 0 || address > 255) {
        setStatus(StatusPart::Message, tr("ASK CPU: type a unit address from 0 to 255."));
        return;
    }
    m_link->AskCPU(quint8(address));
}

void Branch::emergency()
{
    m_link->Emergy();
}

void Branch::testPrinter(int key)
{
    m_link->TestPrinter(key);
}

void Branch::testCall(const QByteArray& text)
{
    const QByteArray typed = text.trimmed();
    bool ok = false;
    const int address = typed.right(2).toInt(&ok);
    m_link->setLastSender(quint8(ok ? std::clamp(address, 0, 255) : 0));
    const QByteArray number = typed.right(4).rightJustified(4, '0');
    m_voice->announcer().announce(m_link->lastSender(), number, QByteArray());
    const GroupConfig& groups = m_config->groups();
    const auto key = GroupConfig::keyOfBox(groups.txtKeyMap[0]).value_or(0);
    if (key >= 1 && key <= 255) {
        Routing::AppendToKeyQueue(m_hall.queues, quint8(key), number);
        m_hall.dayChanged();
        if (groups.sortOn())
            Routing::SortKeyQueue(m_hall.queues, groups, quint8(key));
    }
}

void Branch::newTicket(int key)
{
    // The printer is the one beside the dispenser of the last frame, as a maintenance ticket always was.
    m_engine->IssueTicket(key, m_link->lastSender());
}

void Branch::testBoards()
{
    m_engine->testBoards(m_hall.testCount);
    m_link->setLastSender(quint8(m_hall.testCount % 22));
}

void Branch::stopSound()
{
    m_voice->stopSound();
}

bool Branch::showMessage(int index)
{
    return m_guide->showNow(index);
}

namespace {
// The largest settings file is a running message (4 MB); one larger than this is not read for its
// digest either.
constexpr qint64 kMaxSettingsDigestBytes = 8 * 1024 * 1024;

// What a settings file holds, in a few bytes: empty when it is missing, one byte when it cannot be read.
QByteArray settingsDigest(const QString& path)
{
    QByteArray bytes;
    switch (AtomicFile::readWhole(path, &bytes, kMaxSettingsDigestBytes)) {
    case AtomicFile::ReadResult::Read:
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    case AtomicFile::ReadResult::Missing:
        break;
    case AtomicFile::ReadResult::Unreadable:
        return QByteArray(1, '?');
    }
    return QByteArray();
}

// Reads one settings file again: the fresh model is taken when the file reads whole, else the model in
// use stays (and the damaged file is kept). A model not in use is only checked, then dropped again, so
// the exit writes no file this run never used.
template <typename T> bool reloadConfigFile(ConfigFile<T>& file, QStringList& taken, QStringList& kept)
{
    const QString name = QFileInfo(file.path()).fileName();
    const bool inUse = file.loaded();
    std::optional<T> before;
    if (inUse)
        before = file.get();
    file.drop();
    file.get();
    const bool ok = !file.unreadable();
    if (ok)
        taken << name;
    else
        kept << QStringLiteral("%1 (%2)").arg(name, file.readError());
    if (!inUse)
        file.drop();
    else if (!ok)
        file.get() = std::move(*before);
    return ok;
}
} // namespace

QStringList Branch::settingsFileNames()
{
    return {QLatin1String(Configuration::kGroupsFile),
            QLatin1String(Configuration::kSecondaryFile),
            QLatin1String(Configuration::kFloorsFile),
            QLatin1String(Configuration::kScheduleFile),
            QLatin1String(Configuration::kTitleFile),
            QStringLiteral("sound.txt"),
            QLatin1String(GuideSettings::kFileName),
            MessageFiles::fileName(0),
            MessageFiles::fileName(1),
            MessageFiles::fileName(2),
            MessageFiles::fileName(3),
            MessageFiles::fileName(4)};
}

void Branch::noteSettingsFiles()
{
    for (const QString& name : settingsFileNames())
        m_settingsDigests[name] = settingsDigest(m_ctx.dataDir.filePath(name));
}

void Branch::reloadSettings(const QStringList& names)
{
    if (!m_loaded || m_unloading)
        return;
    const auto wanted = [&names](const char* name) {
        return names.isEmpty() || names.contains(QLatin1String(name));
    };
    qCInfo(lcCore).noquote() << "reloading the settings files"
                             << (names.isEmpty() ? QString() : names.join(QStringLiteral(", ")));
    QStringList taken;
    QStringList kept;
    // The files whose content is now in use, for the events below.
    QStringList takenFiles;
    const auto reloadConfig = [&](auto& file) {
        const bool ok = reloadConfigFile(file, taken, kept);
        if (ok)
            takenFiles << QFileInfo(file.path()).fileName();
        return ok;
    };
    if (wanted(Configuration::kGroupsFile))
        reloadConfig(m_config->groupsFile());
    if (wanted(Configuration::kSecondaryFile))
        reloadConfig(m_config->secondaryFile());
    if (wanted(Configuration::kFloorsFile))
        reloadConfig(m_config->floorsFile());
    if (wanted(Configuration::kScheduleFile) && reloadConfig(m_config->scheduleFile()))
        m_config->schedule(); // warns again when the new hours let no ticket through
    if (wanted(Configuration::kTitleFile))
        reloadConfig(m_config->titleFile());
    if (wanted("sound.txt")) {
        QString why;
        if (m_voice->reloadSettings(&why)) {
            taken << QStringLiteral("sound.txt");
            takenFiles << QStringLiteral("sound.txt");
        } else {
            kept << QStringLiteral("sound.txt (%1)").arg(why);
        }
    }
    QStringList guideFiles;
    if (wanted(GuideSettings::kFileName))
        guideFiles << QLatin1String(GuideSettings::kFileName);
    for (int i = 0; i < MessageFiles::kCount; ++i)
        if (names.isEmpty() || names.contains(MessageFiles::fileName(i)))
            guideFiles << MessageFiles::fileName(i);
    if (!guideFiles.isEmpty()) {
        // The messages take effect at once: what stands on the guide board is put up again if it changed.
        m_guide->load();
        taken << QStringLiteral("the guide board's messages");
        takenFiles << guideFiles;
    }
    // A file taken is a change of the settings as a window's save is, for whoever follows them (the
    // journal, the alerts); a file rewritten as it was, or a reload of files nobody touched, is none.
    for (const QString& name : std::as_const(takenFiles)) {
        QByteArray digest = settingsDigest(m_ctx.dataDir.filePath(name));
        if (digest == m_settingsDigests.value(name))
            continue;
        m_settingsDigests[name] = std::move(digest);
        m_events->raise(HallEvent::settingsChanged(name));
    }
    if (!taken.isEmpty())
        qCInfo(lcCore).noquote() << "reloaded:" << taken.join(QStringLiteral(", "));
    if (!kept.isEmpty()) {
        const QString message =
            tr("Not reloaded, the settings in use stay: %1.").arg(kept.join(QStringLiteral("; ")));
        qCWarning(lcCore).noquote() << message;
        setStatus(StatusPart::Message, message);
    }
}
