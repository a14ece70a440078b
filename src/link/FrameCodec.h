#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

// The line format between the host and the controller: pure builders and checksums, no I/O.
namespace FrameCodec {

constexpr char STX = 0x02;
constexpr char ETX = 0x03;
constexpr int kCommandFrameLength = 17;
constexpr int kDataLength = 9;
// The board frame's two length fields are one byte each: 12 + text must fit in 0xFF.
constexpr int kMaxBoardText = 243;

// Command frames: sum of the characters between STX and the checksum, negated modulo 256.
quint8 CommandChecksum(const QByteArray& body);
// Board text frames: plain sum modulo 256 of everything from STX through the text.
quint8 BoardChecksum(const QByteArray& bytes);

// Two upper-case hex digits.
QByteArray Hex2(int value);

// STX, address (2 hex), code (2), data (text right-aligned in 9, "0"-filled, last 9 kept), checksum, ETX.
QByteArray BuildCommandFrame(quint8 address, QByteArrayView code, QByteArrayView text);
// STX, "5A", address (2 hex), the text unchanged, ETX; no checksum.
QByteArray BuildDirectTextFrame(quint8 address, const QByteArray& text);

struct BoardFields
{
    QByteArray prefix = "0";
    QByteArray address = "0001";
    QByteArray source = "FFFF";
};
// STX, prefix, "0", 12 + n (2 hex), board address (4), source (4), code, n (2 hex), text, checksum, ETX.
// A text beyond the length fields' reach is cut to kMaxBoardText.
QByteArray BuildBoardFrame(const BoardFields& fields, const QByteArray& code, const QByteArray& text);

// A frame with its control characters spelled out, for the log: <STX>01EE000001234C3<ETX>.
QString Escape(const QByteArray& bytes);

} // namespace FrameCodec
