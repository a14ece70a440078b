#pragma once

#include "boardtext/VniText.h"
#include "core/AppContext.h"
#include "core/HallState.h"
#include "platform/Clock.h"
#include "platform/LinePrinter.h"
#include "platform/SerialLine.h"
#include "printing/TicketPrinter.h"
#include "voice/VoiceSystem.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <array>
#include <memory>

class BranchClock;
class Configuration;
class ControllerLink;
class DemoVoices;
class GuideRunner;
class HallControls;
class HallEventSink;
class HallEvents;
class Journal;
class LinePrinter;
class NumberLedger;
class Prompter;
class QueueEngine;
class SerialLine;
class SettingsStore;
class Statistics;
class VoiceSystem;
class WaitEstimate;

// How the branch is run: where its files are, which devices it drives, and whether the hall is simulated.
struct BranchOptions
{
    QString dataDir;
    QString serialDevice;
    QString lptDevice = QStringLiteral("/dev/lp0");
    QString logFile;
    bool demo = false;
    // A Start whose port cannot be opened tries again by itself every 2 s (as a lost line does) instead
    // of waiting for the operator: a service has nobody to press Start. With windows this holds once a
    // port was chosen before (the settings store holds one); on the first run the operator chooses.
    bool retryStart = false;
    // No window and nobody at the screen (a service): messages say what the program does by itself and
    // what an administrator can do, never which button to press.
    bool headless = false;
    // --configure: the configuration windows on the data directory, without the hall.
    bool configure = false;
    // The journal of the hall's events (journal.sqlite in the data directory).
    bool journal = true;
    // Only in the demo: the simulated hall's devices, for the hall view to work by mouse.
    HallControls* hallControls = nullptr;
};

// The devices the branch drives; a null one is the real device that the options name (the serial port,
// the parallel port). Tests and the demo hand in their own: a simulated line, a printer that records.
struct BranchDevices
{
    std::unique_ptr<SerialLine> line;
    std::unique_ptr<LinePrinter> lpt;
};

// The parts of the one status line the branch reports; a window composes them, a service logs them.
enum class StatusPart
{
    Message, // the latest message: what went wrong, or right again
    Link,    // the controller link: stopped, polling, line lost
    Sound
};

// The running branch without any window: the day's ledger, the controller link, the queue engine, the
// voice, ticket printing, the configuration and the statistics, driven by four timers. A window shows its
// state and turns clicks into the intents below; a service runs it alone.
class Branch : public QObject
{
    Q_OBJECT
public:
    Branch(BranchOptions options, Clock& clock, SettingsStore& settings, Prompter& prompter,
           VoiceSystem::DeviceFactory makeAudio, BranchDevices devices = {}, QObject* parent = nullptr);
    ~Branch() override;

    // The load sequence: port settings, the VNI table (false: the program must end), today's day file,
    // the sound tables, the timers, the leftovers of interrupted saves, then the port. The start delay
    // runs from here; when it has passed, the link starts as if Start were pressed.
    bool Form_Load();
    // The unload sequence: timers off, the configuration and sound settings stored, the day saved, the
    // port closed and its settings written. aboutToUnload() goes first, so windows close their dialogs
    // (which save as their own close does) before anything is stored.
    void Form_Unload();
    bool loaded() const { return m_loaded; }
    bool unloading() const { return m_unloading; }
    // Not 0 when something could not be saved at unload: the process's exit status.
    int exitCode() const;
    bool exitSaveFailed() const { return m_exitSaveFailed; }
    // A window that keeps its settings itself (the message editor) could not write them while the
    // branch unloads: the exit fails as for any other settings file.
    void settingsNotSaved() { m_configSaveFailed = true; }

    // Intents.
    void start();
    void stop();
    // Reset: the day as it stood is copied first; a Reset whose copy cannot be written does not run.
    bool reset();
    void askUnit(int address);
    void emergency();
    void testPrinter(int key);
    // "Test": the number in the last four characters of text called at the counter in its last two,
    // then queued at the first direct group's key.
    void testCall(const QByteArray& text);
    void newTicket(int key);
    void testBoards();
    void stopSound();
    // The operator's own running message (2 or 4) on the guide board now, until the situation changes.
    bool showMessage(int index);
    // A service's reload (SIGHUP without windows): reads the settings files again, taking each only when
    // it reads whole; a file that does not is named and the settings in use stay. Logs what was taken.
    // Only the files named (in the data directory) when names is not empty.
    void reloadSettings(const QStringList& names = {});
    // The settings files that reloadSettings reads.
    static QStringList settingsFileNames();

