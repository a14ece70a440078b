#pragma once

#include <functional>

class QObject;

// SIGTERM, SIGINT and SIGHUP (a service manager's stop, Ctrl+C, a closed terminal or a reload) call onStop
// on the event loop's thread, where it may do anything; the signal handler itself only writes a byte into
// a socket pair. With onHangUp, SIGHUP calls that instead (a service's reload). Signals that arrive before
// the event loop runs wait in the socket pair for it. False when the handlers could not be installed.
bool installStopSignals(QObject* context, std::function<void()> onStop, std::function<void()> onHangUp = {});
