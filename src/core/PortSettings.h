#pragma once

#include <QString>
#include <QtGlobal>

#include <map>

class SettingsStore;

// The port and window settings kept in section "STARTUP" of the per-user settings store.
struct PortSettings
{
    static constexpr qint32 kPorts = 20;

    qint32 ComPortIndex = 1;   // zero-based; port number = index + 1
    qint32 PortSpeedIndex = 1; // speed = 300 * 2^index
    qint32 PosX = 0;
    qint32 PosY = 0;
    // The device of a port number when it is not /dev/ttyS<n-1> (a USB adapter), kept in section "Ports"
    // as "COM<n>"; an empty text puts the standard device back.
    std::map<qint32, QString> Devices;

    qint32 portNumber() const { return ComPortIndex + 1; }
    qint64 baudRate() const;
};

void LoadSettings(const SettingsStore& store, PortSettings& settings);
// Writes the four keys and the chosen devices; closing the port is the caller's next step.
void WriteSettings(SettingsStore& store, const PortSettings& settings);
