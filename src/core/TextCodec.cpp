#include "core/TextCodec.h"

#include <array>
#include <unordered_map>

namespace {
// Windows-1258 from 0x80; 0 marks an unassigned byte. 0xA0..0xFF not listed here equal Latin-1.
constexpr std::array<char16_t, 32> kHigh80 = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                              0x02C6, 0x2030, 0,      0x2039, 0x0152, 0,      0,      0,
                                              0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                              0x02DC, 0x2122, 0,      0x203A, 0x0153, 0,      0,      0x0178};

char16_t decodeByte(unsigned char b)
{
    if (b < 0x80)
        return b;
    if (b < 0xA0)
        return kHigh80[b - 0x80] ? kHigh80[b - 0x80] : char16_t(0xFFFD);
    switch (b) {
    case 0xC3:
        return 0x0102;
    case 0xCC:
        return 0x0300;
    case 0xD0:
        return 0x0110;
    case 0xD2:
        return 0x0309;
    case 0xD5:
        return 0x01A0;
    case 0xDD:
        return 0x01AF;
    case 0xDE:
        return 0x0303;
    case 0xE3:
        return 0x0103;
    case 0xEC:
        return 0x0301;
    case 0xF0:
        return 0x0111;
    case 0xF2:
        return 0x0323;
    case 0xF5:
        return 0x01A1;
    case 0xFD:
        return 0x01B0;
    case 0xFE:
        return 0x20AB;
    default:
        return b;
    }
}

const std::unordered_map<char16_t, char>& encodeTable()
{
    static const auto table = [] {
        std::unordered_map<char16_t, char> t;
        for (int b = 0; b < 256; ++b) {
            const char16_t c = decodeByte(static_cast<unsigned char>(b));
            if (c != 0xFFFD)
                t.emplace(c, char(b));
        }
        return t;
    }();
    return table;
}

bool isToneMark(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x0300 || u == 0x0301 || u == 0x0303 || u == 0x0309 || u == 0x0323;
}

void appendEncoded(QByteArray& out, QChar c)
{
    const auto& table = encodeTable();
    // The stored form of a Vietnamese letter is its letter without the tone, then the tone as a byte of
    // its own ("BA\xCCN"), so a text read from a file and saved again keeps its bytes.
    const QString nfd = QString(c).normalized(QString::NormalizationForm_D);
    QString base;
    QString tones;
    for (QChar d : nfd)
        (isToneMark(d) ? tones : base) += d;
    const QString composed = base.normalized(QString::NormalizationForm_C);
    if (composed.size() == 1) {
        auto it = table.find(composed.at(0).unicode());
        if (it != table.end()) {
            out += it->second;
            for (QChar t : tones)
                out += table.at(t.unicode());
            return;
        }
    }
    auto it = table.find(c.unicode());
    out += it != table.end() ? it->second : '?';
}
} // namespace

QString TextCodec::toDisplay(const QByteArray& bytes)
{
    QString s;
    s.reserve(bytes.size());
    for (char b : bytes)
        s += QChar(decodeByte(static_cast<unsigned char>(b)));
    return s.normalized(QString::NormalizationForm_C);
}

QByteArray TextCodec::fromDisplay(const QString& text)
{
    QByteArray out;
    for (QChar c : text.normalized(QString::NormalizationForm_C))
        appendEncoded(out, c);
    return out;
}
