/*
 * Reads and writes the serial-port and window-position settings of the STARTUP section, and the
 * device names of the Ports section, through the settings store. Each number is taken as the
 * leading number of its text, and falls back to the key's default when it does not fit a qint32.
 * The port speed index becomes a baud rate by doubling from 300.
 */
#include "core/PortSettings.h"

#include "core/RecordFile.h"
#include "platform/Logging.h"
#include "platform/SettingsStore.h"

#include <limits>

namespace {
const QString kSection = QStringLiteral("STARTUP");
const QString kPortsSection = QStringLiteral("Ports");

// Example: PORTSPEED stored as "99999999999" exceeds the qint32 maximum, so the field gets 1 from
// its default "1".
void readKey(const SettingsStore& store, const char* key, const char* defaultText, qint32& target)
{
    const qint64 v =
        RecordText::leadingNumber(store.value(kSection, QLatin1String(key), QLatin1String(defaultText)));
    // A number too large for the field would overflow; the default is the sound choice then.
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        target = qint32(RecordText::leadingNumber(QLatin1String(defaultText)));
    else
        target = qint32(v);
}
} // namespace

qint64 PortSettings::baudRate() const
{
    // Index 0 gives 300, 5 gives 300 << 5 = 9600, 20 gives 314572800; any other index yields -1,
    // meaning no rate.
    if (PortSpeedIndex < 0 || PortSpeedIndex > 20)
        return -1;
    return qint64(300) << PortSpeedIndex;
}

void LoadSettings(const SettingsStore& store, PortSettings& s)
{
    readKey(store, "COMPORT", "1", s.ComPortIndex);
    readKey(store, "PORTSPEED", "1", s.PortSpeedIndex);
    readKey(store, "POSX", "0", s.PosX);
    readKey(store, "POSY", "0", s.PosY);
    // Cleared first, so a port whose key was removed or left blank since the last load drops out;
    // entries are keyed by port number 1 to kPorts.
    s.Devices.clear();
    for (qint32 n = 1; n <= PortSettings::kPorts; ++n) {
        const QString device =
            store.value(kPortsSection, QStringLiteral("COM%1").arg(n), QString()).trimmed();
        if (!device.isEmpty())
            s.Devices[n] = device;
    }
}

void WriteSettings(SettingsStore& store, const PortSettings& s)
{
    store.setValue(kSection, QStringLiteral("COMPORT"), QString::number(s.ComPortIndex));
    store.setValue(kSection, QStringLiteral("PORTSPEED"), QString::number(s.PortSpeedIndex));
    store.setValue(kSection, QStringLiteral("POSX"), QString::number(s.PosX));
    store.setValue(kSection, QStringLiteral("POSY"), QString::number(s.PosY));
    // Only ports present in Devices are written; a key already in the store for another port stays
    // as it is.
    for (const auto& [n, device] : s.Devices)
        store.setValue(kPortsSection, QStringLiteral("COM%1").arg(n), device);
    // A failed sync is only logged; nothing is rolled back.
    if (!store.sync())
        qCWarning(lcCore) << "the port settings could not be written; they hold until the program ends";
}
