#include "boardtext/VniText.h"

#include "core/AtomicFile.h"
#include "platform/Logging.h"

#include <QList>

#include <algorithm>
#include <cstring>

#include <vector>

bool VniTable::LoadVniTable(const QString& path, QString* error, QStringList* doubts)
{
    // A table is a few hundred bytes; anything far larger is not one. The read never blocks, so a FIFO
    // or a device in the table's place is refused, not waited on.
    QByteArray bytes;
    QString why;
    switch (AtomicFile::readWhole(path, &bytes, kMaxFileBytes, &why)) {
    case AtomicFile::ReadResult::Read:
        return parse(bytes, error, doubts);
    case AtomicFile::ReadResult::Missing:
    case AtomicFile::ReadResult::Unreadable:
        break;
    }
    if (error)
        *error = why;
    return false;
}

bool VniTable::parse(const QByteArray& bytes, QString* error, QStringList* doubts)
{
    std::array<QByteArray, kEntries> entries{};
    qsizetype pos = 0;
    int code = kFirstCode;
    while (pos < bytes.size()) {
        // An empty line after the last entry is the file's final line end, not one more entry.
        const QByteArrayView rest = QByteArrayView(bytes).sliced(pos);
        if (code > kLastCode && (rest == "\r\n" || rest == "\n" || rest == "\r"))
            break;
        if (code > kLastCode) {
            if (error)
                *error = QStringLiteral("more than %1 lines").arg(kEntries);
            return false;
        }
        qsizetype end = bytes.indexOf('\n', pos);
        const qsizetype next = end < 0 ? bytes.size() : end + 1;
        if (end < 0)
            end = bytes.size();
        // Lines end with CR LF; a line edited on Linux ends with LF alone. Nothing else is trimmed.
        if (end > pos && bytes.at(end - 1) == '\r' && end < bytes.size())
            --end;
        entries[code - kFirstCode] = bytes.mid(pos, end - pos);
        ++code;
        pos = next;
    }
    if (doubts) {
        const int lines = code - kFirstCode;
        if (bytes.isEmpty())
            doubts->append(QStringLiteral("it is empty"));
        else if (lines < kEntries)
            doubts->append(
                QStringLiteral("it has %1 lines, where the table has %2").arg(lines).arg(kEntries));
        int shown = 0;
        for (int i = 0; i < lines && shown < 3; ++i) {
            const QByteArray& e = entries[i];
            const bool control = std::any_of(e.cbegin(), e.cend(), [](char c) { return quint8(c) < 0x20; });
            if (e.size() > 2 || control) {
                doubts->append(QStringLiteral("line %1 is no spelling of one or two letters").arg(i + 1));
                ++shown;
            }
        }
    }
    m_entries = std::move(entries);
    indexEntries();
    return true;
}

void VniTable::setEntry(int code, const QByteArray& spelling)
{
    m_entries[code - kFirstCode] = spelling;
    indexEntries();
}

void VniTable::indexEntries()
{
    m_emptyCode = 0;
    m_byteCode.fill(0);
    m_pairCodes.clear();
    // From the highest code down, so that the lowest code of a spelling is the one that stays.
    for (int code = kLastCode; code >= kFirstCode; --code) {
        const QByteArray& e = entry(code);
        if (e.isEmpty())
            m_emptyCode = code;
        else if (e.size() == 1)
            m_byteCode[quint8(e[0])] = quint8(code);
        else if (e.size() == 2)
            m_pairCodes.emplace_back(quint16(quint8(e[0]) << 8 | quint8(e[1])), quint8(code));
    }
    // By pair, and of equal pairs the lowest code first: the one unique keeps.
    std::sort(m_pairCodes.begin(), m_pairCodes.end());
    m_pairCodes.erase(std::unique(m_pairCodes.begin(), m_pairCodes.end(),
                                  [](const auto& a, const auto& b) { return a.first == b.first; }),
                      m_pairCodes.end());
}

int VniTable::codeOf(QByteArrayView spelling) const
{
    switch (spelling.size()) {
    case 0:
        return m_emptyCode;
    case 1:
        return m_byteCode[quint8(spelling[0])];
    case 2: {
        const quint16 pair = quint16(quint8(spelling[0]) << 8 | quint8(spelling[1]));
        const auto it = std::lower_bound(m_pairCodes.begin(), m_pairCodes.end(), pair,
                                         [](const auto& e, quint16 p) { return e.first < p; });
        return it != m_pairCodes.end() && it->first == pair ? it->second : 0;
    }
    default:
        return 0;
    }
}

