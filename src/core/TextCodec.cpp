#include "core/TextCodec.h"

#include <array>
#include <unordered_map>
#include <vector>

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

QByteArray TextCodec::fromEdited(const QByteArray& original, const QString& edited)
{
    // Typed texts are short; past this the comparison below would cost more than it saves.
    constexpr qsizetype kMaxKept = 2048;
    const QString target = edited.normalized(QString::NormalizationForm_C);
    const QString shown = toDisplay(original);
    if (target == shown)
        return original;
    const qsizetype n = original.size();
    if (n > kMaxKept)
        return fromDisplay(edited);
    // A byte boundary is clean when the text decodes the same split there as whole: it does not fall
    // inside a letter and its tone mark.
    std::vector<QString> head(size_t(n + 1));
    std::vector<QString> tail(size_t(n + 1));
    std::vector<bool> clean(size_t(n + 1));
    for (qsizetype p = 0; p <= n; ++p) {
        head[size_t(p)] = toDisplay(original.left(p));
        tail[size_t(p)] = toDisplay(original.mid(p));
        clean[size_t(p)] = head[size_t(p)] + tail[size_t(p)] == shown;
    }
    qsizetype keepHead = 0;
    for (qsizetype p = n; p > 0; --p) {
        if (clean[size_t(p)] && target.startsWith(head[size_t(p)])) {
            keepHead = p;
            break;
        }
    }
    const qsizetype headChars = head[size_t(keepHead)].size();
    qsizetype keepTail = n;
    for (qsizetype q = keepHead; q < n; ++q) {
        const QString& t = tail[size_t(q)];
        if (clean[size_t(q)] && headChars + t.size() <= target.size() && target.endsWith(t)) {
            keepTail = q;
            break;
        }
    }
    const qsizetype tailChars = tail[size_t(keepTail)].size();
    const QString middle = target.mid(headChars, target.size() - headChars - tailChars);
    QByteArray out = original.left(keepHead) + fromDisplay(middle) + original.mid(keepTail);
    // A new letter may take a kept tone mark after it; then the kept bytes would not read as typed.
    if (toDisplay(out) != target)
        return fromDisplay(edited);
    return out;
}
