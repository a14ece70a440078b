#pragma once

#include <QString>

#include <vector>

// A serial port that exists on this machine, as the system describes it.
struct SerialPortEntry
{
    QString path;        // "/dev/ttyUSB0"
    QString description; // "FT232R USB UART", or empty
};

// The serial ports the system knows of (built-in ports, USB adapters), sorted by path.
std::vector<SerialPortEntry> availableSerialPorts();

// Why a serial device could not be opened, worked out from the device after the open failed.
struct SerialOpenFailure
{
    enum class Cause
    {
        None,
        Missing,      // no such path
        NoHardware,   // the device node exists, but no port answers behind it
        NotPermitted, // this user may not read and write it
        InUse,        // another program holds it (its lock file, or the terminal's exclusive mode)
        NotSerial,    // a file, a directory or a device that is not a terminal
        Refused,      // the device refuses the line settings (speed, 8N1)
        Other
    };
    Cause cause = Cause::None;
    QString device;
    // NotPermitted: the group whose members may open it (empty when no group may).
    QString group;
    // NotPermitted: the user is in that group already, but this login began before joining it.
    bool joinedNotActive = false;
    // InUse: who holds it, when that can be found out.
    qint64 holderPid = 0;
    QString holderName;
    // NotSerial: what the path is instead ("a directory", "a regular file", ...).
    QString kind;
    QString systemError;
    // Missing, NoHardware: the ports that do exist, to choose from.
    std::vector<SerialPortEntry> existing;
};

// How the port itself classed the failure; the file system decides the rest.
enum class SerialOpenError
{
    NotFound,
    Permission, // refused: no access, or the device is locked or busy
    NotTerminal,
    Other
};

// Looks at the device after an open failed: whether it exists, what it is, whether this user may open
// it, and who holds it.
SerialOpenFailure diagnoseSerialOpen(const QString& device, SerialOpenError error,
                                     const QString& systemError);

// How an open line failed, as the port reported it.
enum class SerialLoss
{
    // The device stopped being there: unplugged, hung up, its pseudo-terminal closed. A terminal that
    // hangs up reads as failed, or as the end of the file with no error at all, so a failed read is this.
    Gone,
    WriteFailed, // a write failed while the device was still there
};

// Why an open line was lost, in words for the status line and the log. After a hang-up the system
// reports no error of its own, and the port's error text is that of whatever call failed last
// ("File exists" from the lock file, say), so it is only used where a write really failed.
QString describeSerialLoss(const QString& device, SerialLoss loss, bool deviceStillThere,
                           const QString& systemError);

// The lock file that serial programs take for a device ("LCK..ttyUSB0" in /var/lock and the like), and
// the live process that holds it; {0, ""} when there is none.
struct DeviceHolder
{
    qint64 pid = 0;
    QString name;
};
DeviceHolder serialLockHolder(const QString& device);

// The group whose members get the access asked for (R_OK, W_OK) to a device node, when there is one.
QString groupGrantingAccess(const QString& path, int accessMode);
