/*
 * Maps a COM number to a device path and opens the serial line at a speed chosen by index. It also
 * closes the line, turns an open failure into one sentence of advice, and writes bytes while
 * keeping a send log. OpenPort records the device and baud it tries so that reopen can try them
 * again. OpenPort and reopen both go through openDevice, which fills m_lastFailure and
 * m_lastOpenError and, unless quiet, logs the sentence and emits openFailed. A line lost while
 * open is logged with the last device and passed on as portLost.
 */
#include "link/mComm.h"

#include "core/PortSettings.h"
#include "link/FrameCodec.h"
#include "link/LinkLog.h"
#include "platform/Logging.h"
#include "platform/SerialLine.h"
#include "platform/SettingsStore.h"

mComm::mComm(SerialLine& line, PortSettings& port, const SettingsStore& settings, QString overrideDevice,
             QObject* parent)
    : QObject(parent), m_line(line), m_port(port), m_settings(settings), m_override(std::move(overrideDevice))
{
    // The connection has this as its context, so it ends when the mComm is destroyed.
    connect(&m_line, &SerialLine::lost, this, [this](const QString& reason) {
        qCWarning(lcLink) << "serial device" << m_lastDevice << "lost:" << reason;
        emit portLost(reason);
    });
}

QString mComm::devicePath(int portNumber) const
{
    if (!m_override.isEmpty())
        return m_override;
    // A Devices entry that exists but is empty means the standard device. It does not fall through
    // to the settings store.
    if (const auto chosen = m_port.Devices.find(portNumber); chosen != m_port.Devices.end())
        return chosen->second.isEmpty() ? standardDevice(portNumber) : chosen->second;
    const QString mapped =
        m_settings.value(QStringLiteral("Ports"), QStringLiteral("COM%1").arg(portNumber), QString())
            .trimmed();
    if (!mapped.isEmpty())
        return mapped;
    return standardDevice(portNumber);
}

// Doubles 150 once for each index from 0 to speedIndex: index 0 gives 300, index 5 gives 9600 and
// index 7 gives 38400. A negative index runs no doubling and gives 150. Range checking is left to
// OpenPort.
qint32 mComm::speedOf(int speedIndex)
{
    qint32 speed = 150;
    for (int i = 0; i <= speedIndex && i < 30; ++i)
        speed *= 2;
    return speed;
}

QByteArray mComm::settingsText(int speedIndex)
{
    // Index 3 gives "2400,n,8,1": only the speed varies, the framing is fixed.
    return QByteArray::number(speedOf(speedIndex)) + ",n,8,1";
}

QString mComm::standardDevice(int portNumber)
{
    // COM1 becomes /dev/ttyS0.
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
}

QString mComm::describeOpenFailure(const SerialOpenFailure& f)
{
    using Cause = SerialOpenFailure::Cause;
    const QString& device = f.device;
    // Built only for the causes whose sentence lists the existing ports.
    auto portsFound = [&f] {
        QStringList found;
        for (const SerialPortEntry& p : f.existing)
            found << p.path;
        return found.isEmpty() ? QStringLiteral("this PC shows no serial ports")
                               : QStringLiteral("ports found: ") + found.join(QStringLiteral(", "));
    };
    switch (f.cause) {
    case Cause::None:
        // An empty sentence for no failure. openDevice never passes None here, so a failed open
        // always gets a sentence.
        return QString();
    case Cause::Missing:
        return QStringLiteral("Serial port %1 does not exist (%2): plug in the controller's cable or USB "
                              "adapter, or choose another port under Select Port or with --serial-device.")
            .arg(device, portsFound());
    case Cause::NoHardware:
        return QStringLiteral(
                   "Serial port %1 has no port behind it on this PC (%2): choose a port that exists "
                   "under Select Port, or give a USB adapter with --serial-device.")
            .arg(device, portsFound());
    case Cause::NotPermitted:
        // Checked before the group, so a user who has joined the group but has not logged in again
        // gets the log-out advice rather than the adduser advice.
        if (f.joinedNotActive)
            return QStringLiteral("No permission to open serial port %1 yet: the user is in group %2, which "
                                  "counts from the next login: log out and in again.")
                .arg(device, f.group);
        if (!f.group.isEmpty())
            return QStringLiteral(
                       "No permission to open serial port %1 (it belongs to group %2): add the user "
                       "to that group with \"sudo adduser $USER %2\", then log out and in again.")
                .arg(device, f.group);
        return QStringLiteral(
                   "No permission to open serial port %1: ask the administrator for read and write "
                   "access to it (serial ports normally belong to group dialout).")
            .arg(device);
    case Cause::InUse: {
        QString holder;
        // The holder part appears only when a PID is known; an empty process name is shown as
        // "unknown".
        if (f.holderPid > 0)
            holder = QStringLiteral(" (%1, PID %2)")
                         .arg(f.holderName.isEmpty() ? QStringLiteral("unknown") : f.holderName)
                         .arg(f.holderPid);
        return QStringLiteral("Serial port %1 is in use by another program%2: close that program (the "
                              "installed service stops with \"sudo systemctl stop quvelcall\"), then press "
                              "Start.")
            .arg(device, holder);
    }
    case Cause::NotSerial:
        return QStringLiteral(
                   "%1 is not a serial port (it is %2): choose the controller's serial device under "
                   "Select Port or with --serial-device.")
            .arg(device, f.kind.isEmpty() ? QStringLiteral("something else") : f.kind);
    case Cause::Refused:
        return QStringLiteral("Serial port %1 refuses the line settings (%2): choose another baud rate under "
                              "Select Port.")
            .arg(device, f.systemError);
    case Cause::Other:
        break;
    }
    // Other, and any cause with no case of its own, gets the generic sentence. An empty system
    // error reads "unknown error".
    return QStringLiteral("Serial port %1 cannot be opened: %2.")
        .arg(device, f.systemError.isEmpty() ? QStringLiteral("unknown error") : f.systemError);
}

