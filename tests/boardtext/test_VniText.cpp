// The VNI table file, the greedy matcher and the board character stream.
#include "boardtext/VniText.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Units of the board stream for a run of bytes in one colour.
QByteArray units(const QByteArray& bytes, char colour = '1')
{
    QByteArray out;
    for (char c : bytes)
        out += QByteArray("2") + colour + c;
    return out;
}

VniTable defaultTable()
{
    VniTable t;
    EXPECT_TRUE(t.parse(VniTable::defaultFileBytes()));
    return t;
}
} // namespace

TEST(VniTable, ReadsLinesWholeAndStopsAtTheEnd)
{
    VniTable t;
    t.setEntry(100, "old");
    // CR LF and LF alone both end a line; a blank line is an empty entry; spaces are kept.
    ASSERT_TRUE(t.parse(QByteArray("A\r\n\r\n b \nx\xF9\r\nlast")));
    EXPECT_EQ(t.entry(28), "A");
    EXPECT_EQ(t.entry(29), "");
    EXPECT_EQ(t.entry(30), " b ");
    EXPECT_EQ(t.entry(31), "x\xF9");
    EXPECT_EQ(t.entry(32), "last");
    EXPECT_EQ(t.entry(33), "");
    EXPECT_EQ(t.entry(100), ""); // a shorter file leaves the rest empty
}

TEST(VniTable, RejectsTooManyLinesAndKeepsTheOldTable)
{
    QByteArray exact;
    for (int i = 0; i < VniTable::kEntries; ++i)
        exact += "e\r\n";
    VniTable t;
    ASSERT_TRUE(t.parse(exact));
    EXPECT_EQ(t.entry(255), "e");
    QString error;
    EXPECT_FALSE(t.parse(exact + "one more\r\n", &error));
    EXPECT_TRUE(error.contains(QLatin1String("228"))) << error.toStdString();
    EXPECT_FALSE(t.parse(exact + "\r\n\r\n"));
    EXPECT_EQ(t.entry(28), "e");
    // One empty line after the last entry is the file's final line end, however it is written.
    for (const char* end : {"\r\n", "\n", "\r"}) {
        VniTable ended;
        EXPECT_TRUE(ended.parse(exact + end)) << QByteArray(end).toHex().constData();
        EXPECT_EQ(ended.entry(255), "e");
    }
}

