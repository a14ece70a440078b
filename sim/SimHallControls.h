#pragma once

#include "HallSimulator.h"
#include "hall/HallControls.h"

#include <set>

// The demo's hall worked by mouse: each click becomes what a person would do at the simulated device.
class SimHallControls : public HallControls
{
public:
    // customers: whether the simulator's random customers run now (the demo starts them).
    explicit SimHallControls(HallSimulator& sim, bool customers = true) : m_sim(sim), m_paused(!customers) {}

    void pressDispenserKey(int dispenser, int key) override;
    void pressCounterKey(int counter, CounterKey key, int target = 0) override;
    bool controllerPlugged() const override { return m_sim.running(); }
    bool setControllerPlugged(bool plugged, QString* error = nullptr) override;
    bool unitSilent(int unit) const override { return m_silent.count(unit) != 0; }
    void setUnitSilent(int unit, bool silent) override;
    bool customersPaused() const override { return m_paused; }
    void setCustomersPaused(bool paused) override;

private:
    HallSimulator& m_sim;
    std::set<int> m_silent;
    bool m_paused;
};
