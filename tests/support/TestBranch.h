#pragma once

// The branch runtime alone, without windows, on fakes: a fake clock, settings in memory and a scripted
// prompter, over a data directory the test owns. Nothing plays (the audio devices are fakes that only
// record), and the parallel port is a file in the data directory, so a test never reaches the machine's
// printer.

#include "branch/Branch.h"
#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"

#include <QDateTime>
#include <QString>

struct TestBranch
{
    explicit TestBranch(const QString& dataDir, QDateTime start = QDateTime(QDate(2026, 12, 4), QTime(9, 0)))
        : clock(std::move(start)), branch(options(dataDir), clock, settings, prompter,
                                          [](const QString&) { return std::make_unique<FakeAudioDevice>(); })
    {
    }
    static BranchOptions options(const QString& dataDir)
    {
        BranchOptions o;
        o.dataDir = dataDir;
        o.lptDevice = dataDir + QStringLiteral("/lp0");
        return o;
    }

    FakeClock clock;
    MemorySettingsStore settings;
    ScriptedPrompter prompter;
    Branch branch;
};
