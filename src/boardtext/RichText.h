#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// A running message as the editor holds it: Unicode text with '\n' between lines, and the colour of
// each character as a 24-bit value with red in the low byte (0 is black, the colour of uncoloured text).
struct RichText
{
    QString text;
    QList<quint32> colours; // one per QChar of text

    void append(QChar c, quint32 colour)
    {
        text += c;
        colours.append(colour);
    }
    bool operator==(const RichText&) const = default;

    // The message as the boards' conversion reads it: VNI bytes with CR LF line breaks and the colour of
    // each byte. A character without a VNI spelling becomes VniCodec::kSubstitute.
    void toVni(QByteArray& bytes, QList<quint32>& byteColours) const;
};

// The rich-text format (RTF) of the message files: the subset a rich-text box writes (font and colour
// tables, colour runs, paragraphs, escaped bytes, Unicode escapes); everything else is skipped.
namespace Rtf {
// Room for kMaxChars characters each in a colour of its own and written as a Unicode escape.
constexpr qsizetype kMaxFileBytes = 4 * 1024 * 1024;
constexpr int kMaxDepth = 64;
constexpr qsizetype kMaxChars = 64000;

// False, with the reason, for a file that is not RTF, nests too deep, or holds more than kMaxChars
// characters; doc is then left empty. Bytes in a VNI font are read as VNI.
bool read(QByteArrayView rtf, RichText& doc, QString* error = nullptr);
// Each character as a Unicode escape followed by its VNI bytes, so that readers with and without Unicode
// (in the VNI font) both show it; the colours through the colour table.
QByteArray write(const RichText& doc);
} // namespace Rtf
