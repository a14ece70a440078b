/*
 * Lists the serial ports, and after an open fails it works out why from the device itself.
 * diagnoseSerialOpen checks in order whether the path exists, what kind of node it is and whether
 * this user may read and write it. Only then does it trust the port's own error class; for a
 * permission error it looks for a holder, first in the lock files and then through /proc.
 * groupGrantingAccess and joinedButNotActive explain a refusal in terms of groups, and
 * describeSerialLoss puts a lost line into words.
 */
#include "platform/SerialDevices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// "ttyS10" after "ttyS9": the name's stem, then its number.
bool portPathLess(const QString& a, const QString& b)
{
    // The trailing digits are split off as a number, so "ttyS10" becomes ("ttyS", 10) and sorts
    // after ("ttyS", 9). A name with no digits gets -1, so "tty" sorts before "tty0".
    auto split = [](const QString& s) {
        qsizetype i = s.size();
        while (i > 0 && s.at(i - 1).isDigit())
            --i;
        return std::pair{s.left(i), i < s.size() ? s.mid(i).toLongLong() : -1};
    };
    return split(a) < split(b);
}

bool processAlive(qint64 pid)
{
    // Signal 0 sends nothing and only checks that the process exists. EPERM means it exists but
    // belongs to another user. The pid > 0 test keeps kill away from 0 and negative values, which
    // address process groups.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

QString processName(qint64 pid)
{
    // Empty when the process has ended or /proc cannot be read; callers then fall back to other
    // text.
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(comm.readAll().trimmed());
}

// Serial programs agree on "LCK..<name>" in one of these; the terminal library of Qt picks the first one
// it may write, and older programs (lockdev, uucp) keep the others.
QStringList lockDirectories()
{
    return {QStringLiteral("/var/lock"),
            QStringLiteral("/run/lock"),
            QStringLiteral("/etc/locks"),
            QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"),
            QStringLiteral("/var/lock/lockdev"),
            QStringLiteral("/tmp"),
            QStringLiteral("/var/tmp"),
            QDir::tempPath()};
}

// A process of this machine with the device open, found through /proc (only the processes this user
// may look into).
DeviceHolder procHolder(const QString& device)
{
    // Resolves symlinks such as links under /dev/serial, so it matches the targets of the fd
    // links. It is empty when the device does not exist.
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty())
        return {};
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pidText : pids) {
        bool ok = false;
        const qint64 pid = pidText.toLongLong(&ok);
        // Non-numeric entries such as "self" are skipped, and so is this program's own descriptor.
        if (!ok || pid == ::getpid())
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        const QStringList entries = fds.entryList(QDir::System | QDir::NoDotAndDotDot);
        for (const QString& fd : entries) {
            // The first process found is returned. The fd folders of processes this user may not
            // read list nothing and are passed over.
            if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target)
                return {pid, processName(pid)};
        }
    }
    return {};
}

// The user belongs to the group, but this session began before: the membership counts from the next login.
bool joinedButNotActive(gid_t gid)
{
    if (::getegid() == gid)
        return false;
    // getgroups(0, nullptr) returns the count, and std::max turns a failure of -1 into an empty
    // list. If the second call fails, the list is cleared, so the group is treated as not active.
    std::vector<gid_t> active(size_t(std::max(::getgroups(0, nullptr), 0)));
    if (!active.empty() && ::getgroups(int(active.size()), active.data()) < 0)
        active.clear();
    if (std::find(active.begin(), active.end(), gid) != active.end())
        return false;
    const passwd* pw = ::getpwuid(::geteuid());
    if (!pw)
        return false;
    // When the buffer is too small, getgrouplist fails and sets count to the size it needs, so it
    // is retried once at that size.
    int count = 64;
    std::vector<gid_t> listed(static_cast<size_t>(count));
    if (::getgrouplist(pw->pw_name, pw->pw_gid, listed.data(), &count) < 0) {
        listed.resize(size_t(count));
        if (::getgrouplist(pw->pw_name, pw->pw_gid, listed.data(), &count) < 0)
            return false;
    }
    listed.resize(size_t(count));
    return std::find(listed.begin(), listed.end(), gid) != listed.end();
}
} // namespace

std::vector<SerialPortEntry> availableSerialPorts()
{
    std::vector<SerialPortEntry> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        QString description = info.description();
        // The manufacturer is appended unless the description already names it: "USB Serial" and
        // "Maker" give "USB Serial, Maker", and an empty description gives "Maker".
        if (!info.manufacturer().isEmpty() && !description.contains(info.manufacturer()))
            description = description.isEmpty() ? info.manufacturer()
                                                : description + QStringLiteral(", ") + info.manufacturer();
        ports.push_back({info.systemLocation(), description});
    }
    std::sort(ports.begin(), ports.end(), [](const SerialPortEntry& a, const SerialPortEntry& b) {
        return portPathLess(a.path, b.path);
    });
    return ports;
}

