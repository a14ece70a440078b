#pragma once

#include <QByteArray>
#include <QtGlobal>

// The units of the hall on the controller's line, by the addresses they answer to. The queue, the
// link, printing and the reports all speak of them, by these names rather than by bare numbers.
namespace Units {

// The two ticket dispensers with their keypads.
constexpr quint8 kDispenser1 = 255; // hex "FF"
constexpr quint8 kDispenser2 = 170; // hex "AA"

// The printer unit beside each dispenser.
constexpr quint8 kPrinter1 = 254;
constexpr quint8 kPrinter2 = 253;

// The service counters: units 1 to 4, each with a keypad and a four-character display.
constexpr quint8 kFirstCounter = 1;
constexpr quint8 kLastCounter = 4;
constexpr int kCounters = kLastCounter - kFirstCounter + 1;

// The controller board itself: what an operator's query of a unit leaves as the last sender.
constexpr quint8 kController = 12;

// The hall's LED number boards, addressed in board frames by four hex digits: the two that show the
// last calls, and board 4, which shows the oldest of the three with its floor.
inline const QByteArray kBoard2Address("0002");
inline const QByteArray kBoard3Address("0003");
inline const QByteArray kBoard4Address("0004");

constexpr bool isCounter(int address)
{
    return address >= kFirstCounter && address <= kLastCounter;
}

constexpr bool isDispenser(int address)
{
    return address == kDispenser1 || address == kDispenser2;
}

// The printer unit beside a dispenser; 0 for any other unit.
constexpr quint8 printerOfDispenser(int address)
{
    return address == kDispenser1 ? kPrinter1 : address == kDispenser2 ? kPrinter2 : 0;
}

} // namespace Units
