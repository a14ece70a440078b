// The delimited-record reader on any bytes: every value read back, as text and as numbers.
#include "core/RecordFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RecordReader r(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    RecordReader copy = r;
    QByteArray text;
    while (r.next(text)) {
        (void)RecordText::parseNumber(text);
        (void)RecordText::leadingNumber(QString::fromLatin1(text));
    }
    qint16 v16 = 0;
    while (!copy.atEnd())
        copy.nextInt16(v16);
    return 0;
}
