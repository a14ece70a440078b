#include "boardtext/RichText.h"

#include "boardtext/VniCodec.h"
#include "core/TextCodec.h"
#include "platform/Logging.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <utility>
#include <vector>

#include <cerrno>
#include <iconv.h>

// Each character's bytes get that character's colour, and a character past the end of colours
// counts as colour 0. Example: a red 'a' followed by a red '\n' gives the bytes 'a', CR, LF and
// three red entries.
void RichText::toVni(QByteArray& bytes, QList<quint32>& byteColours) const
{
    bytes.clear();
    byteColours.clear();
    bytes.reserve(text.size() * VniCodec::kMaxSpelling);
    byteColours.reserve(text.size() * VniCodec::kMaxSpelling);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const quint32 colour = i < colours.size() ? colours[i] : 0;
        char b[VniCodec::kMaxSpelling];
        int n = 0;
        // A line break is written as CR LF without going through the codec, so b must hold at
        // least two bytes.
        if (text[i] == QLatin1Char('\n')) {
            b[0] = '\r';
            b[1] = '\n';
            n = 2;
        } else {
            n = VniCodec::encode(text[i], b);
            // A character with no VNI spelling, for which encode returns 0, becomes the single
            // substitute byte, so every character yields at least one byte.
            if (n == 0) {
                b[0] = VniCodec::kSubstitute;
                n = 1;
            }
        }
        bytes.append(b, n);
        for (int k = 0; k < n; ++k)
            byteColours.append(colour);
    }
}

