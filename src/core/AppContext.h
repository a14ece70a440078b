#pragma once

#include "core/HallState.h"
#include "platform/DataDir.h"

class Clock;
class SettingsStore;
class Prompter;
class NumberLedger;

// The installation: its state and its seams to the outside world, passed to whoever needs them.
struct AppContext
{
    Clock& clock;
    SettingsStore& settings;
    Prompter& prompter;
    DataDir dataDir;
    HallState& hall;
    NumberLedger& ledger;
};
