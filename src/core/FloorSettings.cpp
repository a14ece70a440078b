/*
 * Turns the counters' floors into one text record of two characters each and back; reading reports
 * problems but still splits whatever it got.
 */
#include "core/FloorSettings.h"

#include "core/RecordCheck.h"
#include "core/RecordFile.h"

FloorSettings FloorSettings::fromBytes(const QByteArray& content, QStringList* problems)
{
    FloorSettings f;
    RecordReader r(content);
    RecordCheck check(problems);
    check.expectValues(r, 1, 1);
    QByteArray s;
    if (!r.next(s))
        return f;
    if (s.size() != kCounters * kWidth)
        check.bad(r, QStringLiteral("%1 characters, two for each counter").arg(kCounters * kWidth));
    check.plainText(r, s);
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
