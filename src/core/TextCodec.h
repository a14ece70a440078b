#pragma once

#include <QByteArray>
#include <QString>

// Stored and sent texts are single-byte strings; a window shows them decoded as Windows-1258 and
// composed, which turns the system's Vietnamese captions into readable Vietnamese.
namespace TextCodec {
QString toDisplay(const QByteArray& bytes);
// Text typed by the operator back to bytes; a character with no byte becomes '?'.
QByteArray fromDisplay(const QString& text);
// An edit of a stored text back to bytes: what the operator left as it was keeps its bytes (also bytes
// that have no character, and spellings that fromDisplay would write another way); only the changed
// part is encoded anew.
QByteArray fromEdited(const QByteArray& original, const QString& edited);
// The value of one hex digit, either case; -1 for anything else (a sign or a space is no digit).
constexpr int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}
} // namespace TextCodec