namespace {
// How the bytes of a font are to be read.
enum class Encoding
{
    // For fonts whose name starts with "vni", decoded by VniCodec.
    Vni,
    // Decoded byte by byte through cp1252() below.
    Cp1252,
    // Decoded byte by byte through cp1258() below.
    Cp1258,
    CodePage // any other Windows code page, read through iconv
};

// The Windows code page a font's \fcharset names; 0 for the document's own (\ansicpg).
int codePageOfCharset(int charset)
{
    // Charset 0, charset 1 and any charset not listed give 0. encoding() then uses \ansicpg for 0
    // and 1, and every other unlisted charset falls to Windows-1252.
    switch (charset) {
    case 128:
        return 932; // Japanese
    case 129:
        return 949; // Korean
    case 134:
        return 936; // simplified Chinese
    case 136:
        return 950; // traditional Chinese
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    default:
        return 0;
    }
}

// A converter from one Windows code page, opened on first use and kept for the document's other runs.
class CodePageDecoder
{
public:
    ~CodePageDecoder() { close(); }
    // False when the system cannot convert from that code page.
    bool open(int codePage)
    {
        // The same page is not opened again. This also remembers a failed open, so a page that
        // could not be opened is not retried.
        if (codePage == m_page)
            return m_cd != iconv_t(-1);
        close();
        m_page = codePage;
        // iconv is given GBK for 936 and "CP" plus the number for every other page, and it always
        // writes UTF-16LE code units.
        const QByteArray name = codePage == 936 ? QByteArray("GBK") : "CP" + QByteArray::number(codePage);
        m_cd = ::iconv_open("UTF-16LE", name.constData());
        return m_cd != iconv_t(-1);
    }
    iconv_t handle() const { return m_cd; }

private:
    void close()
    {
        // iconv_t(-1) is iconv_open's failure value, and the class uses it as its closed state.
        if (m_cd != iconv_t(-1))
            ::iconv_close(m_cd);
        m_cd = iconv_t(-1);
    }
    int m_page = 0;
    iconv_t m_cd = iconv_t(-1);
};

// The characters of bytes in a Windows code page, each with the index of its first byte; a byte that is
// no character there is dropped.
void decodeCodePage(iconv_t cd, QByteArrayView bytes, QString& out, QList<qsizetype>& byteOf)
{
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // After the reset above, which clears any shift state left on this converter by an earlier
    // run, conversion proceeds from at onward.
    qsizetype at = 0;
    while (at < bytes.size()) {
        // One character at a time, so that each keeps the colour of its first byte.
        char16_t unit[2];
        char* in = const_cast<char*>(bytes.data() + at);
        size_t inLeft = size_t(bytes.size() - at);
        // The output has room for two UTF-16 units, enough for a surrogate pair. Every unit
        // produced by one call is recorded against the byte where that call started.
        size_t outLeft = sizeof unit;
        char* outp = reinterpret_cast<char*>(unit);
        const size_t r = ::iconv(cd, &in, &inLeft, &outp, &outLeft);
        // used is the number of input bytes iconv consumed, and units is the number of UTF-16
        // units it wrote.
        const qsizetype used = qsizetype(in - (bytes.data() + at));
        const qsizetype units = qsizetype((sizeof unit - outLeft) / sizeof(char16_t));
        if (units == 0 && r == size_t(-1) && errno == E2BIG && used == 0) {
            ++at; // cannot happen for one character; keeps the loop finite whatever iconv does
            continue;
        }
        for (qsizetype u = 0; u < units; ++u) {
            out += QChar(unit[u]);
            byteOf.append(at);
        }
        // If input was consumed, conversion continues after it, whatever error ended the call.
        if (used > 0) {
            at += used;
            continue;
        }
        // Not a character (EILSEQ), or a lead byte without its trail at the end (EINVAL): skip the byte.
        ++at;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
}

// An entry of the font table: the name is built from literal bytes and the charset comes from
// \fcharset.
struct Font
{
    QByteArray name;
    int charset = 0;
};

// Where the current group's content goes. Skip drops everything, including nested groups that
// inherit it, until the group closes.
enum class Dest
{
    Text,
    FontTable,
    ColourTable,
    Skip
};

// The formatting that '{' saves on the stack and the matching '}' restores.
struct GroupState
{
    Dest dest = Dest::Text;
    int colour = 0; // index into the colour table
    int font = -1;  // -1: the default font
    int uc = 1;
    bool firstWord = true; // a destination word counts only at the start of a group
};

// Windows-1258 (the code page the program's own texts use) per byte, decoded once.
char16_t cp1258(quint8 b)
{
    // Built once from TextCodec::toDisplay, one byte at a time. A function-local static is
    // initialised only once, even across threads.
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[i] = TextCodec::toDisplay(QByteArray(1, char(i))).at(0).unicode();
        return t;
    }();
    return table[b];
}

char16_t cp1252(quint8 b)
{
    // Windows-1252 is read as Windows-1258 except at the bytes where the two differ: four bytes
    // map to their own letters, and the rest of the listed bytes map to the Latin-1 character of
    // the same value.
    switch (b) {
    case 0x8A:
        return 0x0160;
    case 0x8E:
        return 0x017D;
    case 0x9A:
        return 0x0161;
    case 0x9E:
        return 0x017E;
    case 0xC3:
    case 0xCC:
    case 0xD0:
    case 0xD2:
    case 0xD5:
    case 0xDD:
    case 0xDE:
    case 0xE3:
    case 0xEC:
    case 0xF0:
    case 0xF2:
    case 0xF5:
    case 0xFD:
    case 0xFE:
        return b; // where Windows-1258 has its Vietnamese letters, Windows-1252 has Latin-1
    default:
        return cp1258(b);
    }
}

bool isCombining(QChar c)
{
    // The Combining Diacritical Marks block, U+0300 to U+036F.
    return c.unicode() >= 0x0300 && c.unicode() <= 0x036F;
}

// A single-pass parser over the whole input. It writes straight into doc and empties it again on
// any failure.
class Reader
{
public:
    Reader(QByteArrayView in, RichText& doc) : m_in(in), m_doc(doc) {}

    bool run(QString* error)
    {
        // Only input that starts with {\rtf is parsed; anything else fails before doc is touched.
        if (!m_in.startsWith("{\\rtf")) {
            fail(QStringLiteral("not a rich-text file"));
        } else {
            // The last run of bytes is still pending when the input ends, so it is decoded here.
            parse();
            flush();
            // A rich-text box ends its last paragraph with \par as well; that mark is no line of its own.
            if (m_endedWithPar && m_doc.text.endsWith(QLatin1Char('\n'))) {
                // colours is kept the same length as text, so the dropped mark's colour goes with
                // it.
                m_doc.text.chop(1);
                m_doc.colours.removeLast();
            }
            // add lets one character through past kMaxChars so that the final mark fits. Example:
            // kMaxChars letters followed by a final \par pass, but kMaxChars+1 letters fail either
            // here or in add.
            if (m_doc.text.size() > Rtf::kMaxChars)
                fail(QStringLiteral("more than %1 characters").arg(Rtf::kMaxChars));
        }
        if (!m_error.isEmpty()) {
            // A failure recorded by fail empties doc, so a caller never receives part of a
            // message.
            m_doc = RichText();
            if (error)
                *error = m_error;
            return false;
        }
        return true;
    }

private:
    void fail(const QString& why)
    {
        // Only the first reason is kept; a later failure does not replace it.
        if (m_error.isEmpty())
            m_error = why;
    }

