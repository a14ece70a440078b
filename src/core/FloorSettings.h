#pragma once

#include <QByteArray>
#include <QStringList>

#include <array>

// The floor of each counter, named in the voice call; two characters each.
struct FloorSettings
{
    static constexpr int kCounters = 44;
    static constexpr int kShown = 4;
    static constexpr int kWidth = 2;
    std::array<QByteArray, kCounters + 1> txtStair{}; // index 1..44

    // problems, when given, receives what is wrong with the file (nothing for a sound one).
    static FloorSettings fromBytes(const QByteArray& content, QStringList* problems = nullptr);
    // One quoted line: every floor right-aligned in two characters, 88 in all.
    QByteArray toBytes() const;
    QByteArray floorOf(int counter) const
    {
        return counter >= 1 && counter <= kCounters ? txtStair[counter] : QByteArray();
    }
};
