#pragma once

#include <QtGlobal>

class SettingsStore;

// The port and window settings kept in section "STARTUP" of the per-user settings store.
struct PortSettings
{
    qint32 ComPortIndex = 1;   // zero-based; port number = index + 1
    qint32 PortSpeedIndex = 1; // speed = 300 * 2^index
    qint32 PosX = 0;
    qint32 PosY = 0;

    qint32 portNumber() const { return ComPortIndex + 1; }
    qint64 baudRate() const;
};

void LoadSettings(const SettingsStore& store, PortSettings& settings);
// Writes the four keys; closing the port is the caller's next step.
void WriteSettings(SettingsStore& store, const PortSettings& settings);
