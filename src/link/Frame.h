#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

// A command frame from a controller unit, parsed once by the receiver and handed to the handler of its
// code: STX, address (2 hex), code (2), data (9), checksum (2), ETX. In the controller's own terms the
// fields sit at positions counted from the STX as position 1: the address at 2, the code at 4, the data
// from 6 to 14.
struct Frame
{
    static constexpr int kLength = 17;

    // The unit that sent it.
    quint8 address = 0;
    QByteArray code;
    QByteArray data;
    // The whole frame as it came off the line, STX to ETX (for logs and tests).
    QByteArray bytes;

    // A frame of exactly kLength characters whose address is two hex digits; nullopt for anything else.
    // The checksum and the sender are the receiver's checks, not this one's.
    static std::optional<Frame> parse(const QByteArray& bytes);

    // The data fields the handlers read. A field that is not a hex number reads as 0.
    // Dispenser key report ("0B"): keys 1 to 8 (bit 0 is key 1) at positions 6-7, keys 9 and 10 at 8-9.
    int keyMaskLow() const { return hexAt(0); }
    int keyMaskHigh() const { return hexAt(2); }
    // Call report ("01"): the sub-code at positions 6-7.
    QByteArray subCode() const { return data.mid(0, 2); }
    // Transfer ("03"): the counter or group the number goes to, positions 8-9.
    int transferTarget() const { return hexAt(2); }
    // Call, repeat, transfer and finish: the ticket number at positions 11-14.
    QByteArray number() const { return data.mid(5, 4); }

private:
    int hexAt(int dataIndex) const;
};