    void parse()
    {
        // Parsing stops at the end of the input or at the first error.
        while (m_pos < m_in.size() && m_error.isEmpty()) {
            const char c = m_in[m_pos++];
            switch (c) {
            case '{':
                // The stack holds the states of the enclosing groups, so its size is the nesting
                // depth, outermost group included. With kMaxDepth 64, the 65th nested '{' fails.
                if (m_stack.size() >= kMaxDepthStack) {
                    fail(QStringLiteral("groups nested deeper than %1").arg(Rtf::kMaxDepth));
                    return;
                }
                m_stack.push_back(m_state);
                // A new group inherits the parent's formatting, and a destination word may start
                // it again.
                m_state.firstWord = true;
                m_skipFallback = 0;
                break;
            case '}':
                // This runs before the state is restored, while dest still says FontTable for the
                // group that held the font entry.
                endGroupText();
                // A '}' with no open group ends parsing instead of popping an empty stack.
                if (m_stack.empty())
                    return;
                m_state = m_stack.back();
                m_stack.pop_back();
                // After a closed subgroup, a later word is no longer the first word of the outer
                // group.
                m_state.firstWord = false;
                m_skipFallback = 0;
                if (m_stack.empty())
                    return; // the end of the document; anything after it is not part of it
                break;
            case '\\':
                controlWord();
                break;
            // Raw line ends are only layout in RTF; paragraphs come from \par and the like.
            case '\r':
            case '\n':
                break;
            default:
                m_state.firstWord = false;
                if (fallbackSkipped())
                    break;
                literal(quint8(c));
                break;
            }
        }
    }

    bool fallbackSkipped()
    {
        if (m_skipFallback <= 0)
            return false;
        --m_skipFallback;
        return true;
    }

    void controlWord()
    {
        // A backslash at the very end of the input is ignored.
        if (m_pos >= m_in.size())
            return;
        const char c = m_in[m_pos];
        // A non-letter after the backslash is a one-character control symbol.
        if (!isLetter(c)) {
            ++m_pos;
            controlSymbol(c);
            return;
        }
        const qsizetype start = m_pos;
        // A word is capped at 32 letters.
        while (m_pos < m_in.size() && isLetter(m_in[m_pos]) && m_pos - start < 32)
            ++m_pos;
        const QByteArrayView word = m_in.sliced(start, m_pos - start);
        bool hasParam = false;
        qint64 param = 0;
        bool negative = false;
        if (m_pos < m_in.size() && m_in[m_pos] == '-') {
            negative = true;
            ++m_pos;
        }
        int digits = 0;
        while (m_pos < m_in.size() && m_in[m_pos] >= '0' && m_in[m_pos] <= '9') {
            // Only the first ten digits count; later ones are read and dropped. Ten digits fit in
            // qint64, and the clamp below brings the value into int range. Example: \fs99999999999
            // reads 9999999999, which is clamped to 2147483647.
            if (digits < 10)
                param = param * 10 + (m_in[m_pos] - '0');
            ++digits;
            ++m_pos;
            hasParam = true;
        }
        if (negative)
            param = -param;
        param = std::clamp<qint64>(param, -2147483647, 2147483647);
        // A single space after a word is its delimiter, not text.
        if (m_pos < m_in.size() && m_in[m_pos] == ' ')
            ++m_pos;
        // Any word, whether known or not, ends the chance of a destination word in this group.
        const bool first = m_state.firstWord;
        m_state.firstWord = false;
        handleWord(word, hasParam, int(param), first);
    }

    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

