#pragma once

#include "core/PortSettings.h"
#include "platform/SerialDevices.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class SerialLine;
class SettingsStore;

// The serial port to the controller: which device a COM number means, open and close with the fixed
// line format, and every write with the send log.
class mComm : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPorts = PortSettings::kPorts;
    static constexpr int kSpeeds = 8;

    // overrideDevice (the command line's --serial-device) wins over whatever port is chosen.
    mComm(SerialLine& line, PortSettings& port, const SettingsStore& settings, QString overrideDevice,
          QObject* parent = nullptr);

    // COM n is /dev/ttyS<n-1> unless a device was chosen for it (the port settings' Devices, or the
    // settings store under "Ports/COM<n>").
    QString devicePath(int portNumber) const;
    static QString standardDevice(int portNumber);
    // The command line's device, which every port number means; empty when none was given.
    QString overrideDevice() const { return m_override; }
    // "300,n,8,1" and so on: the line settings text for a speed index.
    static QByteArray settingsText(int speedIndex);
    static qint32 speedOf(int speedIndex);

    bool OpenPort();
    bool ClosePort();
    // Opens the device and speed of the last OpenPort again (Start); quiet logs no failure.
    bool reopen(bool quiet = false);
    bool isOpen() const;
    void SendText(const QByteArray& s);

    SerialLine& line() { return m_line; }
    const QByteArray& sendLog() const { return m_sendLog; }
    void clearSendLog();
    qint32 lineSpeed() const { return m_lastBaud; }
    QString currentDevice() const { return m_lastDevice; }

    // Why the last open failed, as one sentence for the status line and the log: the device, the cause
    // and what to do. Empty after a good open.
    QString lastOpenError() const { return m_lastOpenError; }
    SerialOpenFailure lastOpenFailure() const { return m_lastFailure; }
    static QString describeOpenFailure(const SerialOpenFailure& failure);

    bool PortOpened = false;
    // The run flag: set by Start, cleared by Stop and by a lost line; the poller ends its pass without it.
    bool IsRunning() const { return m_running; }
    void setRunning(bool running) { m_running = running; }

signals:
    void sendLogChanged();
    // The device vanished while open; the port is closed now.
    void portLost(const QString& reason);
    // An open asked for by the operator (Start, Apply, Connect) failed; the sentence says why.
    void openFailed(const QString& sentence);

private:
    SerialLine& m_line;
    PortSettings& m_port;
    const SettingsStore& m_settings;
    QString m_override;
    QString m_lastDevice;
    qint32 m_lastBaud = 0;
    QByteArray m_sendLog;
    SerialOpenFailure m_lastFailure;
    QString m_lastOpenError;
    bool m_running = false;

    bool openDevice(const QString& device, qint32 baud, bool quiet);
};