bool mComm::openDevice(const QString& device, qint32 baud, bool quiet)
{
    if (m_line.open(device, baud)) {
        // A good open leaves lastOpenError empty and lastOpenFailure at its defaults.
        m_lastFailure = {};
        m_lastOpenError.clear();
        return true;
    }
    m_lastFailure = m_line.openFailure();
    // Keeps a failed open from being described as None, which would give an empty sentence.
    if (m_lastFailure.cause == SerialOpenFailure::Cause::None)
        m_lastFailure.cause = SerialOpenFailure::Cause::Other;
    m_lastFailure.device = device;
    // When the line gives no system error of its own, its errorString is used instead.
    if (m_lastFailure.systemError.isEmpty())
        m_lastFailure.systemError = m_line.errorString();
    m_lastOpenError = describeOpenFailure(m_lastFailure);
    if (!quiet) {
        qCWarning(lcLink).noquote() << m_lastOpenError;
        emit openFailed(m_lastOpenError);
    }
    return false;
}

bool mComm::OpenPort()
{
    // Any open device is closed first, including when the settings then turn out to be invalid.
    if (m_line.isOpen())
        m_line.close();
    const qint32 baud = speedOf(m_port.PortSpeedIndex);
    const QString device = devicePath(m_port.portNumber());
    // Recorded before the range check, so currentDevice and lineSpeed name the attempt even when
    // it fails.
    m_lastDevice = device;
    m_lastBaud = baud;
    const QString port = QStringLiteral("COM") + QString::number(m_port.portNumber());
    // An index outside 0 to 7 is refused here without touching the device. Unlike openDevice, this
    // path always logs and emits openFailed.
    if (m_port.PortSpeedIndex < 0 || m_port.PortSpeedIndex >= kSpeeds) {
        m_lastFailure = {};
        m_lastFailure.cause = SerialOpenFailure::Cause::Refused;
        m_lastFailure.device = device;
        m_lastFailure.systemError = QStringLiteral("speed setting %1 is none of the %2 speeds")
                                        .arg(m_port.PortSpeedIndex)
                                        .arg(kSpeeds);
        m_lastOpenError = describeOpenFailure(m_lastFailure);
        qCWarning(lcLink).noquote() << "cannot open" << port + ":" << m_lastOpenError;
        emit openFailed(m_lastOpenError);
        PortOpened = false;
        return false;
    }
    if (!openDevice(device, baud, false)) {
        PortOpened = false;
        return false;
    }
    qCInfo(lcLink).noquote() << "opened" << port << device << settingsText(m_port.PortSpeedIndex);
    PortOpened = true;
    return true;
}

bool mComm::ClosePort()
{
    // Closing a line that is already closed returns false, logs nothing and leaves PortOpened
    // unchanged.
    if (!m_line.isOpen())
        return false;
    m_line.close();
    PortOpened = false;
    qCInfo(lcLink) << "closed" << m_lastDevice;
    return true;
}

bool mComm::reopen(bool quiet)
{
    // With no earlier OpenPort there is nothing to repeat, so the full open runs, and it is never
    // quiet.
    if (m_lastDevice.isEmpty())
        return OpenPort();
    if (m_line.isOpen())
        m_line.close();
    if (!openDevice(m_lastDevice, m_lastBaud, quiet))
        return false;
    qCInfo(lcLink) << "opened" << m_lastDevice << "at" << m_lastBaud;
    return true;
}

bool mComm::isOpen() const
{
    return m_line.isOpen();
}

void mComm::SendText(const QByteArray& s)
{
    // Empty data, or a write while the port is closed, is dropped without touching the log.
    if (s.isEmpty() || !m_line.isOpen())
        return;
    m_line.write(s);
    // A write that starts a frame replaces the log, and later writes without STX are appended to
    // it. The log therefore holds the latest frame together with whatever followed it.
    if (s.front() == FrameCodec::STX)
        m_sendLog.truncate(0); // emptied, keeping its room: this runs for every frame
    m_sendLog.append(s);
    qCDebug(lcLinkFrames).noquote() << "sent" << FrameCodec::Escape(s);
    emit sendLogChanged();
}

void mComm::clearSendLog()
{
    m_sendLog.truncate(0);
    emit sendLogChanged();
}
