// The VNI table reader and the board text conversions on any bytes. The first byte picks how the input
// splits into table and text, so both halves get explored.
#include "boardtext/VniText.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // Built once: the built-in table, taken when the input's half is no table. A table that parses
    // replaces every entry, so the one kept between inputs carries nothing over.
    static const VniTable builtIn = [] {
        VniTable t;
        (void)t.parse(VniTable::defaultFileBytes());
        return t;
    }();
    static VniTable fromInput;
    const QByteArray all(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const qsizetype split = all.size() * data[0] / 255;
    const VniTable& table = fromInput.parse(all.left(split)) ? fromInput : builtIn;
    const QByteArray text = all.mid(split);
    const int colour = data[0] % 5;
    const QByteArray vni = VniText::ConvertVniText(table, text, colour);
    const QByteArray plain = VniText::ConvertPlainText(text, colour);
    if (plain.size() > VniText::kMaxPairs * 3 || vni.size() > VniText::kMaxPairs * 3 + 1)
        __builtin_trap();
    quint8 c = 0;
    int count = 0;
    if (VniText::ConvertVniChar(table, text, c, count) && (count < 1 || count > 2 || c < 28))
        __builtin_trap();
    (void)VniText::ColorToRgb(colour - 1);
    return 0;
}
