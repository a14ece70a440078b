/*
 * Signal handlers only write the signal's number as one byte into a socket pair; a socket notifier
 * on the event loop's thread reads those bytes and calls onStop or onHangUp there.
 */
#include "platform/StopSignals.h"

#include <QObject>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The read end [0] is for the notifier and the write end [1] is for the handler; -1 means the pair
// is not made yet, so a later call reuses a pair already made.
int g_signalFd[2] = {-1, -1};

void onSignal(int sig)
{
    const char c = char(sig);
    [[maybe_unused]] auto n = ::write(g_signalFd[1], &c, 1);
}
} // namespace

bool installStopSignals(QObject* context, std::function<void()> onStop, std::function<void()> onHangUp)
{
    if (g_signalFd[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFd) != 0)
        return false;
    auto* notifier = new QSocketNotifier(g_signalFd[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context,
                     [onStop = std::move(onStop), onHangUp = std::move(onHangUp)] {
                         char buf[16];
                         const auto n = ::read(g_signalFd[0], buf, sizeof buf);
                         bool stop = false;
                         bool hangUp = false;
                         for (ssize_t i = 0; i < n; ++i) {
                             // A SIGHUP with no onHangUp given counts as a stop, as SIGTERM and
                             // SIGINT do.
                             if (buf[i] == char(SIGHUP) && onHangUp)
                                 hangUp = true;
                             else
                                 stop = true;
                         }
                         // A stop wins over a reload that came with it; several of one kind count once.
                         if (stop)
                             onStop();
                         else if (hangUp)
                             onHangUp();
                     });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets system calls the signal interrupts resume instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    return sigaction(SIGTERM, &sa, nullptr) == 0 && sigaction(SIGINT, &sa, nullptr) == 0 &&
           sigaction(SIGHUP, &sa, nullptr) == 0;
}
