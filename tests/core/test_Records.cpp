/*
 * Checks the text layer under the record files. RecordReader takes one value per line, and the
 * number helpers turn text into integers, so a bad line is used up without spoiling the values
 * after it. RecordWriter makes the reverse form: quoted texts, bare numbers and a CR LF after each
 * value. TextCodec maps stored single-byte captions to Unicode for display and maps them back to
 * the same bytes.
 */
#include "core/RecordFile.h"
#include "core/TextCodec.h"

#include <gtest/gtest.h>

TEST(RecordReader, TakesQuotedAndBareValuesLineByLine)
{
    // Quoted or bare, CR LF or a bare LF, a last line without its break, commas inside quotes kept.
    RecordReader r(
        QByteArray("1\r\n\"0105\"\r\n-1\r\n\"\"\r\n\"C:\\a,b.wav\"\n  7  \r\n\"say \"hi\"\"\r\n\"last"));
    // Only the outer quotes are stripped, so the inner quotes of "say "hi"" stay; a bare value
    // loses its surrounding spaces, and an opening quote with no closing one still gives the rest
    // of the text.
    const QList<QByteArray> expected = {"1", "0105", "-1", "", "C:\\a,b.wav", "7", "say \"hi\"", "last"};
    QByteArray v;
    for (const QByteArray& e : expected) {
        ASSERT_TRUE(r.next(v));
        EXPECT_EQ(v, e);
    }
    EXPECT_FALSE(r.next(v));
}

TEST(RecordReader, BadNumberIsConsumedAndLeavesTargetAlone)
{
    RecordReader r(QByteArray("\"0042\"\r\nabc\r\n70000\r\n\"12\"\r\n"));
    qint16 v = 5;
    EXPECT_TRUE(r.nextInt16(v));
    EXPECT_EQ(v, 42);
    EXPECT_FALSE(r.nextInt16(v)); // not a number
    // 70000 is past the qint16 maximum of 32767, so it is rejected like text and v still holds 42.
    EXPECT_FALSE(r.nextInt16(v)); // does not fit 16 bits
    EXPECT_EQ(v, 42);
    EXPECT_TRUE(r.nextInt16(v));
    EXPECT_EQ(v, 12);
    EXPECT_FALSE(r.nextInt16(v)); // end
}

TEST(RecordText, NumberRules)
{
    struct Case
    {
        const char* text;
        qint64 leading;
        std::optional<qint64> whole;
    };
    // leadingNumber reads a number from the start and ignores what follows; parseNumber accepts
    // only a whole text that is a number, with surrounding spaces allowed. Halves round to the
    // even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
    const Case cases[] = {
        {"3", 3, 3},
        {"3abc", 3, std::nullopt},
        {"abc", 0, std::nullopt},
        {"", 0, std::nullopt},
        {" 12 ", 12, 12},
        {"2.5", 2, 2},
        {"3.5", 4, 4},
        {"-1", -1, -1},
        {"-2.5", -2, -2},
        {"0105", 105, 105},
        {"1.", 1, 1},
        {"+7x", 7, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordText::leadingNumber(QString::fromLatin1(c.text)), c.leading) << c.text;
        EXPECT_EQ(RecordText::parseNumber(c.text), c.whole) << c.text;
    }
    EXPECT_EQ(RecordText::fourDigits(1), "0001");
    // Only the last four digits are kept, so 12345 becomes "2345" rather than growing the field.
    EXPECT_EQ(RecordText::fourDigits(12345), "2345");
    EXPECT_EQ(RecordText::fourDigits(999), "0999");
}

TEST(RecordWriter, WritesQuotedTextsAndBareNumbersWithCrLf)
{
    RecordWriter w;
    w.number(1).text("0105").number(-1).text("").text("two\r\nlines");
    // A line break inside a text would split the value over two lines, so CR and LF each become a
    // space and "two\r\nlines" is written with two spaces.
    EXPECT_EQ(w.bytes(), QByteArray("1\r\n\"0105\"\r\n-1\r\n\"\"\r\n\"two  lines\"\r\n"));
}

TEST(TextCodec, StoredVietnameseCaptionsReadAsVietnamese)
{
    struct Case
    {
        QByteArray bytes;
        QString shown;
    };
    const Case cases[] = {
        {"T\xD4\xD2NG C\xD4\xF2NG : ", QStringLiteral("T\u1ED4NG C\u1ED8NG : ")},
        {"BA\xCCN PHI\xEC"
         "M 1",
         QStringLiteral("B\u00C0N PH\u00CDM 1")},
        {"S\xD4\xEC NG\xDD\xD5\xCCI \xD0\xD5\xF2I", QStringLiteral("S\u1ED0 NG\u01AF\u1EDCI \u0110\u1EE2I")},
        {"ASCII 0123", QStringLiteral("ASCII 0123")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextCodec::toDisplay(c.bytes), c.shown);
        // What the window shows and saves back keeps the stored bytes.
        EXPECT_EQ(TextCodec::fromDisplay(c.shown), c.bytes);
    }
    // A character the stored code page cannot hold becomes a single "?".
    EXPECT_EQ(TextCodec::fromDisplay(QStringLiteral("\u4E2D")), "?");
}
