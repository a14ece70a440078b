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
    // Leaves the building to build(), for tests that put files into the data directory first.
    struct Later
    {
    };
    static constexpr Later later{};

    explicit TestProgram(QDateTime start = kStart, const Setup& setup = {})
        : TestProgram(later, std::move(start))
    {
        if (setup)
            setup(options);
        build();
    }
    explicit TestProgram(Later, QDateTime start = kStart) : clock(std::move(start))
    {
        options.dataDir = dir.path();
    }

    mMain& build()
    {
        main = std::make_unique<mMain>(options, clock, settings, prompter);
        return *main;
    }

    inline static const QDateTime kStart{QDate(2026, 12, 4), QTime(9, 0)};

    QTemporaryDir dir;
    FakeClock clock;
    MemorySettingsStore settings;
    ScriptedPrompter prompter;
    CommandLine options;
    std::unique_ptr<mMain> main;
};
