#pragma once

#include "branch/Branch.h"

#include <QStringList>

#include <memory>

class Clock;
class SettingsWatch;
class SettingsStore;
class Prompter;

// What main() runs: the branch alone (a service, a PC without a screen) or the branch with its windows.
class Program
{
public:
    virtual ~Program() = default;
    // Brings the branch up; false when the program must end (exit status 1).
    virtual bool Main() = 0;
    // Main has brought the branch up; before that a stop signal ends it without saving anything.
    virtual bool started() const = 0;
    // A stop signal: the branch unloads as at a normal close (the day is saved), then the process ends.
    virtual void requestStop() = 0;
    // Not 0 when something could not be saved.
    virtual int exitCode() const = 0;
    virtual Branch& branch() = 0;
    // After a failed start: a message that says why is still open for the operator to read.
    virtual bool waitsForOperator() const { return false; }
};

// The branch without windows: messages go to the log, the status line's parts too.
class HeadlessProgram : public Program
{
public:
    HeadlessProgram(BranchOptions options, Clock& clock, SettingsStore& settings,
                    VoiceSystem::DeviceFactory makeAudio);
    ~HeadlessProgram() override;

    bool Main() override;
    bool started() const override { return m_branch->loaded(); }
    void requestStop() override { m_branch->Form_Unload(); }
    int exitCode() const override { return m_branch->exitCode(); }
    Branch& branch() override { return *m_branch; }

private:
    std::unique_ptr<Prompter> m_prompter;
    std::unique_ptr<Branch> m_branch;
    // Settings files changed beside the running service are taken without a restart.
    std::unique_ptr<SettingsWatch> m_settingsWatch;
    QStringList m_changedWhileLoading;
};
