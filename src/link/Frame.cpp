#include "link/Frame.h"

#include "core/TextCodec.h"
#include "link/FrameCodec.h"

namespace {
using TextCodec::hexValue;

bool isHexDigit(char c)
{
    return hexValue(c) >= 0;
}
} // namespace

std::optional<Frame> Frame::parse(const QByteArray& bytes)
{
    if (bytes.size() != kLength || !isHexDigit(bytes[1]) || !isHexDigit(bytes[2]))
        return std::nullopt;
    Frame f;
    f.address = quint8(hexValue(bytes[1]) * 16 + hexValue(bytes[2]));
    f.code = bytes.mid(3, 2);
    f.data = bytes.mid(5, FrameCodec::kDataLength);
    f.bytes = bytes;
    return f;
}

int Frame::hexAt(int dataIndex) const
{
    // A garbled field costs its key or number, never the frame: it reads as 0 and the handler goes on.
    if (dataIndex < 0 || dataIndex + 1 >= data.size())
        return 0;
    const int hi = hexValue(data[dataIndex]), lo = hexValue(data[dataIndex + 1]);
    return hi >= 0 && lo >= 0 ? hi * 16 + lo : 0;
}
