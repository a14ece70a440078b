#pragma once

#include <QString>

// What a person can do in a simulated hall, for the hall view's clickable devices. The demo implements
// it over its simulator; with real hardware there is none and the view only watches.
class HallControls
{
public:
    enum class CounterKey
    {
        Next,     // ask for the next number
        Repeat,   // call the number again
        Finish,   // the customer is served
        Transfer, // send the number on to another counter
    };

    virtual ~HallControls() = default;

    virtual void pressDispenserKey(int dispenser, int key) = 0;
    // target: the counter a transfer goes to (ignored for the other keys).
    virtual void pressCounterKey(int counter, CounterKey key, int target = 0) = 0;

    // The controller on the line or unplugged. False with a reason when it cannot be plugged in again.
    virtual bool controllerPlugged() const = 0;
    virtual bool setControllerPlugged(bool plugged, QString* error = nullptr) = 0;

    // A unit that answers nothing until it is made to speak again.
    virtual bool unitSilent(int unit) const = 0;
    virtual void setUnitSilent(int unit, bool silent) = 0;

    // The customers and staff that come and go at random.
    virtual bool customersPaused() const = 0;
    virtual void setCustomersPaused(bool paused) = 0;
};
