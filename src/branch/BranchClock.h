#pragma once

#include "platform/Clock.h"

#include <QObject>

class Configuration;
struct HallState;
class NumberLedger;
class Poller;
class Statistics;

// The branch's schedule: the auto-save with the readmission of silent units, and the 5-second clock
// with the midnight day change, the daily report at its print time and the working-hours time points.
class BranchClock : public QObject
{
    Q_OBJECT
public:
    static constexpr auto kAutoSaveInterval = std::chrono::milliseconds(50000);
    static constexpr auto kClockInterval = std::chrono::milliseconds(5000);

    // What the schedule acts on; all of it outlives the schedule.
    struct Parts
    {
        Clock& clock;
        HallState& hall;
        NumberLedger& ledger;
        Configuration& config;
        Statistics& statistics;
        Poller& poller;
    };

    explicit BranchClock(Parts parts, QObject* parent = nullptr);

    // Both timers armed, as the branch's load does.
    void start();
    // The auto-save stops first at unload, before the dialogs close and save.
    void stopAutoSave();
    // The clock stops too; a tick running now does not arm it again.
    void stop();

    // tmrReset's tick: units that stopped answering are polled again, then the day is saved.
    void autoSaveTick();
    // tmrTime's tick: the day changes at midnight, the daily report prints at its minute, and the
    // working-hours time points ring.
    void clockTick();

    // Every 50 s: the auto-save and the readmission of silent units.
    ClockTimer& tmrReset() { return m_tmrReset; }
    // Every 5 s: the clock (midnight, the daily report, the time points).
    ClockTimer& tmrTime() { return m_tmrTime; }

private:
    Parts m_parts;
    ClockTimer m_tmrReset;
    ClockTimer m_tmrTime;
    bool m_stopped = false;
};
