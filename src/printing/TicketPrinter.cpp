/*
 * Builds each ticket job with the injected clock's current time, then either sends it to the
 * parallel-port printer or returns the bytes for the controller path. The parallel path keeps the
 * previous outcome in m_last. A success that follows a failure raises lptRecovered once, and every
 * failure is logged and raises lptFailed.
 */
#include "printing/TicketPrinter.h"

#include "platform/Clock.h"
#include "platform/Logging.h"

TicketPrinter::TicketPrinter(Clock& clock, LinePrinter& lpt, QObject* parent)
    : QObject(parent), m_clock(clock), m_lpt(lpt)
{
}

bool TicketPrinter::Print_Char(const QByteArray& str, const QByteArray& Header, const QByteArray& Header2,
                               const QByteArray& bottom1, const QByteArray& bottom2)
{
    const QByteArray job = Ticket::BuildLptTicket(str, {Header, Header2, bottom1, bottom2}, m_clock.now());
    // The outcome before this print decides whether a success counts as a recovery. m_last starts
    // at Ok, so the first success after construction raises nothing.
    const LinePrinter::Result before = m_last;
    m_last = m_lpt.print(job);
    if (m_last == LinePrinter::Result::Ok) {
        qCInfo(lcPrint) << "ticket" << str << "printed on" << m_lpt.device();
        if (before != LinePrinter::Result::Ok)
            emit lptRecovered(LinePrinter::describe(m_last, m_lpt.device()));
        return true;
    }
    const QString why = LinePrinter::describe(m_last, m_lpt.device());
    qCWarning(lcPrint).noquote() << why << "(number" << str << "kept for the next press)";
    emit lptFailed(why);
    return false;
}

QByteArray TicketPrinter::Build_Print_Char(const QByteArray& str, const TicketTitle& t) const
{
    return Ticket::Build_Print_Char(str, t, m_clock.now());
}

QByteArray TicketPrinter::Print_OutTime() const
{
    return Ticket::Print_OutTime(m_clock.now());
}
