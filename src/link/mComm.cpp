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
    connect(&m_line, &SerialLine::lost, this, [this](const QString& reason) {
        qCWarning(lcLink) << "serial device" << m_lastDevice << "lost:" << reason;
        emit portLost(reason);
    });
}

QString mComm::devicePath(int portNumber) const
{
    if (!m_override.isEmpty())
        return m_override;
    const QString mapped =
        m_settings.value(QStringLiteral("Ports"), QStringLiteral("COM%1").arg(portNumber), QString());
    if (!mapped.isEmpty())
        return mapped;
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
}

qint32 mComm::speedOf(int speedIndex)
{
    qint32 speed = 150;
    for (int i = 0; i <= speedIndex && i < 30; ++i)
        speed *= 2;
    return speed;
}

QByteArray mComm::settingsText(int speedIndex)
{
    return QByteArray::number(speedOf(speedIndex)) + ",n,8,1";
}

bool mComm::OpenPort()
{
    if (m_line.isOpen())
        m_line.close();
    const qint32 baud = speedOf(m_port.PortSpeedIndex);
    const QString device = devicePath(m_port.portNumber());
    m_lastDevice = device;
    m_lastBaud = baud;
    if (m_port.PortSpeedIndex < 0 || m_port.PortSpeedIndex >= kSpeeds || !m_line.open(device, baud)) {
        qCWarning(lcLink).noquote() << "cannot open COM" + QString::number(m_port.portNumber()) << device
                                    << settingsText(m_port.PortSpeedIndex) << m_line.errorString();
        PortOpened = false;
        return false;
    }
    qCInfo(lcLink).noquote() << "opened COM" + QString::number(m_port.portNumber()) << device
                             << settingsText(m_port.PortSpeedIndex);
    PortOpened = true;
    return true;
}

bool mComm::ClosePort()
{
    if (!m_line.isOpen())
        return false;
    m_line.close();
    PortOpened = false;
    qCInfo(lcLink) << "closed" << m_lastDevice;
    return true;
}

bool mComm::reopen(bool quiet)
{
    if (m_lastDevice.isEmpty())
        return OpenPort();
    if (m_line.isOpen())
        m_line.close();
    if (!m_line.open(m_lastDevice, m_lastBaud)) {
        if (!quiet)
            qCWarning(lcLink) << "cannot open" << m_lastDevice << m_line.errorString();
        return false;
    }
    qCInfo(lcLink) << "opened" << m_lastDevice << "at" << m_lastBaud;
    return true;
}

bool mComm::isOpen() const
{
    return m_line.isOpen();
}

void mComm::SendText(const QByteArray& s)
{
    if (s.isEmpty() || !m_line.isOpen())
        return;
    m_line.write(s);
    if (s.front() == FrameCodec::STX)
        m_sendLog.clear();
    m_sendLog.append(s);
    qCDebug(lcLinkFrames).noquote() << "sent" << FrameCodec::Escape(s);
    emit sendLogChanged();
    emit frameSent(s);
}

void mComm::clearSendLog()
{
    m_sendLog.clear();
    emit sendLogChanged();
}
