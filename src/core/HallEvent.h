#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

// One fact of the hall as a value: what happened, to which units and numbers, its place in the data
// directory's sequence and its wall time. The stream (HallEvents) stamps seq and time; whoever raises an
// event fills in the rest. Fields a kind does not use stay 0 or empty.
struct HallEvent
{
    enum class Kind
    {
        TicketIssued,      // dispenser, key, number, backlog (tickets of the key now waiting), ticket
        TicketPrinted,     // printer (0: the parallel port), number, ticket: every frame acknowledged
        TicketCutShort,    // printer, number, ticket: a frame went unanswered or the link dropped it
        PressRefused,      // dispenser, key, refusal
        CounterAsked,      // counter: the next-number key
        NumberCalled,      // counter, number, key (the keypad it came from, 0: transferred), slot, ticket
        CallRepeated,      // counter, number, ticket
        NumberFinished,    // counter, number, serviceSeconds, ticket
        NumberTransferred, // from, to, number, ticket
        UnitSilent,        // unit: left out of polling after polls without an answer
        UnitAnswering,     // unit: answers again
        LineLost,          // text: why
        LineBack,          // text: the device
        PrinterFault,      // printer, text
        DisplayChanged,    // counter, text: what its display now shows
        BoardLinesChanged, // text: the boards' three lines, newest first, separated by '|'
        DayReset,          // the operator's Reset
        NewDay,            // midnight
        DayRestored,       // day, text: the copy's time
        ReportPrinted,     // printer (0: the parallel port), text
        SettingsChanged,   // text: the settings file written
        MessageShown, // unit: the guide board, message: its index, number: the board text, text: readable
    };
    enum class Refusal
    {
        None,
        KeyLocked,      // the key is locked for the day
        PrinterBacklog, // the dispenser's printer has too many tickets waiting
        OutsideHours,   // a closed notice was printed instead
        PrinterFailed,  // the ticket printer did not take the ticket
        NotSaved,       // the day file could not hold the number, so no ticket may leave
    };

    Kind kind = Kind::TicketIssued;
    quint64 seq = 0;
    QDateTime time;

    int dispenser = 0;
    int key = 0;
    QByteArray number;
    int backlog = 0;
    int printer = 0;
    int counter = 0;
    int slot = 0;
    int serviceSeconds = 0;
    int from = 0;
    int to = 0;
    int unit = 0;
    Refusal refusal = Refusal::None;
    QDate day;
    QString text;
    int message = 0; // the running message's index (0 to 4)
    // The ticket the event is about: an id no other ticket of the data directory has, the same from its
    // issue to its finish, whatever its number (numbers repeat per key and after a reset). 0: none known.
    quint64 ticket = 0;

    static HallEvent ticketIssued(int dispenser, int key, const QByteArray& number, int backlog,
                                  quint64 ticket = 0);
    static HallEvent ticketPrinted(int printer, const QByteArray& number, bool whole, quint64 ticket = 0);
    static HallEvent pressRefused(int dispenser, int key, Refusal why);
    static HallEvent counterAsked(int counter);
    static HallEvent numberCalled(int counter, const QByteArray& number, int key, int slot,
                                  quint64 ticket = 0);
    static HallEvent callRepeated(int counter, const QByteArray& number, quint64 ticket = 0);
    static HallEvent numberFinished(int counter, const QByteArray& number, int serviceSeconds,
                                    quint64 ticket = 0);
    static HallEvent numberTransferred(int from, int to, const QByteArray& number, quint64 ticket = 0);
    static HallEvent unitSilent(int unit, bool silent);
    static HallEvent lineLost(const QString& why);
    static HallEvent lineBack(const QString& device);
    static HallEvent printerFault(int printer, const QString& text);
    static HallEvent displayChanged(int counter, const QByteArray& text);
    static HallEvent boardLinesChanged(const QByteArray& lines);
    static HallEvent dayReset();
    static HallEvent newDay();
    static HallEvent dayRestored(const QDate& day, const QDateTime& copyTime);
    static HallEvent reportPrinted(int printer, const QString& text);
    static HallEvent settingsChanged(const QString& file);
    // board: the guide board's address as a number; boardText: the character stream it was sent.
    static HallEvent messageShown(int board, int index, const QByteArray& boardText, const QString& readable);

    static const char* kindName(Kind kind);
    static const char* refusalName(Refusal why);
    // One readable line: "#12 09:14:03 ticket issued: dispenser 255 key 1 number 0007 backlog 3".
    QString toText() const;
};

// Whoever takes the hall's events. It is called on the hall's thread, in sequence order, and must not
// block the hall: anything slow (a database, a network peer) queues the event and does its work
// elsewhere, bounded, dropping with a count rather than waiting.
class HallEventSink
{
public:
    virtual ~HallEventSink() = default;
    virtual void onHallEvent(const HallEvent& event) = 0;
};