QByteArray VniTable::defaultFileBytes()
{
    // VNI spellings of the Vietnamese letters beyond ASCII, lower case; each vowel in the order no tone,
    // acute, grave, hook, tilde, dot. The capitals are the same bytes in upper case.
    static const char* const kLower[] = {
        "a\xF9", "a\xF8",    "a\xFB",    "a\xF5",    "a\xEF",                // a
        "a\xEA", "a\xE9",    "a\xE8",    "a\xFA",    "a\xFC",    "a\xEB",    // a breve
        "a\xE2", "a\xE1",    "a\xE0",    "a\xE5",    "a\xE3",    "a\xE4",    // a circumflex
        "e\xF9", "e\xF8",    "e\xFB",    "e\xF5",    "e\xEF",                // e
        "e\xE2", "e\xE1",    "e\xE0",    "e\xE5",    "e\xE3",    "e\xE4",    // e circumflex
        "\xED",  "\xEC",     "\xE6",     "\xF3",     "\xF2",                 // i
        "o\xF9", "o\xF8",    "o\xFB",    "o\xF5",    "o\xEF",                // o
        "o\xE2", "o\xE1",    "o\xE0",    "o\xE5",    "o\xE3",    "o\xE4",    // o circumflex
        "\xF4",  "\xF4\xF9", "\xF4\xF8", "\xF4\xFB", "\xF4\xF5", "\xF4\xEF", // o horn
        "u\xF9", "u\xF8",    "u\xFB",    "u\xF5",    "u\xEF",                // u
        "\xF6",  "\xF6\xF9", "\xF6\xF8", "\xF6\xFB", "\xF6\xF5", "\xF6\xEF", // u horn
        "y\xF9", "y\xF8",    "y\xFB",    "y\xF5",    "\xEE",                 // y
        "\xF1",                                                              // d stroke
    };
    static_assert(std::size(kLower) == 67);
    auto upper = [](QByteArray s) {
        for (char& c : s) {
            const auto b = quint8(c);
            if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7))
                c = char(b - 0x20);
        }
        return s;
    };
    std::vector<QByteArray> letters;
    for (const char* s : kLower)
        letters.emplace_back(s);
    for (const char* s : kLower)
        letters.push_back(upper(QByteArray(s)));

    // 228 codes hold the 95 printable ASCII characters and 134 letters: one short, so "~" gives its code
    // up (it then prints as a space). The letters take 28..31 and 126..255.
    std::array<QByteArray, kEntries> entries{};
    for (int code = 32; code <= 125; ++code)
        entries[code - kFirstCode] = QByteArray(1, char(code));
    size_t next = 0;
    for (int code = kFirstCode; code <= kLastCode; ++code)
        if (entries[code - kFirstCode].isEmpty())
            entries[code - kFirstCode] = letters.at(next++);
    QByteArray out;
    for (const QByteArray& e : entries)
        out += e + "\r\n";
    return out;
}

quint32 VniText::ColorToRgb(int index)
{
    switch (index) {
    case 0:
        return 0x0000FF; // red
    case 1:
        return 0x00FF00; // green
    case 2:
        return 0x00FFFF; // yellow
    default:
        return 0;
    }
}

bool VniText::ConvertVniChar(const VniTable& table, QByteArrayView s, quint8& character, int& count)
{
    auto plain = [](char c) { return quint8(c) >= 33 && quint8(c) <= 125; };
    if (s.size() >= 2 && plain(s.at(0)) && plain(s.at(1))) {
        character = quint8(s.at(0));
        count = 1;
        return true;
    }
    // Two-byte spellings first; the lowest code wins.
    for (const int take : {2, 1}) {
        if (const int code = table.codeOf(s.first(std::min<qsizetype>(take, s.size())))) {
            character = quint8(code);
            count = take;
            return true;
        }
    }
    return false;
}

namespace {
char colourDigit(int colour)
{
    return char('0' + (colour >= 1 && colour <= 3 ? colour : 1));
}

void appendUnit(QByteArray& out, char digit, char c)
{
    if (c == '\r' || c == '\n') {
        out += c;
        return;
    }
    out += '2';
    out += digit;
    out += c;
}

void warnCut(const char* what, qsizetype size)
{
    qCWarning(lcBoardText) << what << "of" << size << "bytes cut at" << VniText::kMaxPairs << "characters";
}
} // namespace

QByteArray VniText::ConvertVniText(const VniTable& table, const QByteArray& text, int colour)
{
    const char digit = colourDigit(colour);
    QByteArray out;
    int pairs = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        if (pairs >= kMaxPairs) {
            warnCut("board text", text.size());
            break;
        }
        if (text.at(i) == '\r') {
            out += "\r\n";
            pairs += 2;
            ++i;
            // The byte after the CR (normally its LF) goes through the table like any other; after a
            // final CR that is the empty rest of the text, which gives one more unit all the same.
            if (pairs >= kMaxPairs)
                continue;
        }
        quint8 c = ' ';
        int count = 1;
        const QByteArrayView rest(text.constData() + i, std::min<qsizetype>(10, text.size() - i));
        if (!ConvertVniChar(table, rest, c, count)) {
            c = ' ';
            count = 1;
        }
        i += count;
        appendUnit(out, digit, char(c));
        ++pairs;
    }
    return out;
}

QByteArray VniText::ConvertPlainText(const QByteArray& text, int colour)
{
    const char digit = colourDigit(colour);
    QByteArray out;
    out.reserve(std::min<qsizetype>(text.size(), kMaxPairs) * 3);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i >= kMaxPairs) {
            warnCut("plain board text", text.size());
            break;
        }
        appendUnit(out, digit, text.at(i));
    }
    return out;
}

QByteArray VniText::ConvertRichText(const VniTable& table, const QByteArray& text,
                                    const QList<quint32>& colours)
{
    QByteArray out;
    int pairs = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        if (pairs >= kMaxRichPairs) {
            qCWarning(lcBoardText) << "message of" << text.size() << "bytes cut at" << kMaxRichPairs
                                   << "characters";
            break;
        }
        // The colour of the character at the read position, also for the byte after a CR.
        const quint32 rgb = i < colours.size() ? colours[i] : 0;
        if (text.at(i) == '\r') {
            out += "\r\n";
            pairs += 2;
            ++i;
            if (i >= text.size() || pairs >= kMaxRichPairs)
                continue;
        }
        quint8 c = ' ';
        int count = 1;
        const QByteArrayView rest(text.constData() + i, std::min<qsizetype>(10, text.size() - i));
        if (!ConvertVniChar(table, rest, c, count)) {
            c = ' ';
            count = 1;
        }
        i += count;
        int colour = 0;
        for (int k = 0; k < 3; ++k)
            if (ColorToRgb(k) == rgb) {
                colour = k + 1;
                break;
            }
        appendUnit(out, char('0' + colour), char(c));
        ++pairs;
    }
    out += QByteArray(3, '\0');
    return out;
}
