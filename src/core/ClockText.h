#pragma once

#include <QByteArrayView>

#include <optional>

// A time of day as the operator types it and the settings files keep it: hours and minutes of one or
// two digits, optional seconds, optional blanks around, and where allowed "AM" or "PM". Read by hand
// rather than by a regular expression: the report time is read on every clock tick.
namespace ClockText {
struct Parts
{
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    char half = 0; // 'A' or 'P' when an AM or PM followed, else 0
};

// The parts of text, unchecked in range; nothing when its form is not "h:m[:s] [AM|PM]" (the half
// only when halves is true).
std::optional<Parts> parse(QByteArrayView text, bool halves);
} // namespace ClockText
