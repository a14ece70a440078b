#pragma once

#include "branch/Branch.h"
#include "branch/Program.h"

#include <QObject>

#include <memory>

class frmMain;
class SystemPrinter;

// The options of the command line are the branch's.
using CommandLine = BranchOptions;

// The branch with its windows: makes the runtime and the main window, and hangs each subsystem's windows
// and buttons on it. The window is a view: what it shows comes from the branch, what is clicked goes to
// the branch as an intent.
class mMain : public QObject, public Program
{
    Q_OBJECT
public:
    mMain(CommandLine options, Clock& clock, SettingsStore& settings, Prompter& prompter);
    ~mMain() override;

    // The entry routine: the window, then the branch's load; false when the program must end (exit 1).
    bool Main() override;
    bool started() const override { return m_started; }
    // A stop signal closes the main window as its close box does, so the day is saved.
    void requestStop() override;
    int exitCode() const override { return m_branch->exitCode(); }
    Branch& branch() override { return *m_branch; }
    bool waitsForOperator() const override;

    frmMain* mainWindow() const { return m_frmMain.get(); }
    HallState& hall() { return m_branch->hall(); }
    AppContext& context() { return m_branch->context(); }
    Configuration& configuration() { return m_branch->configuration(); }
    VoiceSystem& voice() { return m_branch->voice(); }
    ControllerLink& link() { return m_branch->link(); }
    QueueEngine& engine() { return m_branch->engine(); }
    Statistics& statistics() { return m_branch->statistics(); }

signals:
    // The main window has been unloaded; the process is to end.
    void finished();

private:
    // One call per subsystem, each in src/app/Wire<Subsystem>.cpp: its windows into the registry, its
    // buttons to the branch's intents, and its dialogs closed when the branch unloads.
    void wireConfigWindows();
    void wirePrintWindows();
    void wireVoiceWindows();
    void wireLinkWindows();
    void wireEngineButtons();
    void wireReportsWindows();
    void wireHallView();
    void wireJournalWindows();

    bool m_started = false;
    Prompter& m_prompter;
    std::unique_ptr<Branch> m_branch;
    std::unique_ptr<SystemPrinter> m_systemPrinter;
    std::unique_ptr<frmMain> m_frmMain;
};
