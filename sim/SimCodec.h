#pragma once

#include <QByteArray>

// The controller's side of the line, written apart from the host's code so that the simulator checks
// the host instead of agreeing with it.
namespace SimCodec {

constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;

struct HostFrame
{
    enum class Kind
    {
        Command,
        DirectText,
        BoardText,
        Malformed
    } kind = Kind::Malformed;
    QByteArray raw;          // STX through ETX
    int address = -1;        // command and direct text frames
    QByteArray code;         // command and board frames
    QByteArray data;         // command frame: the nine data characters
    QByteArray text;         // direct and board frames
    QByteArray boardAddress; // board frames
};

// Reads one frame (STX .. ETX inclusive) as the controller would.
HostFrame parse(const QByteArray& raw);
// A frame from a unit: STX, address, code, nine data characters, negated checksum, ETX.
QByteArray unitFrame(int address, const QByteArray& code, const QByteArray& data);
// The same frame with its checksum off by one.
QByteArray withBadChecksum(const QByteArray& frame);

} // namespace SimCodec