DeviceHolder serialLockHolder(const QString& device)
{
    // "/dev/ttyUSB0" gives "LCK..ttyUSB0". Deeper paths turn their slashes into underscores, so
    // the lock name stays a single file name.
    QString name = device;
    if (name.startsWith(QStringLiteral("/dev/")))
        name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const QString& dir : lockDirectories()) {
        QFile lock(dir + QStringLiteral("/LCK..") + name);
        if (!lock.open(QIODevice::ReadOnly))
            continue;
        // The PID first (as text, padded or not); Qt's lock files add the program's name below it.
        const QList<QByteArray> lines = lock.read(512).split('\n');
        bool ok = false;
        const qint64 pid = lines.value(0).trimmed().toLongLong(&ok);
        // A stale lock, one whose process has ended or whose first line is not a number, is
        // skipped, and the next directory is tried.
        if (!ok || !processAlive(pid))
            continue;
        QString holder = processName(pid);
        if (holder.isEmpty())
            holder = QString::fromLocal8Bit(lines.value(1).trimmed());
        return {pid, holder};
    }
    return {};
}

QString groupGrantingAccess(const QString& path, int accessMode)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    // R_OK | W_OK needs both the group read bit and the group write bit: mode 0660 passes, while
    // 0640 gives no group.
    mode_t needed = 0;
    if (accessMode & R_OK)
        needed |= S_IRGRP;
    if (accessMode & W_OK)
        needed |= S_IWGRP;
    if ((st.st_mode & needed) != needed)
        return QString();
    const group* g = ::getgrgid(st.st_gid);
    // Group root grants nothing an administrator would hand out.
    if (!g || st.st_gid == 0)
        return QString();
    return QString::fromLocal8Bit(g->gr_name);
}

SerialOpenFailure diagnoseSerialOpen(const QString& device, SerialOpenError error, const QString& systemError)
{
    SerialOpenFailure f;
    f.device = device;
    f.systemError = systemError;
    const QByteArray path = QFile::encodeName(device);
    struct stat st
    {
    };
    // EACCES here means a directory on the path is closed to this user. A missing node gets the
    // list of existing ports to choose from.
    if (::stat(path.constData(), &st) != 0) {
        const int err = errno;
        if (err == EACCES) {
            f.cause = SerialOpenFailure::Cause::NotPermitted;
        } else if (err == ENOENT || err == ENOTDIR || err == ENXIO || err == ENODEV) {
            f.cause = SerialOpenFailure::Cause::Missing;
            f.existing = availableSerialPorts();
        } else {
            f.cause = SerialOpenFailure::Cause::Other;
        }
        return f;
    }
    if (S_ISDIR(st.st_mode)) {
        f.cause = SerialOpenFailure::Cause::NotSerial;
        f.kind = QStringLiteral("a directory");
        return f;
    }
    if (!S_ISCHR(st.st_mode)) {
        f.cause = SerialOpenFailure::Cause::NotSerial;
        f.kind = S_ISREG(st.st_mode) ? QStringLiteral("a regular file") : QStringLiteral("not a device");
        return f;
    }
    // AT_EACCESS checks the effective ids, the ones an open uses. Only a denial counts here; other
    // failures go on to the port's own class.
    if (::faccessat(AT_FDCWD, path.constData(), R_OK | W_OK, AT_EACCESS) != 0 &&
        (errno == EACCES || errno == EPERM)) {
        f.cause = SerialOpenFailure::Cause::NotPermitted;
        f.group = groupGrantingAccess(device, R_OK | W_OK);
        if (!f.group.isEmpty()) {
            if (const group* g = ::getgrnam(f.group.toLocal8Bit().constData()))
                f.joinedNotActive = joinedButNotActive(g->gr_gid);
        }
        return f;
    }
    switch (error) {
    // The file system allows this user in, so the port's refusal comes from a lock or exclusive
    // use. The /proc scan runs only when no live lock holder was found.
    case SerialOpenError::Permission: {
        // The user may open it, so something else holds it.
        f.cause = SerialOpenFailure::Cause::InUse;
        DeviceHolder holder = serialLockHolder(device);
        if (holder.pid == 0)
            holder = procHolder(device);
        f.holderPid = holder.pid;
        f.holderName = holder.name;
        return f;
    }
    // stat found the node, so the port's NotFound means no hardware answers behind it.
    case SerialOpenError::NotFound:
        f.cause = SerialOpenFailure::Cause::NoHardware;
        f.existing = availableSerialPorts();
        return f;
    case SerialOpenError::NotTerminal:
        f.cause = SerialOpenFailure::Cause::NotSerial;
        f.kind = QStringLiteral("a device that is not a serial port");
        return f;
    case SerialOpenError::Other:
        break;
    }
    f.cause = SerialOpenFailure::Cause::Other;
    return f;
}

QString describeSerialLoss(const QString& device, SerialLoss loss, bool deviceStillThere,
                           const QString& systemError)
{
    // A device gone from the file system takes the first wording whatever the loss was, and the
    // system text is left out.
    if (!deviceStillThere)
        return QStringLiteral("the device %1 went away (unplugged, or whatever provided it ended)")
            .arg(device);
    const QString said = systemError.isEmpty() ? QString() : QStringLiteral(": ") + systemError;
    switch (loss) {
    // Gone falls through to the general wording, with the system text left out.
    case SerialLoss::Gone:
        break;
    case SerialLoss::WriteFailed:
        return QStringLiteral("writing to the device %1 failed%2").arg(device, said);
    }
    return QStringLiteral("the device %1 went away (its cable or adapter was pulled, it was switched off, or "
                          "the other end hung up)")
        .arg(device);
}