    void controlSymbol(char c)
    {
        // A control symbol also ends the chance of a destination word in this group.
        const bool first = m_state.firstWord;
        m_state.firstWord = false;
        switch (c) {
        case '*':
            // An optional destination: whoever does not know it skips the group.
            if (first)
                m_state.dest = Dest::Skip;
            return;
        case '\'': {
            // \' takes up to two hex digits, and a non-hex character ends it early: \'4 reads 4,
            // and \'z reads nothing.
            int value = 0;
            int n = 0;
            for (; n < 2 && m_pos < m_in.size(); ++n, ++m_pos) {
                const int h = TextCodec::hexValue(m_in[m_pos]);
                if (h < 0)
                    break;
                value = value * 16 + h;
            }
            // fallbackSkipped is tested before n, so a \' escape counts as a fallback character
            // even when it has no digits.
            if (fallbackSkipped() || n == 0)
                return;
            // The byte goes to byte() rather than literal(), so it never extends a font name or
            // ends a colour entry, and outside text it is dropped.
            byte(quint8(value));
            return;
        }
        default:
            break;
        }
        // Every other symbol that shows something also counts as a fallback character.
        if (fallbackSkipped())
            return;
        switch (c) {
        case '\\':
        case '{':
        case '}':
            // Escaped \, { and } are ordinary characters.
            literal(quint8(c));
            break;
        case '~':
            unicode(0x00A0);
            break;
        case '_':
            unicode(0x2011);
            break;
        case '\r':
        case '\n':
            unicode('\n'); // an escaped line end is a paragraph mark
            markPar();
            break;
        case '\t':
            unicode('\t');
            break;
        default:
            break; // \- (optional hyphen), \| and the rest show nothing
        }
    }

    void handleWord(QByteArrayView w, bool hasParam, int param, bool first)
    {
        // Destinations whose text is not part of the message.
        static const std::array<QByteArrayView, 33> skipped = {
            "stylesheet",   "info",      "pict",       "object",
            "header",       "headerl",   "headerr",    "headerf",
            "footer",       "footerl",   "footerr",    "footerf",
            "footnote",     "fldinst",   "themedata",  "colorschememapping",
            "latentstyles", "datastore", "listtable",  "listoverridetable",
            "rsidtbl",      "revtbl",    "xmlnstbl",   "filetbl",
            "generator",    "pntext",    "listtext",   "nonshppict",
            "shp",          "shpinst",   "annotation", "atnid",
            "bkmkstart",
        };
        // \bin is tested before anything else, so its raw bytes are stepped over even in skipped
        // groups and are never read as braces. A negative count skips nothing.
        if (w == "bin") {
            // Raw bytes follow: step over them whatever they are.
            const qint64 n = std::max(0, param);
            m_pos = std::min<qint64>(m_in.size(), m_pos + n);
            return;
        }
        if (w == "u" && hasParam) {
            if (m_state.dest == Dest::Text) {
                if (!fallbackSkipped())
                    unicode(char16_t(param < 0 ? param + 65536 : param));
                // The next uc things that show something, whether bytes, symbols or words, are
                // this escape's fallback and get dropped.
                m_skipFallback = m_state.uc;
            }
            return;
        }
        // fonttbl and colortbl open their tables only when they are the first word of a group.
        if (first && w == "fonttbl") {
            m_state.dest = Dest::FontTable;
            return;
        }
        if (first && w == "colortbl") {
            m_state.dest = Dest::ColourTable;
            // A new colour table replaces any earlier one.
            m_colours.clear();
            m_pendingColour = 0;
            m_pendingHasColour = false;
            return;
        }
        // The skipped destinations are recognised anywhere in a group, not only as its first word.
        if (std::find(skipped.begin(), skipped.end(), w) != skipped.end()) {
            m_state.dest = Dest::Skip;
            return;
        }
        switch (m_state.dest) {
        case Dest::Skip:
            return;
        case Dest::FontTable:
            if (w == "f" && hasParam) {
                // \fN starts a new font entry and clears any earlier font with the same number.
                m_fontNumber = param;
                m_fonts[param] = Font();
            } else if (w == "fcharset" && hasParam && m_fonts.contains(m_fontNumber)) {
                m_fonts[m_fontNumber].charset = param;
            }
            return;
        case Dest::ColourTable:
            if (hasParam && (w == "red" || w == "green" || w == "blue")) {
                // Components are clamped to 0..255 and packed with red in the low byte, as
                // RichText keeps them. Example: \red255\green128 gives 0x80FF.
                const quint32 v = quint32(std::clamp(param, 0, 255));
                const int shift = w == "red" ? 0 : w == "green" ? 8 : 16;
                // Each component replaces only its own byte, so repeating a word overrides that
                // component and leaves the others as they were.
                m_pendingColour = (m_pendingColour & ~(0xFFu << shift)) | (v << shift);
                m_pendingHasColour = true;
            }
            return;
        case Dest::Text:
            break;
        }
        if (w == "ansicpg" && hasParam) {
            m_ansiCodePage = param;
        } else if (w == "deff" && hasParam) {
            m_defaultFont = param;
        } else if (w == "uc" && hasParam) {
            m_state.uc = std::clamp(param, 0, 8);
        } else if (w == "cf") {
            // \cf without a number selects entry 0 of the colour table.
            m_state.colour = hasParam ? param : 0;
        } else if (w == "f" && hasParam) {
            m_state.font = param;
        } else if (w == "plain") {
            m_state.colour = 0;
            m_state.font = -1;
        } else if (fallbackSkipped()) {
            return;
        } else if (w == "par" || w == "line" || w == "sect" || w == "page" || w == "row") {
            unicode('\n');
            markPar();
        } else if (w == "tab" || w == "cell") {
            unicode('\t');
        } else {
            // Symbol words map to their Unicode characters; any other unknown word shows nothing.
            static constexpr std::pair<std::string_view, char16_t> symbols[] = {
                {"emdash", 0x2014},    {"endash", 0x2013},    {"lquote", 0x2018}, {"rquote", 0x2019},
                {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"bullet", 0x2022}, {"emspace", 0x2003},
                {"enspace", 0x2002},   {"qmspace", 0x2005},
            };
            const std::string_view word(w.data(), size_t(w.size()));
            for (const auto& [name, symbol] : symbols)
                if (name == word) {
                    unicode(symbol);
                    break;
                }
        }
    }

