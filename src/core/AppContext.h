#pragma once

#include "core/HallState.h"
#include "platform/DataDir.h"

#include <functional>

class Clock;
class SettingsStore;
class Prompter;
class NumberLedger;

// What the main window asks of the subsystems around it. Each is set by the wiring in src/app; an unset
// one does nothing, so the window runs before every subsystem is there.
struct AppHooks
{
    std::function<bool()> loadVniTable;     // false ends the program
    std::function<void()> buildSoundTables; // and resets the sound queue
    std::function<void()> sndInit;
    std::function<void()> closeSound;
    std::function<bool()> openPort;
    std::function<void()> closePort;
    std::function<void()> initLinkDefaults;
    std::function<void()> startLink;     // the Start button
    std::function<void()> stopLink;      // the Stop button
    std::function<void()> unloadDialogs; // closes the configuration dialogs at shutdown
};

// The installation: its state and its seams to the outside world, passed to whoever needs them.
struct AppContext
{
    Clock& clock;
    SettingsStore& settings;
    Prompter& prompter;
    DataDir dataDir;
    HallState& hall;
    NumberLedger& ledger;
    AppHooks hooks;
};
