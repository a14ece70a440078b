#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLocale>

#include <chrono>

class LinkSink;

// The four title lines of a ticket: two above the number, two below. Header2 and bottom2 are left out
// of the ticket when blank.
struct TicketTitle
{
    QByteArray Header;
    QByteArray Header2;
    QByteArray bottom1;
    QByteArray bottom2;
};

// Ticket layouts as printer byte streams (ESC/POS commands and code-page-437 box corners). Pure: the
// time of printing is handed in.
namespace Ticket {
constexpr int kControllerWidth = 38; // between the bars of a 40-character line
constexpr int kLptWidth = 30;        // between the bars of a 32-character line
constexpr std::chrono::milliseconds kPieceGap{20};

// The text centred between two bars; a text wider than the box is not cut.
QByteArray AlignStr(const QByteArray& text, int width = kControllerWidth);

// The ticket for a dispenser's printer, to be sent with PrintDirect.
QByteArray Build_Print_Char(const QByteArray& str, const QByteArray& Header, const QByteArray& Header2,
                            const QByteArray& bottom1, const QByteArray& bottom2, const QDateTime& now);
inline QByteArray Build_Print_Char(const QByteArray& str, const TicketTitle& t, const QDateTime& now)
{
    return Build_Print_Char(str, t.Header, t.Header2, t.bottom1, t.bottom2, now);
}

// The ticket for the receipt printer at the parallel port.
QByteArray BuildLptTicket(const QByteArray& str, const TicketTitle& title, const QDateTime& now);

// The closed notice printed outside working hours; the date in the locale's short format.
QByteArray Print_OutTime(const QDateTime& now, const QLocale& locale = QLocale::system());

// Sends a text to the printer beside the dispenser in "F2" pieces of eight characters, each followed
// by a short pause. A text under 24 characters, or a unit that is no dispenser, prints nothing.
// Returns the number of pieces handed to the link.
int PrintDirect(const QByteArray& num, quint8 dispenser, LinkSink& link);
} // namespace Ticket
