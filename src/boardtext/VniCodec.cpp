/*
 * Converts single characters between Unicode and VNI bytes using two tables built on first use:
 * each letter's spelling and a reverse map keyed by the packed bytes. encode passes ASCII through
 * and returns 0 for a character without a spelling. decode tries a two-byte spelling first, then a
 * one-byte one, and keeps any other high byte as a raw-byte character that encode turns back into
 * the same byte. typeable checks whether a character's spelling appears among a VniTable's
 * entries.
 */
#include "boardtext/VniCodec.h"

#include "boardtext/VniText.h"

#include <QHash>

#include <algorithm>

namespace {
struct Maps
{
    QHash<char16_t, QByteArray> spelling;
    // Keyed by the spelling's bytes packed into a number (see key()), so that reading a text looks
    // letters up without building a string per byte.
    QHash<quint32, char16_t> letter;
};

quint32 key(quint8 b) { return b; }
// Bit 16 marks a two-byte key, so a pair never collides with a single byte: key(b) is below 0x100,
// while key(first, second) is at least 0x10000.
quint32 key(quint8 first, quint8 second) { return 0x10000u | quint32(first) << 8 | second; }
quint32 key(const QByteArray& b)
{
    // A spelling has one or two bytes, as the assert in add checks.
    return b.size() == 1 ? key(quint8(b[0])) : key(quint8(b[0]), quint8(b[1]));
}

const Maps& maps()
{
    // A function-local static, built once on first use and initialised only once even across
    // threads.
    static const Maps m = [] {
        Maps m;
        // Tones in the order none, acute, grave, hook, tilde, dot.
        const char16_t marks[6] = {0, 0x0301, 0x0300, 0x0309, 0x0303, 0x0323};
        const char* const plainTones[6] = {"", "\xF9", "\xF8", "\xFB", "\xF5", "\xEF"};
        const char* const circumflexTones[6] = {"\xE2", "\xE1", "\xE0", "\xE5", "\xE3", "\xE4"};
        const char* const breveTones[6] = {"\xEA", "\xE9", "\xE8", "\xFA", "\xFC", "\xEB"};
        const char* const iForms[6] = {"i", "\xED", "\xEC", "\xE6", "\xF3", "\xF2"};
        struct Vowel
        {
            char16_t base;
            const char* lead;
            const char* const* tones;
        };
        // Each vowel's spelling is its lead followed by the tone bytes. The i row has no lead, and
        // its toneless form is i itself.
        const Vowel vowels[] = {
            {u'a', "a", plainTones},        {0x0103, "a", breveTones},      {0x00E2, "a", circumflexTones},
            {u'e', "e", plainTones},        {0x00EA, "e", circumflexTones}, {u'o', "o", plainTones},
            {0x00F4, "o", circumflexTones}, {0x01A1, "\xF4", plainTones},   {u'u', "u", plainTones},
            {0x01B0, "\xF6", plainTones},   {u'y', "y", plainTones},        {u'i', "", iForms},
        };
        // Upper-cases a spelling: ASCII letters, and high bytes from 0xE0 except 0xF7 and 0xFF,
        // move down by 0x20.
        auto upper = [](QByteArray s) {
            for (char& c : s) {
                const auto b = quint8(c);
                if (b >= 'a' && b <= 'z')
                    c = char(b - 0x20);
                else if (b >= 0xE0 && b != 0xF7 && b != 0xFF)
                    c = char(b - 0x20);
            }
            return s;
        };
        auto add = [&m, &upper](char16_t lower, const QByteArray& bytes) {
            // Each letter is entered together with its capital, whose spelling is the upper-cased
            // bytes.
            const char16_t capital = QChar(lower).toUpper().unicode();
            for (const auto& [c, b] : {std::pair{lower, bytes}, std::pair{capital, upper(bytes)}}) {
                // Toneless ASCII vowels are not entered, since encode and decode pass ASCII
                // straight through.
                if (c < 0x80)
                    continue; // plain letters are themselves
                Q_ASSERT(b.size() >= 1 && b.size() <= VniCodec::kMaxSpelling);
                m.spelling.insert(c, b);
                m.letter.insert(key(b), c);
            }
        };
        for (const Vowel& v : vowels) {
            for (int t = 0; t < 6; ++t) {
                QString s(QChar(v.base));
                if (marks[t])
                    s += QChar(marks[t]);
                // The base and tone are composed to NFC, and only a pair that gives a single
                // character is entered.
                s = s.normalized(QString::NormalizationForm_C);
                QByteArray bytes = QByteArray(v.lead) + v.tones[t];
                if (v.base == u'y' && t == 5)
                    bytes = "\xEE"; // y with dot is a byte of its own
                if (s.size() == 1)
                    add(s.at(0).unicode(), bytes);
            }
        }
        add(0x0111, "\xF1"); // d with stroke
        return m;
    }();
    return m;
}
} // namespace

int VniCodec::encode(QChar c, char (&out)[kMaxSpelling])
{
    const char16_t u = c.unicode();
    if (u < 0x80) {
        out[0] = char(u);
        return 1;
    }
    // A raw-byte character, which decode makes from a high byte it does not know, is written back
    // as that byte.
    if (u >= kRawByteBase + 0x80 && u <= kRawByteBase + 0xFF) {
        out[0] = char(u - kRawByteBase);
        return 1;
    }
    const Maps& m = maps();
    const auto it = m.spelling.constFind(u);
    if (it == m.spelling.constEnd())
        return 0;
    std::copy(it->cbegin(), it->cend(), out);
    return int(it->size());
}

QByteArray VniCodec::encode(QChar c)
{
    char out[kMaxSpelling];
    return QByteArray(out, encode(c, out));
}

QString VniCodec::decode(QByteArrayView bytes, QList<qsizetype>* byteOf)
{
    const Maps& m = maps();
    QString out;
    out.reserve(bytes.size());
    if (byteOf)
        byteOf->clear();
    auto put = [&](char16_t c, qsizetype at) {
        out += QChar(c);
        if (byteOf)
            byteOf->append(at);
    };
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto b = quint8(bytes[i]);
        if (i + 1 < bytes.size()) {
            // A two-byte spelling is tried before a one-byte one, so a lead byte followed by a
            // tone byte reads as one letter.
            const auto it = m.letter.constFind(key(b, quint8(bytes[i + 1])));
            if (it != m.letter.constEnd()) {
                put(*it, i);
                i += 2;
                continue;
            }
        }
        if (b < 0x80) {
            // Control bytes other than tab and line feed are dropped and get no byteOf entry.
            if (b >= 0x20 || b == '\t' || b == '\n')
                put(b, i);
        } else {
            const auto it = m.letter.constFind(key(b));
            // A high byte with no one-byte spelling becomes the raw-byte character for that byte;
            // byteOf records each character's first byte.
            put(it != m.letter.constEnd() ? *it : char16_t(kRawByteBase + b), i);
        }
        ++i;
    }
    return out;
}

bool VniCodec::typeable(const VniTable& table, QChar c)
{
    // A line break always counts as typeable, and a raw-byte character never does.
    if (c == QLatin1Char('\n'))
        return true;
    if (c.unicode() >= kRawByteBase && c.unicode() <= kRawByteBase + 0xFF)
        return false;
    const QByteArray spelling = encode(c);
    if (spelling.isEmpty())
        return false;
    // A character is typeable only when some code in the table has exactly its spelling.
    for (int code = VniTable::kFirstCode; code <= VniTable::kLastCode; ++code)
        if (table.entry(code) == spelling)
            return true;
    return false;
}