    void literal(quint8 c)
    {
        // In the font table, literal bytes build the current font's name, up to 64 bytes, and ';'
        // ends the entry.
        if (m_state.dest == Dest::FontTable) {
            if (c == ';')
                return;
            if (m_fonts.contains(m_fontNumber) && m_fonts[m_fontNumber].name.size() < 64)
                m_fonts[m_fontNumber].name += char(c);
            return;
        }
        if (m_state.dest == Dest::ColourTable) {
            if (c == ';') {
                // Each ';' ends a colour entry. An entry with no components, such as the leading
                // ';' of a table, is 0.
                m_colours.append(m_pendingHasColour ? m_pendingColour : 0);
                m_pendingColour = 0;
                m_pendingHasColour = false;
            }
            return;
        }
        // In every other destination, byte() drops the byte unless the destination is text.
        byte(c);
    }

    void endGroupText()
    {
        // The name is trimmed of surrounding spaces before encoding() tests its prefix.
        if (m_state.dest == Dest::FontTable && m_fonts.contains(m_fontNumber))
            m_fonts[m_fontNumber].name = m_fonts[m_fontNumber].name.trimmed();
    }

    // How the bytes in the current font are read, and the code page when that is not one of the own.
    Encoding encoding(int* codePage) const
    {
        // A group with no \f uses \deff. A font number missing from the table gives an empty Font
        // with charset 0.
        const int number = m_state.font >= 0 ? m_state.font : m_defaultFont;
        const Font font = m_fonts.value(number);
        *codePage = 0;
        // A font whose name starts with "vni", in any case, is read as VNI whatever its charset
        // says.
        if (font.name.toLower().startsWith("vni"))
            return Encoding::Vni;
        // A font's character set names its code page; the default and ANSI sets are the document's.
        int page = codePageOfCharset(font.charset);
        // Charsets 0 and 1 take the document's \ansicpg, which is 1252 unless the file sets
        // another.
        if (page == 0 && (font.charset == 0 || font.charset == 1))
            page = m_ansiCodePage;
        if (page == 1258)
            return Encoding::Cp1258;
        if (page == 0 || page == 1252)
            return Encoding::Cp1252;
        *codePage = page;
        return Encoding::CodePage;
    }

    quint32 colour() const
    {
        const int i = m_state.colour;
        // An index outside the table, such as \cf5 with three entries, gives colour 0.
        return i >= 0 && i < m_colours.size() ? m_colours[i] : 0;
    }

    void byte(quint8 b)
    {
        // Bytes outside text destinations are dropped.
        if (m_state.dest != Dest::Text)
            return;
        m_endedWithPar = false;
        int codePage = 0;
        const Encoding e = encoding(&codePage);
        // The pending run only ever holds bytes of one encoding and code page, so a change of font
        // decodes the earlier bytes first.
        if (!m_bytes.isEmpty() && (e != m_bytesEncoding || codePage != m_bytesCodePage))
            flush();
        m_bytesEncoding = e;
        m_bytesCodePage = codePage;
        m_bytes += char(b);
        // Each byte takes the colour in force when it was read. Decoding later gives each
        // character the colour of its first byte.
        m_byteColours.append(colour());
        // Decoding early keeps the buffer at no more than twice kMaxChars bytes.
        if (m_bytes.size() > Rtf::kMaxChars * 2)
            flush();
    }

