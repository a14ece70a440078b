/*
 * Maps device errors and parallel-port status onto LinePrinter results and turns results into
 * operator messages. print opens the device without blocking, checks the port status and writes
 * the job, polling between partial writes until all of it is out or m_writeLimit has passed.
 * printLong writes on a thread of its own with a stall limit in place of a total limit, and
 * reports progress and the end through queued calls on a relay object the printer owns; a shared
 * flag makes print refuse tickets meanwhile. The destructor raises a cancel flag and joins that
 * thread, and SigPipeGuard wraps every writing loop.
 */
#include "platform/LinePrinter.h"

#include "platform/Logging.h"
#include "platform/SerialDevices.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QPointer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
// Groups the errno of an open or a write into result kinds; any code not listed becomes Failed.
LinePrinter::Result resultOfErrno(int err)
{
    switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO: // also a pipe that nobody reads
    case ENOTDIR:
    case EPIPE: // the reading end went away
        return LinePrinter::Result::Missing;
    case EBUSY:
    case EAGAIN:
        return LinePrinter::Result::Busy;
    case ENOSPC:
        return LinePrinter::Result::PaperOut;
    case EIO:
        return LinePrinter::Result::Off;
    case EACCES:
    case EPERM:
    case EROFS:
        return LinePrinter::Result::NoAccess;
    default:
        return LinePrinter::Result::Failed;
    }
}

// A parallel-port printer tells its state before anything is written; other devices do not, and the
// write then decides.
LinePrinter::Result statusOfPort(int fd)
{
    int status = 0;
    // A device that does not answer this ioctl has no status to report, so it counts as ready and
    // the write decides.
    if (::ioctl(fd, LPGETSTATUS, &status) != 0)
        return LinePrinter::Result::Ok;
    // Paper out is checked first, so a port reporting both gets the paper message.
    if (status & LP_POUTPA)
        return LinePrinter::Result::PaperOut;
    // Off when either the select bit or the error bit is clear.
    if (!(status & LP_PSELECD) || !(status & LP_PERRORP))
        return LinePrinter::Result::Off;
    return LinePrinter::Result::Ok;
}
// A pipe standing in for the printer whose reader went away raises SIGPIPE, which would end the program:
// hold it back while writing and swallow the one raised.
class SigPipeGuard
{
public:
    SigPipeGuard()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        // Remembers whether a SIGPIPE was already pending before blocking it, so the destructor
        // never swallows one this write did not raise.
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        // The mask is per thread, which is why the long job's thread makes a guard of its own.
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old);
    }
    ~SigPipeGuard()
    {
        if (raised && !m_wasPending) {
            const timespec zero{0, 0};
            // A zero timeout takes the pending SIGPIPE out without waiting; only an interruption
            // makes it try again.
            while (sigtimedwait(&m_pipe, nullptr, &zero) < 0 && errno == EINTR) {
            }
        }
        // The old mask comes back only after the signal was consumed; restoring it first would
        // deliver the signal.
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    bool raised = false;

private:
    sigset_t m_pipe;
    sigset_t m_old;
    bool m_wasPending = false;
};
} // namespace

QString LinePrinter::describe(Result result, const QString& device, Job job)
{
    // The printer is the ticket printer either way; what did not come out depends on the job.
    const QString lost = job == Job::Ticket   ? QStringLiteral("ticket not issued")
                         : job == Job::Report ? QStringLiteral("report not printed")
                                              : QStringLiteral("the rest of the report not printed");
    switch (result) {
    case Result::Ok:
        return job == Job::Ticket ? QStringLiteral("Ticket printed on %1").arg(device)
                                  : QStringLiteral("Report printed on %1").arg(device);
    case Result::Missing:
        return QStringLiteral("Ticket printer %1 is not there: %2. Check that it is plugged in and "
                              "switched on, or give its device with --lpt-device (a USB printer is "
                              "/dev/usb/lp0).")
            .arg(device, lost);
    case Result::Off:
        return QStringLiteral("Ticket printer %1 is off or reports an error: %2. Switch it on "
                              "and check its cable and cover.")
            .arg(device, lost);
    case Result::PaperOut:
        return QStringLiteral("Ticket printer %1 is out of paper: %2. Put in a new roll.").arg(device, lost);
    case Result::Busy:
        return QStringLiteral("Ticket printer %1 is busy or not ready: %2").arg(device, lost);
    case Result::NoAccess: {
        // When this returns a group name the message tells how to join it; otherwise a general
        // request for access is given.
        const QString group = groupGrantingAccess(device, W_OK);
        if (!group.isEmpty())
            return QStringLiteral("No permission to use ticket printer %1: %2. Add the user to "
                                  "group %3 with \"sudo adduser $USER %3\", then log out and in again.")
                .arg(device, lost, group);
        return QStringLiteral("No permission to use ticket printer %1: %2. Ask the administrator "
                              "for write access to it (printers normally belong to group lp).")
            .arg(device, lost);
    }
    // Failed, and any value outside the enum, fall out of the switch to the generic message below.
    case Result::Failed:
        break;
    }
    return QStringLiteral("Ticket printer %1 failed: %2").arg(device, lost);
}

