#include "printing/TitleSettings.h"

#include "core/RecordFile.h"

TitleSettings TitleSettings::fromBytes(const QByteArray& content)
{
    TitleSettings t;
    RecordReader r(content);
    for (QByteArray& line : t.txtTitle)
        r.next(line);
    for (quint8* check : {&t.chkPrint, &t.chkLPT}) {
        qint64 v = 0;
        if (r.nextInt(v, 0, 2))
            *check = quint8(v);
    }
    return t;
}

QByteArray TitleSettings::toBytes() const
{
    RecordWriter w;
    for (const QByteArray& line : txtTitle)
        w.text(line);
    w.text(QByteArray::number(chkPrint));
    w.text(QByteArray::number(chkLPT));
    return w.bytes();
}