TEST(VniTable, LoadFailsOnMissingUnreadableOrHugeFile)
{
    QTemporaryDir dir;
    VniTable t;
    QString error;
    EXPECT_FALSE(t.LoadVniTable(dir.filePath(QStringLiteral("VNICode.mdx")), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(t.LoadVniTable(dir.path())); // a directory
    QFile huge(dir.filePath(QStringLiteral("huge.mdx")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write(QByteArray(VniTable::kMaxFileBytes + 1, 'x'));
    huge.close();
    EXPECT_FALSE(t.LoadVniTable(huge.fileName()));
}

TEST(VniTable, ShippedFileIsTheDefaultTable)
{
    QFile shipped(QStringLiteral(QC_SOURCE_DIR "/data/VNICode.mdx"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    EXPECT_EQ(shipped.readAll(), VniTable::defaultFileBytes());
}

TEST(VniTable, DefaultTableHoldsAsciiAndEveryVietnameseLetterOnce)
{
    const QByteArray bytes = VniTable::defaultFileBytes();
    EXPECT_EQ(bytes.count("\r\n"), VniTable::kEntries);
    const VniTable t = defaultTable();
    QSet<QByteArray> seen;
    for (int code = VniTable::kFirstCode; code <= VniTable::kLastCode; ++code) {
        const QByteArray& e = t.entry(code);
        ASSERT_FALSE(e.isEmpty()) << code;
        ASSERT_LE(e.size(), 2) << code;
        EXPECT_FALSE(seen.contains(e)) << "spelling twice at code " << code;
        seen.insert(e);
        if (code >= 32 && code <= 125) {
            EXPECT_EQ(e, QByteArray(1, char(code)));
        }
    }
    // 134 letters: 67 small and 67 capital.
    EXPECT_EQ(seen.size(), 94 + 134);
}

TEST(ConvertVniChar, PlainPairsPassAndTheRestGoesThroughTheTable)
{
    VniTable t;
    t.setEntry(65, "A");
    t.setEntry(150, "A\xC0");
    t.setEntry(200, "A\xC0"); // the same spelling twice: the lower code wins
    t.setEntry(151, "\xD4");
    t.setEntry(152, "B");
    struct Case
    {
        QByteArray s;
        bool found;
        int character;
        int count;
    } cases[] = {
        {"AB", true, 'A', 1},     // two plain characters: unchanged, no table
        {"~B", false, 0, 0},      // 126 is not plain and "~" is in no entry
        {"A", true, 65, 2},       // the last character matches as a two-character spelling of itself
        {"A\xC0U", true, 150, 2}, // a letter and its accent
        {"\xD4x", true, 151, 1},  // a one-byte letter
        {"B ", true, 152, 1},     // a letter before a space
        {"", true, 28, 2},        // the empty rest of a text: the lowest entry that is empty
    };
    for (const Case& c : cases) {
        quint8 ch = 0;
        int count = 0;
        EXPECT_EQ(VniText::ConvertVniChar(t, c.s, ch, count), c.found) << c.s.toHex().constData();
        if (c.found) {
            EXPECT_EQ(ch, c.character) << c.s.toHex().constData();
            EXPECT_EQ(count, c.count) << c.s.toHex().constData();
        }
    }
}

TEST(ConvertVniText, WritesColouredUnits)
{
    const VniTable t = defaultTable();
    EXPECT_EQ(VniText::ConvertVniText(t, "AB", 1), units("AB", '1'));
    EXPECT_EQ(VniText::ConvertVniText(t, "AB", 3), units("AB", '3'));
    for (int colour : {0, 7, -1})
        EXPECT_EQ(VniText::ConvertVniText(t, "AB", colour), units("AB", '1')) << colour;
    EXPECT_EQ(VniText::ConvertVniText(t, "", 2), "");

    // "LẦU" in VNI: the A and its accent become one board code.
    const QByteArray floor = VniText::ConvertVniText(t, "LA\xC0U 2", 1);
    ASSERT_EQ(floor.size(), 15);
    quint8 code = 0;
    for (int c = VniTable::kFirstCode; c <= VniTable::kLastCode; ++c)
        if (t.entry(c) == "A\xC0")
            code = quint8(c);
    ASSERT_NE(code, 0);
    EXPECT_EQ(floor, units(QByteArray("L") + char(code) + "U 2"));

    // A character the table cannot place (here "~", and an accent standing alone) becomes a space.
    EXPECT_EQ(VniText::ConvertVniText(t, "~\xC0", 1), units("  "));
}

TEST(ConvertVniText, LineBreakGoesBareAndItsLfThroughTheTable)
{
    const VniTable t = defaultTable();
    // CR and LF bare, then the LF itself, which no entry holds: a space unit.
    EXPECT_EQ(VniText::ConvertVniText(t, "A\r\nB", 2), "22A\r\n22 22B");
    // A final CR is followed by the empty rest of the text, which still gives a unit: with no empty
    // entry in the table, a space.
    EXPECT_EQ(VniText::ConvertVniText(t, "A\r", 2), "22A\r\n22 ");
    VniTable withEmpty = t;
    withEmpty.setEntry(40, "");
    EXPECT_EQ(VniText::ConvertVniText(withEmpty, "A\r", 2), QByteArray("22A\r\n22") + char(40));
}

TEST(ConvertVniText, StopsAtTheBufferLimit)
{
    const VniTable t = defaultTable();
    const QByteArray out = VniText::ConvertVniText(t, QByteArray(VniText::kMaxPairs + 50, 'x'), 1);
    EXPECT_EQ(out.size(), VniText::kMaxPairs * 3);
    EXPECT_EQ(VniText::ConvertPlainText(QByteArray(VniText::kMaxPairs + 1, 'x'), 1).size(),
              VniText::kMaxPairs * 3);
}

TEST(ConvertPlainText, EveryByteAsItIsWithBareLineBreaks)
{
    EXPECT_EQ(VniText::ConvertPlainText("0121", 0), units("0121", '1'));
    EXPECT_EQ(VniText::ConvertPlainText(QByteArray("A\xC0\r\n", 4), 2), QByteArray("22A22\xC0\r\n"));
}

TEST(ColorToRgb, ThreeKnownColoursRedInTheLowByte)
{
    EXPECT_EQ(VniText::ColorToRgb(0), 255u);
    EXPECT_EQ(VniText::ColorToRgb(1), 65280u);
    EXPECT_EQ(VniText::ColorToRgb(2), 65535u);
    EXPECT_EQ(VniText::ColorToRgb(3), 0u);
    EXPECT_EQ(VniText::ColorToRgb(-1), 0u);
}

// The table's lookup against a look at every entry in code order, on tables with repeated, empty and
// overlong spellings, also after single entries change.
TEST(VniTableLookup, FindsTheLowestCodeOfEachSpellingAsAScanDoes)
{
    const auto scan = [](const VniTable& t, QByteArrayView spelling) {
        for (int code = VniTable::kFirstCode; code <= VniTable::kLastCode; ++code)
            if (t.entry(code) == spelling)
                return code;
        return 0;
    };
    const QByteArray alphabet("a\xF9\0\r", 4);
    QList<QByteArray> spellings{QByteArray()};
    for (char c : alphabet) {
        spellings << QByteArray(1, c);
        for (char d : alphabet)
            spellings << QByteArray(1, c) + d;
    }
    VniTable empty;
    VniTable builtIn;
    ASSERT_TRUE(builtIn.parse(VniTable::defaultFileBytes()));
    VniTable crowded; // every spelling several times, with three-byte ones between
    for (int code = VniTable::kFirstCode; code <= VniTable::kLastCode; ++code)
        crowded.setEntry(code, code % 7 == 0 ? QByteArray("abc") : spellings[(code * 5) % spellings.size()]);
    VniTable changed = crowded;
    changed.setEntry(VniTable::kFirstCode, "zz");
    changed.setEntry(VniTable::kLastCode, "a");
    for (const VniTable* t : {&empty, &builtIn, &crowded, &changed}) {
        for (const QByteArray& s : spellings)
            EXPECT_EQ(t->codeOf(s), scan(*t, s)) << s.toPercentEncoding().constData();
        EXPECT_EQ(t->codeOf("abc"), 0);
    }
    EXPECT_EQ(changed.codeOf("zz"), VniTable::kFirstCode);
}
