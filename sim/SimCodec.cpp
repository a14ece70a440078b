/*
 * Reads the frames the host sends and builds the frames a unit sends back. parse strips STX and
 * ETX and tries the command shape first, then direct text, then board text. It keeps raw in every
 * case and leaves kind Malformed when no shape fits. Command frames and unitFrame share one
 * checksum rule: two hex digits that bring the byte sum of the thirteen characters before them to
 * a multiple of 256.
 */
#include "SimCodec.h"

namespace SimCodec {

namespace {
// Gives two hex digits as 0..255, or -1 when the text is not exactly two characters or does not
// read as hex.
int hexValue(const QByteArray& two)
{
    bool ok = false;
    const int v = two.toInt(&ok, 16);
    return ok && two.size() == 2 ? v : -1;
}

// Always two uppercase digits taken from the low eight bits; for example, 300 gives "2C".
QByteArray hex2(int v)
{
    static const char digits[] = "0123456789ABCDEF";
    return QByteArray{1, digits[(v >> 4) & 0xF]} + QByteArray{1, digits[v & 0xF]};
}

int sum(const QByteArray& b, int from, int to)
{
    int s = 0;
    for (int i = from; i < to; ++i)
        s += static_cast<unsigned char>(b[i]);
    return s;
}
} // namespace

HostFrame parse(const QByteArray& raw)
{
    HostFrame f;
    f.raw = raw;
    if (raw.size() < 3 || raw.front() != kStx || raw.back() != kEtx)
        return f;
    const QByteArray in = raw.mid(1, raw.size() - 2);

    // Command frame: 13 characters and a checksum that brings their sum to a multiple of 256.
    if (in.size() == 15) {
        const int check = hexValue(in.mid(13, 2));
        // For example, a character sum of 421 needs a check of 0x5B (91), since 421 + 91 = 512.
        if (check >= 0 && (sum(in, 0, 13) + check) % 256 == 0 && hexValue(in.left(2)) >= 0) {
            f.kind = HostFrame::Kind::Command;
            f.address = hexValue(in.left(2));
            f.code = in.mid(2, 2);
            f.data = in.mid(4, 9);
            return f;
        }
    }
    // This is tried after the command shape, so a fifteen-character "5A" frame with a good
    // checksum reads as a command.
    if (in.startsWith("5A") && in.size() >= 4 && hexValue(in.mid(2, 2)) >= 0) {
        f.kind = HostFrame::Kind::DirectText;
        f.address = hexValue(in.mid(2, 2));
        f.text = in.mid(4);
        return f;
    }
    // Board frame: prefix, "0", length, board, source, code, text length, text, plain checksum.
    if (in.size() >= 18 && in[1] == '0') {
        const int length = hexValue(in.mid(2, 2));
        const int textLength = hexValue(in.mid(14, 2));
        // length counts twelve header characters plus the text, so three characters of text give
        // length 0x0F and an inner size of 21.
        if (length >= 12 && textLength == length - 12 && in.size() == 18 + textLength) {
            const int check = hexValue(in.mid(16 + textLength, 2));
            // Unlike a command frame's, this checksum is a plain sum, not negated, and it covers
            // raw from STX through the last text character.
            if (check == sum(raw, 0, 1 + 16 + textLength) % 256) {
                f.kind = HostFrame::Kind::BoardText;
                f.boardAddress = in.mid(4, 4);
                f.code = in.mid(12, 2);
                f.text = in.mid(16, textLength);
                return f;
            }
        }
    }
    return f;
}

QByteArray unitFrame(int address, const QByteArray& code, const QByteArray& data)
{
    // data is padded with '0' or cut to nine characters, so the body has thirteen characters when
    // code has two.
    const QByteArray body = hex2(address) + code.left(2) + data.leftJustified(9, '0', true);
    return kStx + body + hex2((256 - sum(body, 0, int(body.size())) % 256) % 256) + kEtx;
}

QByteArray withBadChecksum(const QByteArray& frame)
{
    QByteArray bad = frame;
    // The frame ends in two checksum digits and ETX, so the digits start three characters from its
    // end.
    const int check = hexValue(frame.mid(frame.size() - 3, 2));
    bad.replace(frame.size() - 3, 2, hex2((check + 1) % 256));
    return bad;
}

} // namespace SimCodec