LinePrinter::Result DeviceLinePrinter::open(int* fd) const
{
    // No O_CREAT: a mistyped device path must not leave a file behind in /dev.
    const QByteArray path = QFile::encodeName(m_path);
    *fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_APPEND | O_CLOEXEC | O_NOCTTY);
    if (*fd < 0) {
        const int err = errno;
        qCWarning(lcPrint) << "cannot open ticket printer" << m_path << ":" << std::strerror(err);
        return resultOfErrno(err);
    }
    const Result result = statusOfPort(*fd);
    // On any result but Ok the descriptor is closed and set to -1, so the caller owns an open
    // descriptor only on Ok.
    if (result != Result::Ok) {
        qCWarning(lcPrint) << "ticket printer" << m_path << "not ready, status" << int(result);
        ::close(*fd);
        *fd = -1;
    }
    return result;
}

LinePrinter::Result DeviceLinePrinter::print(const QByteArray& job)
{
    // The report's bytes and a ticket's would come out mixed on the paper.
    if (longJobUnderway()) {
        qCWarning(lcPrint) << "ticket printer" << m_path << "is printing the daily report";
        return Result::Busy;
    }
    int fd = -1;
    Result result = open(&fd);
    if (result != Result::Ok)
        return result;

    // A printer still busy with the previous ticket gets a short moment; one that stays stalled is given up.
    QElapsedTimer elapsed;
    // One limit covers the whole job, not each write.
    elapsed.start();
    SigPipeGuard guard;
    qsizetype done = 0;
    while (done < job.size()) {
        const ssize_t n = ::write(fd, job.constData() + done, size_t(job.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        // A write that takes no bytes is treated like EAGAIN and waits on poll.
        const int err = n < 0 ? errno : EAGAIN;
        // An EPIPE is remembered so the guard swallows the signal it raised.
        guard.raised = guard.raised || err == EPIPE;
        if (err == EINTR)
            continue;
        if (err != EAGAIN) {
            result = resultOfErrno(err);
            qCWarning(lcPrint) << "writing to ticket printer" << m_path << "failed:" << std::strerror(err);
            break;
        }
        // Example: a 300 ms limit with 120 ms used lets poll wait at most 180 ms.
        const qint64 left = m_writeLimit.count() - elapsed.elapsed();
        pollfd p{fd, POLLOUT, 0};
        // Ready, an error or a signal: the next write tells which.
        if (left <= 0 || ::poll(&p, 1, int(left)) == 0) {
            result = Result::Busy;
            qCWarning(lcPrint) << "ticket printer" << m_path << "did not take the ticket within"
                               << m_writeLimit.count() << "ms;" << done << "of" << job.size()
                               << "bytes written";
            break;
        }
    }
    ::close(fd);
    // Ok only when every byte went out; a job cut short returns Busy or the write error although
    // its first bytes were printed.
    return result;
}

DeviceLinePrinter::~DeviceLinePrinter()
{
    // Cancels and waits, so the thread never outlives the descriptor path and relay it uses.
    joinLongJob();
}

void DeviceLinePrinter::joinLongJob()
{
    // The thread sees the flag at the top of its next loop turn, at most one poll slice later.
    if (m_cancel)
        *m_cancel = true;
    if (m_long.joinable())
        m_long.join();
}

LinePrinter::Result DeviceLinePrinter::printLong(const QByteArray& job, QObject* context, Progress progress,
                                                 Ended ended)
{
    // A second long job is refused while the first still counts as under way.
    if (longJobUnderway())
        return Result::Busy;
    int fd = -1;
    // Opened on the caller's thread, so a missing or switched-off printer is reported at once,
    // with no thread started and no callback.
    if (const Result r = open(&fd); r != Result::Ok)
        return r;
    // The previous job has ended; its thread is done or about to be.
    if (m_long.joinable())
        m_long.join();
    // Fresh flags for each job; the finished thread held copies of the old ones.
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    m_longUnderway = std::make_shared<std::atomic<bool>>(true);
    // The thread reports through an object that lives as long as this printer, never through context,
    // which the caller's thread may delete at any time; context is checked on arrival.
    if (!m_relay)
        m_relay = std::make_unique<QObject>();
    QObject* relay = m_relay.get();
    // The QPointer is checked when the queued call runs, so a deleted context gets no call.
    QPointer<QObject> guard(context);
    // Each report is queued to the relay and runs on the relay's thread, not on the writing
    // thread.
    auto tell = [relay, guard, progress](qsizetype written) {
        QMetaObject::invokeMethod(
            relay,
            [guard, progress, written] {
                if (guard && progress)
                    progress(written);
            },
            Qt::QueuedConnection);
    };
    // The underway flag is cleared inside the queued call, even when context is gone, so tickets
    // stay refused until the end is delivered there.
    auto end = [relay, guard, ended, underway = m_longUnderway](Result result, qsizetype written) {
        QMetaObject::invokeMethod(
            relay,
            [guard, ended, underway, result, written] {
                *underway = false;
                if (guard && ended)
                    ended(result, written);
            },
            Qt::QueuedConnection);
    };
    // Copied so the thread never reads members of this printer.
    const QString path = m_path;
    const auto stallLimit = m_stallLimit;
    m_long =
        std::thread([fd, job, path, stallLimit, cancel = m_cancel, tell, end] {
            using Clock = std::chrono::steady_clock;
            // Progress is told at most once per 250 ms, counted from the last report.
            constexpr auto kProgressEvery = std::chrono::milliseconds(250);
            // A short poll lets the thread check the cancel flag and the port status at least
            // every 200 ms while the printer takes nothing.
            constexpr int kPollSliceMs = 200;
            SigPipeGuard guard;
            Result result = Result::Ok;
            qsizetype written = 0;
            auto lastByte = Clock::now();
            auto lastTold = Clock::now();
            while (written < job.size()) {
                // The destructor set this flag; the job ends as Failed with what went out so far.
                if (*cancel) {
                    result = Result::Failed;
                    qCWarning(lcPrint) << "long job on" << path << "stopped at" << written << "of"
                                       << job.size() << "bytes: the program is ending";
                    break;
                }
                const ssize_t n = ::write(fd, job.constData() + written, size_t(job.size() - written));
                if (n > 0) {
                    written += n;
                    lastByte = Clock::now();
                    // Example: bytes taken at 0, 100 and 300 ms tell progress only at 300 ms.
                    if (lastByte - lastTold >= kProgressEvery) {
                        lastTold = lastByte;
                        tell(written);
                    }
                    continue;
                }
                const int err = n < 0 ? errno : EAGAIN;
                guard.raised = guard.raised || err == EPIPE;
                if (err == EINTR)
                    continue;
                if (err != EAGAIN) {
                    result = resultOfErrno(err);
                    qCWarning(lcPrint) << "writing to ticket printer" << path << "failed after" << written
                                       << "bytes:" << std::strerror(err);
                    break;
                }
                // A parallel port tells when it ran out of paper or was switched off while it waits.
                if (const Result status = statusOfPort(fd); status != Result::Ok) {
                    result = status;
                    qCWarning(lcPrint) << "ticket printer" << path << "stopped after" << written
                                       << "bytes, status" << int(status);
                    break;
                }
                // The stall is measured from the last byte taken, so a slow printer that keeps
                // taking bytes is never given up.
                if (Clock::now() - lastByte >= stallLimit) {
                    result = Result::Busy;
                    qCWarning(lcPrint)
                        << "ticket printer" << path << "took nothing for"
                        << qint64(std::chrono::duration_cast<std::chrono::seconds>(stallLimit).count())
                        << "s;" << written << "of" << job.size() << "bytes written";
                    break;
                }
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, kPollSliceMs);
            }
            ::close(fd);
            // Called once per thread, after the descriptor is closed.
            end(result, written);
        });
    // Ok here means only that the job is under way; its outcome comes through ended.
    return Result::Ok;
}
