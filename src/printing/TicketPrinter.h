#pragma once

#include "platform/LinePrinter.h"
#include "printing/Ticket.h"

#include <QObject>

class Clock;
class LinkSink;

// The two ways out for a ticket: the receipt printer at the parallel port, and the dispenser printers
// reached through the controller. Keeps no state between tickets beyond the last outcome.
class TicketPrinter : public QObject
{
    Q_OBJECT
public:
    TicketPrinter(Clock& clock, LinePrinter& lpt, QObject* parent = nullptr);

    // Prints the ticket on the parallel-port printer; false (with the reason logged and signalled) when
    // the printer is missing, off, busy or failing, and the ticket must then be abandoned.
    bool Print_Char(const QByteArray& str, const QByteArray& Header, const QByteArray& Header2,
                    const QByteArray& bottom1, const QByteArray& bottom2);
    bool Print_Char(const QByteArray& str, const TicketTitle& t)
    {
        return Print_Char(str, t.Header, t.Header2, t.bottom1, t.bottom2);
    }
    LinePrinter::Result lastLptResult() const { return m_last; }

    // The controller ticket and the closed notice at the current time.
    QByteArray Build_Print_Char(const QByteArray& str, const TicketTitle& t) const;
    QByteArray Print_OutTime() const;

    // Sends a text to the printer beside the dispenser.
    int PrintDirect(const QByteArray& num, quint8 dispenser, LinkSink& link) const
    {
        return Ticket::PrintDirect(num, dispenser, link);
    }

signals:
    // The operator's line about a failed LPT ticket, for the main window's status line.
    void lptFailed(const QString& why);
    // The first ticket printed after a failure, so the status line stops showing the old trouble.
    void lptRecovered(const QString& text);

private:
    Clock& m_clock;
    LinePrinter& m_lpt;
    LinePrinter::Result m_last = LinePrinter::Result::Ok;
};
