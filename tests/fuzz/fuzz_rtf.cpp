// The message files' reader on any bytes: bounded, and whatever it reads is written and read back the
// same; the board conversion of it stays inside its cap.
#include "boardtext/RichText.h"
#include "boardtext/VniText.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const VniTable table = [] {
        VniTable t;
        (void)t.parse(VniTable::defaultFileBytes());
        return t;
    }();
    RichText doc;
    if (!Rtf::read(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)), doc))
        return 0;
    if (doc.colours.size() != doc.text.size() || doc.text.size() > Rtf::kMaxChars)
        __builtin_trap();
    const QByteArray file = Rtf::write(doc);
    RichText back;
    if (file.size() > Rtf::kMaxFileBytes || !Rtf::read(file, back) || back != doc)
        __builtin_trap();
    QByteArray bytes;
    QList<quint32> colours;
    doc.toVni(bytes, colours);
    const QByteArray stream = VniText::ConvertRichText(table, bytes, colours);
    if (bytes.size() != colours.size() || stream.size() > VniText::kMaxRichPairs * 3 + 3)
        __builtin_trap();
    return 0;
}