    // The status line's parts as last reported.
    QString status(StatusPart part) const { return m_status[size_t(part)]; }
    void setStatus(StatusPart part, const QString& text);
    // Whether the unit at this address answered its last poll.
    bool present(quint8 address) const { return m_presence[address]; }
    // Whether the unit answers, as those who look at the hall from afar see it: its mark goes off while
    // its poll is on the line, but it stops answering only when a poll goes unanswered.
    bool answering(quint8 address) const;
    bool linkRunning() const;
    // Whether a Start that cannot open the port tries again by itself.
    bool retriesStart() const { return m_options.retryStart || m_portChosenBefore; }

    const BranchOptions& options() const { return m_options; }
    AppContext& context() { return m_ctx; }
    HallState& hall() { return m_hall; }
    NumberLedger& ledger() { return *m_ledger; }
    // The hall's events: subscribe here (the sequence lives in the data directory's "events.seq").
    HallEvents& events() { return *m_events; }
    // The wait to expect per key, made from the events.
    const WaitEstimate& waitEstimate() const { return *m_waitEstimate; }
    // The journal subscribed to them; null when the options leave it out.
    Journal* journal() { return m_journal.get(); }
    Configuration& configuration() { return *m_config; }
    VoiceSystem& voice() { return *m_voice; }
    ControllerLink& link() { return *m_link; }
    QueueEngine& engine() { return *m_engine; }
    Statistics& statistics() { return *m_statistics; }
    // The guide board's running messages.
    GuideRunner& guide() { return *m_guide; }
    VniTable& vni() { return m_vni; }
    TicketPrinter& tickets() { return *m_tickets; }
    LinePrinter& lpt() { return *m_lpt; }

    // The schedule: the auto-save, midnight, the daily report, the time points.
    BranchClock& schedule() { return *m_schedule; }

    // The start delay: 5 s after the load, Start is pressed by itself.
    ClockTimer* tmrStart() { return &m_tmrStart; }
    // Every 50 s: silent units polled again, the day saved.
    ClockTimer* tmrReset();
    // Every 5 s: midnight, the daily report, the working-hours time points.
    ClockTimer* tmrTime();
    // Every 2 s, the watch tick: the queues counted again for the dispensers' polls and the windows.
    ClockTimer* tmrACK() { return &m_tmrACK; }

    // Installs the shipped table into a data directory that has none, then loads it; false (after
    // telling the operator) when the program must end.
    bool loadVniTable();

signals:
    void statusChanged(StatusPart part, const QString& text);
    // The watch tick has counted the queues again (waiting per keypad, served per counter).
    void countsChanged();
    void presenceChanged(quint8 address, bool present);
    // Polling started or stopped, by an intent or by the line.
    void linkRunningChanged(bool running);
    void startDelayElapsed();
    // Windows close their dialogs now; the branch stores everything next.
    void aboutToUnload();
    void unloaded();

private:
    void prepareDemo();
    void tidyAtStart();
    void checkOtherSettingsFiles();
    // Takes down what each settings file holds, which a reload compares with.
    void noteSettingsFiles();
    void onStartTick();
    void onWatchTick();

    BranchOptions m_options;
    Clock& m_clock;
    SettingsStore& m_settings;
    Prompter& m_prompter;
    HallState m_hall;
    // Before the stream, so it outlives every event delivered to it.
    std::unique_ptr<Journal> m_journal;
    // Before everything that raises into it, so it outlives them.
    std::unique_ptr<HallEvents> m_events;
    std::unique_ptr<HallEventSink> m_eventLog;
    std::unique_ptr<WaitEstimate> m_waitEstimate;
    std::unique_ptr<NumberLedger> m_ledger;
    AppContext m_ctx;
    std::unique_ptr<Configuration> m_config;
    std::unique_ptr<VoiceSystem> m_voice;
    std::unique_ptr<SerialLine> m_line;
    std::unique_ptr<ControllerLink> m_link;
    VniTable m_vni;
    std::unique_ptr<LinePrinter> m_lpt;
    std::unique_ptr<TicketPrinter> m_tickets;
    std::unique_ptr<QueueEngine> m_engine; // the link's handlers: gone before what they use
    std::unique_ptr<Statistics> m_statistics;
    std::unique_ptr<GuideRunner> m_guide;
    std::unique_ptr<DemoVoices> m_demoVoices;
    std::unique_ptr<BranchClock> m_schedule;

    ClockTimer m_tmrStart;
    ClockTimer m_tmrACK;

    bool m_loaded = false;
    bool m_unloading = false;
    bool m_exitSaveFailed = false;
    bool m_configSaveFailed = false;
    // The settings store held a port choice at load: not the first run.
    bool m_portChosenBefore = false;
    // Per settings file: a digest of what it held when the branch last took it.
    QHash<QString, QByteArray> m_settingsDigests;
    std::array<QString, 3> m_status;
    std::array<bool, 256> m_presence{};
};
