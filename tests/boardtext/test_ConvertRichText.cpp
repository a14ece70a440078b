// A message of the editor as the boards' character stream: golden streams with the shipped table.
#include "boardtext/RichText.h"
#include "boardtext/VniText.h"

#include <gtest/gtest.h>

namespace {
constexpr quint32 kRed = 255, kGreen = 65280, kYellow = 65535;

QByteArray convert(const RichText& m)
{
    VniTable table;
    EXPECT_TRUE(table.parse(VniTable::defaultFileBytes()));
    QByteArray bytes;
    QList<quint32> colours;
    m.toVni(bytes, colours);
    return VniText::ConvertRichText(table, bytes, colours);
}

RichText runs(std::initializer_list<std::pair<QString, quint32>> parts)
{
    RichText m;
    for (const auto& [text, colour] : parts)
        for (QChar c : text)
            m.append(c, colour);
    return m;
}

const QByteArray kEnd("\0\0\0", 3);
} // namespace

TEST(ConvertRichText, GoldenStreams)
{
    // Each unit is "2", the colour number (1 red, 2 green, 3 yellow, 0 any other colour) and the board
    // code. The shipped table puts a with acute at code 28 (0x1C) and a with grave at 29 (0x1D).
    const std::pair<RichText, QByteArray> cases[] = {
        // An empty box: only the end mark.
        {RichText(), kEnd},
        // A line break: CR LF bare, then the LF goes through the table like any character; the table has
        // no LF, so it shows as a space in the colour of the break.
        {runs({{QStringLiteral("A\nB"), kRed}}), QByteArray("21A\r\n21 21B") + kEnd},
        // Mixed colours, a two-byte letter (a + grave accent) as one board code, black as colour 0.
        {runs({{QStringLiteral("C"), kRed},
               {QStringLiteral("h"), kGreen},
               {QStringLiteral("à"), kYellow},
               {QStringLiteral("o"), 0}}),
         QByteArray("21C22h23\x1D"
                    "20o") +
             kEnd},
        {runs({{QStringLiteral("á"), kGreen}}), QByteArray("22\x1C") + kEnd},
        // Characters the table cannot place become spaces: "~" (whose code the shipped table gave up) and
        // a character with no VNI spelling at all.
        {runs({{QStringLiteral("a~b"), kRed}, {QStringLiteral("€"), kGreen}}),
         QByteArray("21a21 21b22 ") + kEnd},
    };
    for (const auto& [message, golden] : cases)
        EXPECT_EQ(convert(message), golden) << message.text.toStdString();
}

TEST(ConvertRichText, StopsAtTheCapAndStillEnds)
{
    RichText m;
    for (int i = 0; i < VniText::kMaxRichPairs + 10; ++i)
        m.append(QLatin1Char('x'), kRed);
    const QByteArray out = convert(m);
    ASSERT_EQ(out.size(), VniText::kMaxRichPairs * 3 + 3);
    EXPECT_TRUE(out.endsWith(QByteArray("21x21x") + kEnd));

    // A line break across the cap: CR and LF count as two, and nothing follows them.
    RichText edge;
    for (int i = 0; i < VniText::kMaxRichPairs - 1; ++i)
        edge.append(QLatin1Char('x'), kRed);
    edge.append(QLatin1Char('\n'), kRed);
    edge.append(QLatin1Char('y'), kRed);
    const QByteArray cut = convert(edge);
    EXPECT_TRUE(cut.endsWith(QByteArray("21x\r\n") + kEnd));
}