    void unicode(char16_t c)
    {
        // Control characters other than tab and line break are not text.
        if (m_state.dest != Dest::Text || (c < 0x20 && c != '\t' && c != '\n'))
            return;
        // Pending bytes are decoded first so that they come before this character.
        flush();
        m_endedWithPar = false;
        add(QChar(c), colour());
    }

    void markPar() { m_endedWithPar = true; }

    void add(QChar c, quint32 colour)
    {
        // One more than the limit: the paragraph mark that ends the last line is dropped afterwards.
        if (m_doc.text.size() > Rtf::kMaxChars) {
            fail(QStringLiteral("more than %1 characters").arg(Rtf::kMaxChars));
            return;
        }
        m_doc.append(c, colour);
    }

    void flush()
    {
        if (m_bytes.isEmpty())
            return;
        QList<qsizetype> byteOf;
        // Each decoded character comes with byteOf pointing at its first byte, which selects its
        // colour.
        if (m_bytesEncoding == Encoding::CodePage) {
            QString decoded;
            if (m_decoder.open(m_bytesCodePage))
                decodeCodePage(m_decoder.handle(), m_bytes, decoded, byteOf);
            else
                // Read as another code page they would be wrong letters: they are left out, and said so.
                qCWarning(lcBoardText) << "rich text in code page" << m_bytesCodePage
                                       << "cannot be read here:" << m_bytes.size() << "bytes left out";
            // Decoded control characters other than tab are dropped, including line feeds.
            for (qsizetype i = 0; i < decoded.size(); ++i)
                if (decoded[i].unicode() >= 0x20 || decoded[i] == QLatin1Char('\t'))
                    add(decoded[i], m_byteColours[byteOf[i]]);
        } else if (m_bytesEncoding == Encoding::Vni) {
            const QString s = VniCodec::decode(m_bytes, &byteOf);
            for (qsizetype i = 0; i < s.size(); ++i)
                add(s[i], m_byteColours[byteOf[i]]);
        } else {
            // Here each byte is one character, so the byte index is also the colour index.
            for (qsizetype i = 0; i < m_bytes.size(); ++i) {
                const auto b = quint8(m_bytes[i]);
                if (b < 0x20 && b != '\t')
                    continue;
                const QChar d = m_bytesEncoding == Encoding::Cp1258 ? QChar(cp1258(b)) : QChar(cp1252(b));
                // Windows-1258 writes a tone as a mark of its own; the editor keeps composed letters.
                if (isCombining(d) && !m_doc.text.isEmpty()) {
                    const QString composed =
                        (QString(m_doc.text.back()) + d).normalized(QString::NormalizationForm_C);
                    // The mark is merged only when the base letter and mark compose into a single
                    // character, and the merged letter keeps the base letter's colour. Example:
                    // 'a' followed by U+0301 becomes U+00E1.
                    if (composed.size() == 1) {
                        m_doc.text.back() = composed.at(0);
                        continue;
                    }
                }
                add(d, m_byteColours[i]);
            }
        }
        m_bytes.clear();
        m_byteColours.clear();
    }

    // Equal to Rtf::kMaxDepth, but as size_t so it compares with the stack's size.
    static constexpr size_t kMaxDepthStack = Rtf::kMaxDepth;

