#pragma once

// The program with its windows as start-up builds it, on fakes: a fake clock, settings in memory, a
// scripted prompter and a data directory of its own. For the window suites (it needs quvelcall_app).

#include "app/mMain.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <functional>
#include <memory>

struct TestProgram
{
    // Changes the command line before the program is built (devices, demo mode).
    using Setup = std::function<void(CommandLine&)>;

    explicit TestProgram(QDateTime start = QDateTime(QDate(2026, 12, 4), QTime(9, 0)),
                         const Setup& setup = {})
        : clock(std::move(start))
    {
        options.dataDir = dir.path();
        if (setup)
            setup(options);
        main = std::make_unique<mMain>(options, clock, settings, prompter);
    }

    QTemporaryDir dir;
    FakeClock clock;
    MemorySettingsStore settings;
    ScriptedPrompter prompter;
    CommandLine options;
    std::unique_ptr<mMain> main;
};
