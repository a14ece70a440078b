#include "SimHallControls.h"

#include <climits>

void SimHallControls::pressDispenserKey(int dispenser, int key)
{
    m_sim.pressDispenserKey(dispenser, key);
}

void SimHallControls::pressCounterKey(int counter, CounterKey key, int target)
{
    // The keypad's frames carry the number the counter shows, which is the one it was last given.
    const QByteArray number = m_sim.devices().calledNumber(counter).rightJustified(4, '0', true);
    switch (key) {
    case CounterKey::Next:
        m_sim.pressNext(counter);
        break;
    case CounterKey::Repeat:
        m_sim.pressCounterKey(counter, "CA", "00000" + number);
        break;
    case CounterKey::Finish:
        m_sim.pressCounterKey(counter, "04", "00000" + number);
        break;
    case CounterKey::Transfer:
        m_sim.pressCounterKey(counter, "03",
                              "00" + QByteArray::number(target, 16).toUpper().rightJustified(2, '0') + "0" +
                                  number);
        break;
    }
}

bool SimHallControls::setControllerPlugged(bool plugged, QString* error)
{
    if (plugged == m_sim.running())
        return true;
    if (!plugged) {
        m_sim.hangUp();
        return true;
    }
    const QString before = m_sim.devicePath();
    if (!m_sim.start()) {
        if (error)
            *error = QStringLiteral("no pseudo-terminal for the controller");
        return false;
    }
    if (!m_paused)
        m_sim.setRandomCustomers(true);
    // The program keeps trying the device it had; a pseudo-terminal that came back under another name
    // is not the line it knows.
    if (m_sim.devicePath() != before) {
        if (error)
            *error = QStringLiteral("the controller came back on %1, the program listens on %2")
                         .arg(m_sim.devicePath(), before);
        return false;
    }
    return true;
}

void SimHallControls::setUnitSilent(int unit, bool silent)
{
    if (silent) {
        m_silent.insert(unit);
        m_sim.silence(unit, INT_MAX);
    } else {
        m_silent.erase(unit);
        m_sim.silence(unit, 0);
    }
}

void SimHallControls::setCustomersPaused(bool paused)
{
    m_paused = paused;
    m_sim.setRandomCustomers(!paused);
}
