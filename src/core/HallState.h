#pragma once

#include "core/PortSettings.h"
#include "core/QueueState.h"
#include "core/Units.h"

#include <array>

// Key locks: chkLock(k) checked (1) means ticket requests for key k are ignored; optLock keeps the locks
// when the main window is activated again. Values 0 unchecked, 1 checked, 2 greyed.
struct KeyLocks
{
    static constexpr int kLocks = 18;
    std::array<quint8, kLocks + 1> chkLock{}; // index 0 unused
    quint8 optLock = 0;

    bool keyLocked(int key) const { return key >= 1 && key <= kLocks && chkLock[key] == 1; }
};

// The guide board: the board that takes the coloured character stream. Between its running messages it
// shows the oldest of the last three calls, when it is set to; while a message stands it keeps it.
struct GuideRoute
{
    QByteArray address = Units::kBoard4Address;
    bool showCalls = true;
    bool showingMessage = false;
    // The board text of the message standing (while showingMessage), for a view opened meanwhile.
    QByteArray messageText;

    bool takesCalls() const { return showCalls && !showingMessage; }
};

// The state of the installation that lives as long as the program: the day's queues, the ledger's
// flags, the key locks and the port settings. One object, passed to whoever needs it.
struct HallState
{
    QueueState queues;
    KeyLocks locks;
    PortSettings port;
    GuideRoute guide;

    bool StartReady = false;
    bool MidnightArmed = false;
    bool ReportPrinted = false;
    std::array<bool, 4> ScheduleDone{};
    bool soundTestRunning = false;
    // The counter of the "Test QB" button; the main window's activation sets it back to 5.
    qint16 testCount = 0;
    // Moves on with every change to what the day file holds (queues, issue counter, locks), so that the
    // ledger need not rebuild the day file to learn that nothing changed.
    quint64 dayChanges = 0;
    void dayChanged() { ++dayChanges; }
};
