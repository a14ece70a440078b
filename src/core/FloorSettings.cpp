#include "core/FloorSettings.h"

#include "core/RecordFile.h"

FloorSettings FloorSettings::fromBytes(const QByteArray& content)
{
    FloorSettings f;
    RecordReader r(content);
    QByteArray s;
    if (!r.next(s))
        return f;
    for (int i = 1; i <= kCounters; ++i)
        f.txtStair[i] = s.mid((i - 1) * kWidth, kWidth);
    return f;
}

QByteArray FloorSettings::toBytes() const
{
    QByteArray s;
    s.reserve(kCounters * kWidth);
    for (int i = 1; i <= kCounters; ++i)
        s += (QByteArray("  ") + txtStair[i]).right(kWidth);
    RecordWriter w;
    w.text(s);
    return w.bytes();
}