    // The input is only viewed, so it must outlive run().
    QByteArrayView m_in;
    RichText& m_doc;
    qsizetype m_pos = 0;
    QString m_error;
    GroupState m_state;
    std::vector<GroupState> m_stack;
    int m_skipFallback = 0;
    QHash<int, Font> m_fonts;
    // The font being described in the table; -1 before the first \f.
    int m_fontNumber = -1;
    int m_defaultFont = 0;
    // Used for charsets 0 and 1 until \ansicpg says otherwise.
    int m_ansiCodePage = 1252;
    QList<quint32> m_colours;
    // The components of the colour entry being read, kept until its ';'.
    quint32 m_pendingColour = 0;
    bool m_pendingHasColour = false;
    // The pending run of undecoded bytes; m_byteColours holds one colour per byte.
    QByteArray m_bytes;
    QList<quint32> m_byteColours;
    Encoding m_bytesEncoding = Encoding::Vni;
    int m_bytesCodePage = 0;
    CodePageDecoder m_decoder;
    // Set by a paragraph mark and cleared by any later text, so run() knows whether the text ended
    // with a mark.
    bool m_endedWithPar = false;
};

void appendHex(QByteArray& out, quint8 b)
{
    static constexpr char digits[] = "0123456789abcdef";
    // Writes b as a \'hh escape in lower-case hex; for example, 0xE1 becomes \'e1.
    const char escape[4] = {'\\', '\'', digits[b >> 4], digits[b & 0xF]};
    out.append(escape, 4);
}

// A control word with its number, written in place: the writer emits one per character.
void appendWord(QByteArray& out, const char* word, int value)
{
    // 16 bytes hold any int in decimal with its sign, so to_chars cannot run out of room. No
    // delimiter is written, so the caller adds a space or writes a backslash next.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out += word;
    out.append(digits, end - digits);
}
} // namespace

bool Rtf::read(QByteArrayView rtf, RichText& doc, QString* error)
{
    // doc is emptied first, so it is empty on every failure, including the size check.
    doc = RichText();
    if (rtf.size() > kMaxFileBytes) {
        if (error)
            *error = QStringLiteral("file of %1 bytes is too large for a message").arg(rtf.size());
        return false;
    }
    return Reader(rtf, doc).run(error);
}

QByteArray Rtf::write(const RichText& doc)
{
    // The table lists each distinct non-zero colour once, in order of first use. Entry 0 is the
    // empty one for black, so a colour's \cf number is its table position plus one. Example:
    // colours 0, red, blue, red give the table red, blue and \cf0, \cf1, \cf2, \cf1.
    QList<quint32> table;
    for (quint32 c : doc.colours)
        if (c != 0 && !table.contains(c))
            table.append(c);

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1"
                     "{\\fonttbl{\\f0\\fnil\\fcharset0 VNI-Times;}}\r\n{\\colortbl ;";
    for (quint32 c : table)
        out += "\\red" + QByteArray::number(c & 0xFF) + "\\green" + QByteArray::number((c >> 8) & 0xFF) +
               "\\blue" + QByteArray::number((c >> 16) & 0xFF) + ';';
    out += "}\r\n\\viewkind4\\pard\\f0\\fs28";

    int current = -1;
    int uc = 1;
    int lineLength = 0;
    for (qsizetype i = 0; i < doc.text.size(); ++i) {
        const quint32 colour = i < doc.colours.size() ? doc.colours[i] : 0;
        const int index = colour == 0 ? 0 : int(table.indexOf(colour)) + 1;
        // \cf is written only where the colour changes, and the space after it keeps a following
        // letter or digit out of the word.
        if (index != current) {
            appendWord(out, "\\cf", index);
            out += ' ';
            current = index;
        }
        const QChar c = doc.text[i];
        const char16_t u = c.unicode();
        // A line break becomes a paragraph mark and does not count toward the source line length.
        if (u == '\n') {
            out += "\\par\r\n";
            lineLength = 0;
            continue;
        }
        if (u == '\t') {
            out += "\\tab ";
        } else if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u >= 0x20 && u < 0x7F) {
            // Printable ASCII is written as itself, since VNI spells it the same way.
            out += char(u);
        } else if (u >= 0x20) {
            // Also a byte kept as it was read: its escape keeps it from joining the letter before it.
            char fallback[VniCodec::kMaxSpelling];
            // The fallback is the character's VNI spelling, or '?' when it has none. A raw-byte
            // character encodes back to its own byte.
            int n = VniCodec::encode(c, fallback);
            if (n == 0) {
                fallback[0] = '?';
                n = 1;
            }
            if (n != uc) {
                uc = n;
                appendWord(out, "\\uc", uc);
            }
            appendWord(out, "\\u", u > 32767 ? int(u) - 65536 : int(u));
            for (int k = 0; k < n; ++k)
                appendHex(out, quint8(fallback[k]));
        }
        // Short source lines: some readers mind very long ones.
        if (++lineLength >= 60) {
            out += "\r\n";
            lineLength = 0;
        }
    }
    // The closing \par is the last paragraph's mark, which read() drops again.
    out += "\\par\r\n}\r\n";
    return out;
}
