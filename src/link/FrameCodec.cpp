/*
 * Builds the controller's and the display boards' frames and their checksums from fixed fields,
 * with no I/O. Command frames are written in place into a buffer of exact length, their checksum
 * summed over the body as it is written; board frames are joined from byte arrays. Escape makes
 * any frame readable in the log.
 */
#include "link/FrameCodec.h"

#include <QString>

#include <cstring>

namespace FrameCodec {

namespace {
// Pads on the left to width, or keeps only the rightmost width characters: "1" in 4 gives "0001",
// "123456" gives "3456".
QByteArray rightAligned(const QByteArray& text, int width, char fill)
{
    if (text.size() >= width)
        return text.right(width);
    return QByteArray(width - text.size(), fill) + text;
}

// Two upper-case hex digits at p; returns the end.
char* putHex2(char* p, quint8 value)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    *p++ = digits[value >> 4];
    *p++ = digits[value & 0xF];
    return p;
}

// text right-aligned in width characters at p, fill in front, only its last width kept; returns the end.
char* putRightAligned(char* p, QByteArrayView text, qsizetype width, char fill)
{
    if (text.size() >= width)
        text = text.last(width);
    std::memset(p, fill, size_t(width - text.size()));
    p += width - text.size();
    if (!text.isEmpty())
        std::memcpy(p, text.data(), size_t(text.size()));
    return p + text.size();
}

quint8 byteSum(const QByteArray& bytes)
{
    unsigned sum = 0;
    for (char c : bytes)
        sum += static_cast<unsigned char>(c);
    return quint8(sum & 0xFF);
}
} // namespace

quint8 CommandChecksum(const QByteArray& body)
{
    // The two's complement of the sum, so body and checksum together sum to 0 modulo 256: a sum of
    // 0xC3 gives 0x3D, a sum of 0 gives 0.
    return quint8((256 - byteSum(body)) & 0xFF);
}

quint8 BoardChecksum(const QByteArray& bytes)
{
    return byteSum(bytes);
}

QByteArray Hex2(int value)
{
    // Only the low byte is written: 300 gives "2C", -1 gives "FF".
    return QByteArray::number(value & 0xFF, 16).toUpper().rightJustified(2, '0');
}

QByteArray BuildCommandFrame(quint8 address, QByteArrayView code, QByteArrayView text)
{
    // Written in place: the poller builds one of these every few milliseconds all day.
    static_assert(kCommandFrameLength == 1 + 2 + 2 + kDataLength + 2 + 1);
    QByteArray frame(kCommandFrameLength, Qt::Uninitialized);
    char* p = frame.data();
    *p++ = STX;
    char* const body = p;
    p = putHex2(p, address);
    p = putRightAligned(p, code, 2, '0');
    p = putRightAligned(p, text, kDataLength, '0');
    // The same checksum as CommandChecksum, taken over the address, code and data just written
    // rather than over a separate copy of the body.
    unsigned sum = 0;
    for (const char* c = body; c != p; ++c)
        sum += static_cast<unsigned char>(*c);
    p = putHex2(p, quint8((256 - (sum & 0xFF)) & 0xFF));
    *p = ETX;
    return frame;
}

QByteArray BuildDirectTextFrame(quint8 address, const QByteArray& text)
{
    return STX + QByteArray("5A") + Hex2(address) + text + ETX;
}

QByteArray BuildBoardFrame(const BoardFields& fields, const QByteArray& code, const QByteArray& text)
{
    const QByteArray t = text.left(kMaxBoardText);
    const QByteArray s = code + Hex2(int(t.size())) + t;
    // The length field is 12 plus the text's length: a 5-character text gives "11", and the cut to
    // kMaxBoardText keeps it within 0xFF.
    const QByteArray head = STX + fields.prefix + "0" + Hex2(12 + int(t.size())) +
                            rightAligned(fields.address, 4, '0') + rightAligned(fields.source, 4, '0');
    const QByteArray bytes = head + s;
    return bytes + Hex2(BoardChecksum(bytes)) + ETX;
}

QString Escape(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size() + 10);
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u == 2)
            out += QLatin1String("<STX>");
        else if (u == 3)
            out += QLatin1String("<ETX>");
        else if (u < 0x20 || u >= 0x7F)
            out += QStringLiteral("<%1>").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += QLatin1Char(char(u));
    }
    return out;
}

} // namespace FrameCodec
