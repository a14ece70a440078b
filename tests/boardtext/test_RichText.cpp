// The VNI spelling of Unicode letters and the rich-text files of the running messages.
#include "boardtext/RichText.h"
#include "boardtext/VniCodec.h"
#include "boardtext/VniText.h"

#include <QFile>

#include <gtest/gtest.h>

#include <vector>

namespace {
constexpr quint32 kRed = 255, kGreen = 65280, kYellow = 65535;

// A message from runs of one colour each.
RichText runs(std::initializer_list<std::pair<QString, quint32>> parts)
{
    RichText m;
    for (const auto& [text, colour] : parts)
        for (QChar c : text)
            m.append(c, colour);
    return m;
}

QByteArray fixture(const char* name)
{
    QFile f(QStringLiteral(QC_TEST_DATA "/boardtext/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

VniTable defaultTable()
{
    VniTable t;
    EXPECT_TRUE(t.parse(VniTable::defaultFileBytes()));
    return t;
}

// Every Vietnamese letter beyond ASCII, lower and upper case.
QString vietnameseLetters()
{
    const QString lower = QStringLiteral("áàảãạăắằẳẵặâấầẩẫậéèẻẽẹêếềểễệíìỉĩịóòỏõọôốồổỗộơớờởỡợ"
                                         "úùủũụưứừửữựýỳỷỹỵđ");
    return lower + lower.toUpper();
}
} // namespace

TEST(VniCodec, EveryLetterHasOneSpellingThatTheShippedTableHolds)
{
    const VniTable table = defaultTable();
    const QString letters = vietnameseLetters();
    ASSERT_EQ(letters.size(), 134);
    QByteArray all;
    for (QChar c : letters) {
        const QByteArray b = VniCodec::encode(c);
        ASSERT_FALSE(b.isEmpty()) << QString(c).toStdString();
        EXPECT_EQ(VniCodec::decode(b), QString(c)) << QString(c).toStdString();
        EXPECT_TRUE(VniCodec::typeable(table, c)) << QString(c).toStdString();
        all += b;
    }
    // Spellings never run into each other: the whole row reads back letter by letter.
    EXPECT_EQ(VniCodec::decode(all), letters);
    EXPECT_EQ(VniCodec::encode(QChar(0x1EA5)), QByteArray("a\xE1"));    // ấ: a, circumflex with acute
    EXPECT_EQ(VniCodec::encode(QChar(0x1EDA)), QByteArray("\xD4\xD9")); // Ớ: O horn, acute
    EXPECT_EQ(VniCodec::encode(QChar(0x0110)), QByteArray("\xD1"));     // Đ
}

TEST(VniCodec, WhatTheBoardsCannotShowIsNotTypeable)
{
    const VniTable table = defaultTable();
    EXPECT_TRUE(VniCodec::typeable(table, QLatin1Char('A')));
    EXPECT_TRUE(VniCodec::typeable(table, QLatin1Char(' ')));
    EXPECT_TRUE(VniCodec::typeable(table, QLatin1Char('\n')));
    EXPECT_FALSE(VniCodec::typeable(table, QLatin1Char('~'))); // the shipped table gave its code up
    EXPECT_FALSE(VniCodec::typeable(table, QLatin1Char('\t')));
    EXPECT_FALSE(VniCodec::typeable(table, QChar(0x20AC))); // euro sign: no VNI spelling
    EXPECT_FALSE(VniCodec::typeable(table, QChar(0x0301))); // a lone tone mark
    VniTable noVowels = table;
    noVowels.setEntry(28, "x"); // the code that held a with acute
    EXPECT_FALSE(VniCodec::typeable(noVowels, QChar(0x00E1)));
}

TEST(VniCodec, BytesWithoutMeaningAreKept)
{
    // A lone accent byte and a byte under 0x20: the accent survives as a byte of its own.
    QList<qsizetype> at;
    const QString s = VniCodec::decode("\xF9"
                                       "a\x01\xF4\xF9",
                                       &at);
    ASSERT_EQ(s.size(), 3);
    EXPECT_EQ(s.at(0).unicode(), VniCodec::kRawByteBase + 0xF9);
    EXPECT_EQ(s.at(1), QLatin1Char('a'));
    EXPECT_EQ(s.at(2), QChar(0x1EDB)); // ớ
    EXPECT_EQ(at, (QList<qsizetype>{0, 1, 3}));
    EXPECT_EQ(VniCodec::encode(s.at(0)), QByteArray("\xF9"));
}

TEST(Rtf, WhatIsWrittenReadsBackTheSame)
{
    const QList<RichText> cases = {
        RichText(),
        runs({{QStringLiteral("Xin chào "), kRed}, {QStringLiteral("quý khách"), kGreen}}),
        runs({{QStringLiteral("Dòng một\n"), kYellow}, {QStringLiteral("\nDÒNG BA\n"), kRed}}),
        runs({{QStringLiteral("{braces} \\ and\ttab"), 0}, {QStringLiteral("Ưu tiên"), 0x123456}}),
        runs({{QStringLiteral("€ 中"), kRed}, {QString(QChar(VniCodec::kRawByteBase + 0xF9)), kGreen}}),
    };
    for (const RichText& m : cases) {
        const QByteArray file = Rtf::write(m);
        RichText back;
        QString why;
        ASSERT_TRUE(Rtf::read(file, back, &why)) << why.toStdString() << file.toStdString();
        EXPECT_EQ(back.text, m.text) << file.toStdString();
        // As vectors: QList's == hands memcmp a null pointer for an empty list that never held anything.
        EXPECT_EQ(std::vector(back.colours.cbegin(), back.colours.cend()),
                  std::vector(m.colours.cbegin(), m.colours.cend()))
            << file.toStdString();
    }
}

TEST(Rtf, WrittenFileCarriesVniBytesForReadersWithoutUnicode)
{
    const QByteArray file = Rtf::write(runs({{QStringLiteral("Tá"), kRed}, {QStringLiteral("ớ"), kGreen}}));
    EXPECT_TRUE(file.startsWith("{\\rtf1\\ansi"));
    EXPECT_TRUE(file.contains("{\\fonttbl{\\f0\\fnil\\fcharset0 VNI-Times;}}"));
    EXPECT_TRUE(file.contains("{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green255\\blue0;}"));
    // \u for readers that know Unicode, then the VNI bytes that the others show in the VNI font.
    EXPECT_TRUE(file.contains("\\cf1 T\\uc2\\u225\\'61\\'f9\\cf2 \\u7899\\'f4\\'f9")) << file.toStdString();
}

TEST(Rtf, OriginalPlatformFileLoadsWithItsColours)
{
    RichText m;
    QString why;
    ASSERT_TRUE(Rtf::read(fixture("original_platform.rtf"), m, &why)) << why.toStdString();
    // The a of "khách" is green and its accent byte yellow: the letter takes the colour of its first byte.
    const RichText expected = runs({{QStringLiteral("Xin chào "), kRed},
                                    {QStringLiteral("quý khá"), kGreen},
                                    {QStringLiteral("ch"), kYellow},
                                    {QStringLiteral("\n"), kRed},
                                    {QStringLiteral("Trân trọng ĐÔNG"), kYellow}});
    EXPECT_EQ(m.text, expected.text);
    EXPECT_EQ(m.colours, expected.colours);
}

TEST(Rtf, OtherWritersLoadTheirText)
{
    // Unknown control words, destinations to skip, Unicode escapes with their fallbacks, a font in
    // Windows-1258 whose tones are marks of their own.
    const QByteArray file =
        "{\\rtf1\\ansi\\deff3\\adeflang1025{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Times;}"
        "{\\f3\\froman\\fprq2\\fcharset0 Liberation Serif{\\*\\falt Times New Roman};}"
        "{\\f4\\fswiss\\fcharset163 Arial;}}"
        "{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}"
        "{\\stylesheet{\\s0\\snext0\\loch\\f3\\fs24 Normal;}}"
        "{\\*\\generator Some Writer 7.4;}{\\info{\\title Ignored}{\\creatim\\yr2026}}"
        "\\deftab709\\viewscale100{\\*\\pgdsctbl{\\pgdsc0 Default Page Style;}}"
        "\\pard\\plain\\s0\\widctlpar\\hyphpar0\\ltrpar\\cf0\\kerning1\\loch\\f3\\fs24"
        "{\\cf2\\rtlch \\ltrch\\loch Xin ch\\u224\\'e0o }{\\cf3\\rtlch\\ltrch\\loch "
        "Qu\\u253\\'fdkh\\uc0\\u225 ch}"
        "\\par\\pard\\plain{\\f4 Vi\\'ea\\'f2t}{\\pict\\pngblip\\bin4 {}\\}}\\emdash{\\field{\\*\\fldinst "
        "HYPERLINK x}"
        "{\\fldrslt link}}\\par}";
    RichText m;
    QString why;
    ASSERT_TRUE(Rtf::read(file, m, &why)) << why.toStdString();
    EXPECT_EQ(m.text, QStringLiteral("Xin chào Quýkhách\nViệt—link"));
    const RichText expected = runs({{QStringLiteral("Xin chào "), kRed},
                                    {QStringLiteral("Quýkhách"), 32768},
                                    {QStringLiteral("\nViệt—link"), 0}});
    EXPECT_EQ(m.colours, expected.colours);
}

TEST(Rtf, BadFilesAreRefusedWithAReason)
{
    const QByteArray deep = QByteArray("{\\rtf1 ") + QByteArray(Rtf::kMaxDepth + 1, '{') + "x";
    const QByteArray tooLong = QByteArray("{\\rtf1 ") + QByteArray(Rtf::kMaxChars + 1, 'x') + "}";
    const QByteArray tooBig = QByteArray("{\\rtf1 ") + QByteArray(Rtf::kMaxFileBytes, ' ') + "}";
    for (const QByteArray& bad :
         {QByteArray(), QByteArray("plain text"), QByteArray("{\\rtx1 a}"), deep, tooLong, tooBig}) {
        RichText m;
        m.append(QLatin1Char('z'), 1);
        QString why;
        EXPECT_FALSE(Rtf::read(bad, m, &why)) << bad.left(40).toStdString();
        EXPECT_FALSE(why.isEmpty());
        EXPECT_TRUE(m.text.isEmpty());
    }
    // At the limits: exactly as deep and as long as allowed.
    RichText m;
    EXPECT_TRUE(Rtf::read(QByteArray("{\\rtf1 ") + QByteArray(Rtf::kMaxDepth - 1, '{') + "x", m));
    EXPECT_TRUE(Rtf::read(QByteArray("{\\rtf1 ") + QByteArray(Rtf::kMaxChars, 'x') + "\\par}", m));
    EXPECT_EQ(m.text.size(), Rtf::kMaxChars);
}

TEST(Rtf, CutFilesGiveWhatIsThere)
{
    const std::pair<QByteArray, QString> cases[] = {
        {"{\\rtf1 abc", QStringLiteral("abc")},             // no closing brace
        {"{\\rtf1 ab\\'", QStringLiteral("ab")},            // an escape cut short
        {"{\\rtf1 ab\\'4", QStringLiteral("ab")},           // one hex digit: a control byte, dropped
        {"{\\rtf1 a\\u", QStringLiteral("a")},              // \u without its number
        {"{\\rtf1 a\\bin999999 xyz}", QStringLiteral("a")}, // binary data past the end
        {"{\\rtf1 a}trailing", QStringLiteral("a")},        // nothing after the document counts
    };
    for (const auto& [file, text] : cases) {
        RichText m;
        EXPECT_TRUE(Rtf::read(file, m)) << file.toStdString();
        EXPECT_EQ(m.text, text) << file.toStdString();
        EXPECT_EQ(m.colours.size(), m.text.size());
    }
}

TEST(Rtf, EscapedBytesAreReadInTheCodePageTheFontOrTheDocumentNames)
{
    // Files as word processors on Vietnamese, Russian and Chinese Windows write them: the document's
    // \ansicpg (1258, 1251) or the font's \fcharset (134: code page 936, which the document's 1252 does
    // not override), with a VNI font beside them read as VNI.
    struct Case
    {
        const char* file;
        QString first;  // red
        QString second; // green
    } cases[] = {
        {"cp1258.rtf", QStringLiteral("Xin chào quý khách\n"), QStringLiteral("Việt Nam chào")},
        {"cp1251.rtf", QStringLiteral("Добро пожаловать\n"), QStringLiteral("Банк chào")},
        // A trail byte in the ASCII range ('@') may stand as itself.
        {"cp936.rtf", QStringLiteral("欢迎光临\n"), QStringLiteral("礍OK")},
    };
    for (const Case& c : cases) {
        RichText m;
        QString why;
        ASSERT_TRUE(Rtf::read(fixture(c.file), m, &why)) << c.file << why.toStdString();
        const RichText expected = runs({{c.first, kRed}, {c.second, kGreen}});
        EXPECT_EQ(m.text, expected.text) << c.file;
        EXPECT_EQ(m.colours, expected.colours) << c.file;
    }

    // Bytes that are no character in their code page are left out, the others kept: a lead byte without
    // its trail at the end, and 0x98, which Windows-1251 leaves empty.
    RichText m;
    ASSERT_TRUE(
        Rtf::read("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset204 Arial;}{\\f1\\fcharset134 SimSun;}}"
                  "\\f0 \\'c0\\'98\\'c1\\f1\\'c4\\'e3\\'c4}",
                  m));
    EXPECT_EQ(m.text, QStringLiteral("АБ你"));
}
