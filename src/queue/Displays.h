#pragma once

#include "core/HallState.h"
#include "core/QueueState.h"

#include <QByteArray>

#include <chrono>

class LinkSink;
class VniTable;

// The counter displays and the hall's LED number boards: what each should show, sent only when needed.
namespace Displays {
constexpr std::chrono::milliseconds kBoardGap{200};
// The floor word in VNI ("LẦU"); from it on, a line for board 4 goes through the VNI table.
inline const QByteArray kFloorWord("LA\xC0U");

// Sends counter k's display text unless that very text was the last one sent to it.
void ShowCounterText(QueueState& state, int k, LinkSink& link);

// The newest line in front; the oldest of the three drops off.
void PushBoardLine(QueueState& state, const QByteArray& line);

// The board line of a call: the last three characters of the number and the counter right-aligned
// in two.
QByteArray MakeBoardLine(const QByteArray& number, int counter);

// What board 4 gets for a line: the line in the boards' character set and three NUL characters.
QByteArray BoardFourText(const QByteArray& line, const VniTable& table);

// Boards 2 and 3 (count 2), and board 4 too (count 3), each followed by a pause so a board has
// taken its text before the next one is addressed. Board 4's line goes to the guide board, and only
// while it takes calls.
void DisplayBoards(const QueueState& state, int count, const VniTable& table, LinkSink& link,
                   const GuideRoute& guide = {});
} // namespace Displays
