#pragma once

#include <functional>

class QObject;

// SIGTERM and SIGINT (a service manager's stop, Ctrl+C) call onStop on the event loop's thread, where
// it may do anything; the signal handler itself only writes a byte into a socket pair. False when the
// handlers could not be installed.
bool installStopSignals(QObject* context, std::function<void()> onStop);
