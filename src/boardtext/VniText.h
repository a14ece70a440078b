#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <utility>
#include <vector>

// The LED boards' character set as VNI spellings: entry k holds how VNI writes board code k (one or
// two bytes, or nothing). Greedy matching turns VNI text into board codes.
class VniTable
{
public:
    static constexpr int kFirstCode = 28;
    static constexpr int kLastCode = 255;
    static constexpr int kEntries = kLastCode - kFirstCode + 1; // 228
    static constexpr qint64 kMaxFileBytes = 64 * 1024;
    static inline const QString kFileName = QStringLiteral("VNICode.mdx");

    // Reads "VNICode.mdx": line n is the entry of code 27 + n. False (with the reason) when the file is
    // missing, unreadable, not a regular file, too large or longer than 228 lines; the table is then left
    // as it was. A table that loads but looks damaged (empty, short, an entry longer than a spelling or
    // with control bytes) is used as it is, and doubts, when given, says what is wrong with it.
    bool LoadVniTable(const QString& path, QString* error = nullptr, QStringList* doubts = nullptr);
    // The same from the file's bytes.
    bool parse(const QByteArray& bytes, QString* error = nullptr, QStringList* doubts = nullptr);

    const QByteArray& entry(int code) const { return m_entries[code - kFirstCode]; }
    void setEntry(int code, const QByteArray& spelling);
    // The lowest code whose entry is exactly this spelling of at most two bytes; 0 when there is none.
    int codeOf(QByteArrayView spelling) const;

    // The table shipped for boards that show ASCII and the Vietnamese letters (file bytes, CR LF lines).
    static QByteArray defaultFileBytes();

private:
    void indexEntries();

    std::array<QByteArray, kEntries> m_entries{};
    // The lowest code of each spelling, kept with the entries, so that a text is converted without a
    // look at every entry per character: of the empty spelling, of each byte, of each pair of bytes
    // (sorted by the pair).
    int m_emptyCode = kFirstCode;
    std::array<quint8, 256> m_byteCode{};
    std::vector<std::pair<quint16, quint8>> m_pairCodes;
};

// Board character stream: per character "2", the colour digit and the byte; CR and LF go bare.
namespace VniText {
constexpr int kMaxPairs = 6400;
// A running message is longer than a board line.
constexpr int kMaxRichPairs = 64000;

// RGB value (red in the low byte) of colour number index + 1: red, green, yellow; 0 for any other index.
quint32 ColorToRgb(int index);

// The board code for the start of s (up to its first two bytes). count is how many bytes it stands
// for. False when the table cannot place it.
bool ConvertVniChar(const VniTable& table, QByteArrayView s, quint8& character, int& count);

// VNI text through the table, in one colour (outside 1..3 taken as 1); unplaceable characters become
// spaces.
QByteArray ConvertVniText(const VniTable& table, const QByteArray& text, int colour);
// Every byte as it is, in one colour.
QByteArray ConvertPlainText(const QByteArray& text, int colour);
// A message of the editor (VNI bytes and the colour of each, see RichText::toVni) through the table,
// each character in its own colour: red, green and yellow are colour numbers 1 to 3, any other colour 0.
// Ends with three NUL bytes; at most kMaxRichPairs characters before them.
QByteArray ConvertRichText(const VniTable& table, const QByteArray& text, const QList<quint32>& colours);
} // namespace VniText
