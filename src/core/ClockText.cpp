/*
 * Reads a clock time one character at a time: blanks, one or two digits of hours, a colon, one or
 * two of minutes, optionally a colon and seconds, then blanks, then an AM or PM in any case when
 * halves is set; anything left over fails the whole parse.
 */
#include "core/ClockText.h"

namespace {
bool blank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool digit(char c)
{
    return c >= '0' && c <= '9';
}

// One or two digits at pos.
std::optional<int> number(QByteArrayView text, qsizetype& pos)
{
    if (pos >= text.size() || !digit(text[pos]))
        return std::nullopt;
    // A third digit is not taken, so "123:00" stops after "12" and fails on the missing colon.
    int value = text[pos++] - '0';
    if (pos < text.size() && digit(text[pos]))
        value = value * 10 + (text[pos++] - '0');
    return value;
}

void skipBlanks(QByteArrayView text, qsizetype& pos)
{
    while (pos < text.size() && blank(text[pos]))
        ++pos;
}
} // namespace

std::optional<ClockText::Parts> ClockText::parse(QByteArrayView text, bool halves)
{
    Parts parts;
    qsizetype pos = 0;
    skipBlanks(text, pos);
    const auto hours = number(text, pos);
    if (!hours || pos >= text.size() || text[pos++] != ':')
        return std::nullopt;
    const auto minutes = number(text, pos);
    if (!minutes)
        return std::nullopt;
    parts.hours = *hours;
    parts.minutes = *minutes;
    if (pos < text.size() && text[pos] == ':') {
        ++pos;
        const auto seconds = number(text, pos);
        if (!seconds)
            return std::nullopt;
        parts.seconds = *seconds;
    }
    skipBlanks(text, pos);
    if (halves && pos + 1 < text.size()) {
        // Clearing bit 0x20 folds ASCII lower case to upper, so "pm" and "Pm" both give 'P'.
        const char h = char(text[pos] & ~0x20);
        if ((h == 'A' || h == 'P') && (text[pos + 1] & ~0x20) == 'M') {
            parts.half = h;
            pos += 2;
            skipBlanks(text, pos);
        }
    }
    if (pos != text.size())
        return std::nullopt;
    return parts;
}
