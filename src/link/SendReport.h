#pragma once

#include <QByteArray>
#include <QtGlobal>

// What became of one frame the link sent, as the link knows it when the send ends: the unit it went to,
// what it said (as the caller handed it over, not read back from the bytes) and whether it was answered.
struct SendReport
{
    enum class Kind
    {
        Command,    // a command frame to a unit (a poll, a printer's piece, a counter's answer)
        DirectText, // a counter display's text
        Board,      // an LED board's text
    };
    enum class Outcome
    {
        Acknowledged, // a valid frame came back within the limit
        Unanswered,   // the limit passed without one
        NotSent,      // the port was closed: the frame never went out
    };

    Kind kind = Kind::Command;
    quint8 address = 0; // the unit; 0 for a board frame
    int board = 0;      // the board of a board frame
    QByteArray code;    // the command ("EE", "F2"...), "5A" for a direct text, the board frame's code
    QByteArray text;    // the data as handed over: a command's data, a display's text, a board's line
    QByteArray frame;   // the bytes on the line
    Outcome outcome = Outcome::Unanswered;

    bool acknowledged() const { return outcome == Outcome::Acknowledged; }
    bool wentOut() const { return outcome != Outcome::NotSent; }
};
