#include "link/Frame.h"

#include "link/FrameCodec.h"

namespace {
bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
} // namespace

std::optional<Frame> Frame::parse(const QByteArray& bytes)
{
    if (bytes.size() != kLength || !isHexDigit(bytes[1]) || !isHexDigit(bytes[2]))
        return std::nullopt;
    Frame f;
    f.address = quint8(bytes.mid(1, 2).toUInt(nullptr, 16));
    f.code = bytes.mid(3, 2);
    f.data = bytes.mid(5, FrameCodec::kDataLength);
    f.bytes = bytes;
    return f;
}

int Frame::hexAt(int dataIndex) const
{
    // A garbled field costs its key or number, never the frame: it reads as 0 and the handler goes on.
    bool ok = false;
    const int v = data.mid(dataIndex, 2).toInt(&ok, 16);
    return ok ? v : 0;
}
