#include "printing/TitleSettings.h"

#include "core/RecordCheck.h"
#include "core/RecordFile.h"

TitleSettings TitleSettings::fromBytes(const QByteArray& content, QStringList* problems)
{
    TitleSettings t;
    RecordReader r(content);
    RecordCheck check(problems);
    check.expectValues(r, kValues, kValues);
    for (QByteArray& line : t.txtTitle) {
        // A title line goes to the printer as it is: control bytes there would be printer commands.
        if (r.next(line))
            check.plainText(r, line);
    }
    for (quint8* state : {&t.chkPrint, &t.chkLPT})
        check.nextCheck(r, *state);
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
