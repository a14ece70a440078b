#pragma once

#include "core/AppContext.h"
#include "core/HallState.h"

#include <QObject>
#include <QString>

#include <memory>

class Clock;
class SettingsStore;
class Prompter;
class NumberLedger;
class frmMain;
struct PrintServices;
class Configuration;
class VoiceSystem;
class LinkWiring;
class DemoVoices;
class QueueEngine;
class Statistics;
class SystemPrinter;

struct CommandLine
{
    QString dataDir;
    QString serialDevice;
    QString lptDevice = QStringLiteral("/dev/lp0");
    QString logFile;
    bool demo = false;
};

// Start-up and shutdown: brings the installation up in its fixed order and wires the subsystems.
class mMain : public QObject
{
    Q_OBJECT
public:
    mMain(CommandLine options, Clock& clock, SettingsStore& settings, Prompter& prompter);
    ~mMain() override;

    // The entry routine; false when the program must end at once (exit code 1).
    bool Main();

    frmMain* mainWindow() const { return m_frmMain.get(); }
    // Main has brought the program up; before that a stop signal ends it without saving anything.
    bool started() const { return m_started; }
    // The process's exit status after the main window is unloaded: not 0 when something could not be
    // saved.
    int exitCode() const;
    HallState& hall() { return m_hall; }
    AppContext& context() { return *m_ctx; }
    PrintServices& print() { return *m_print; }
    // Service groups, secondary lists, floors, working hours and ticket title, read by the queue engine.
    Configuration& configuration() { return *m_config; }
    // The voice: the composer for the call handling (voice().announcer()), the sound queue and players.
    VoiceSystem& voice();
    LinkWiring* linkWiring() const { return m_linkWiring.get(); }
    QueueEngine& engine() { return *m_engine; }
    Statistics& statistics() { return *m_statistics; }

signals:
    // The main window has been unloaded; the process is to end.
    void finished();

private:
    // Before the main window exists: each subsystem creates its objects and sets its hooks.
    void wireHooks();
    // The main window exists and is not loaded yet: each subsystem connects to its controls and
    // registers its windows.
    void wireWindow();
    void wirePrint();
    void wirePrintWindow();
    void wireConfigHooks();
    void wireConfigWindows();
    void wireVoiceHooks();
    void wireVoiceWindow();
    // --demo: the demo hall's settings and voices in its data directory.
    void wireDemo();
    void wireEngineHooks();
    void wireEngineWindow();
    // The statistics: the history views, the daily report and its print time on the clock.
    void wireReportsHooks();
    void wireReportsWindow();

    // Start-up housekeeping once today's file is loaded: leftovers of interrupted saves, the password.
    void tidyAtStart();

    CommandLine m_options;
    bool m_started = false;
    bool m_configSaveFailed = false;
    Clock& m_clock;
    SettingsStore& m_settings;
    Prompter& m_prompter;
    HallState m_hall;
    std::unique_ptr<NumberLedger> m_ledger;
    std::unique_ptr<AppContext> m_ctx;
    std::unique_ptr<Configuration> m_config;
    std::unique_ptr<VoiceSystem> m_voice; // outlives the main window and its dialogs
    std::unique_ptr<LinkWiring> m_linkWiring;
    std::unique_ptr<frmMain> m_frmMain;
    std::unique_ptr<PrintServices> m_print;
    std::unique_ptr<DemoVoices> m_demoVoices;
    std::unique_ptr<QueueEngine> m_engine; // the link's handlers: gone before what they use
    std::unique_ptr<Statistics> m_statistics;
    std::unique_ptr<SystemPrinter> m_systemPrinter;
};
