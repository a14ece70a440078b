#include "link/FrameCodec.h"

#include <QString>

namespace FrameCodec {

namespace {
QByteArray rightAligned(const QByteArray& text, int width, char fill)
{
    if (text.size() >= width)
        return text.right(width);
    return QByteArray(width - text.size(), fill) + text;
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
    return quint8((256 - byteSum(body)) & 0xFF);
}

quint8 BoardChecksum(const QByteArray& bytes)
{
    return byteSum(bytes);
}

QByteArray Hex2(int value)
{
    return QByteArray::number(value & 0xFF, 16).toUpper().rightJustified(2, '0');
}

QByteArray BuildCommandFrame(quint8 address, const QByteArray& code, const QByteArray& text)
{
    const QByteArray body = Hex2(address) + rightAligned(code, 2, '0') + rightAligned(text, kDataLength, '0');
    return STX + body + Hex2(CommandChecksum(body)) + ETX;
}

QByteArray BuildDirectTextFrame(quint8 address, const QByteArray& text)
{
    return STX + QByteArray("5A") + Hex2(address) + text + ETX;
}

QByteArray BuildBoardFrame(const BoardFields& fields, const QByteArray& code, const QByteArray& text)
{
    const QByteArray t = text.left(kMaxBoardText);
    const QByteArray s = code + Hex2(int(t.size())) + t;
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
