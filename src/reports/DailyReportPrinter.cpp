#include "reports/DailyReportPrinter.h"

#include "link/LinkSink.h"
#include "platform/LinePrinter.h"
#include "platform/Logging.h"
#include "printing/Ticket.h"
#include "reports/DailyReport.h"

DailyReportPrinter::DailyReportPrinter(const QueueState& queues, QObject* parent)
    : QObject(parent), m_queues(queues)
{
}

quint8 DailyReportPrinter::printerAddress(ReportOutlet outlet)
{
    switch (outlet) {
    case ReportOutlet::Printer254:
        return 254;
    case ReportOutlet::Printer253:
        return 253;
    case ReportOutlet::Parallel:
        break;
    }
    return 0;
}

QString DailyReportPrinter::describe(ReportOutlet outlet)
{
    switch (outlet) {
    case ReportOutlet::Printer254:
        return tr("printer 254 (dispenser 1)");
    case ReportOutlet::Printer253:
        return tr("printer 253 (dispenser 2)");
    case ReportOutlet::Parallel:
        break;
    }
    return tr("the receipt printer at the parallel port");
}

bool DailyReportPrinter::PrintNumber(ReportOutlet outlet, QString* why)
{
    const QList<QByteArray> texts = DailyReport::PrintNumberTexts(m_queues);
    auto fail = [&](const QString& reason) {
        const QString text = tr("The daily report was not printed: %1").arg(reason);
        qCWarning(lcReports).noquote() << text;
        emit statusChanged(text);
        if (why)
            *why = text;
        return false;
    };

    if (outlet == ReportOutlet::Parallel) {
        if (!m_outlets.lpt)
            return fail(tr("there is no parallel-port printer."));
        const LinePrinter::Result r = m_outlets.lpt->print(texts.join());
        if (r != LinePrinter::Result::Ok)
            return fail(LinePrinter::describe(r, m_outlets.lpt->device()));
        emit statusChanged(tr("The daily report was printed on %1.").arg(describe(outlet)));
        return true;
    }

    if (!m_outlets.link || !(m_outlets.linkRunning && m_outlets.linkRunning()))
        return fail(tr("the controller link is not running (press Start)."));
    // The controller's printers are reached as the printer beside a dispenser.
    const quint8 dispenser = outlet == ReportOutlet::Printer254 ? 255 : 170;
    int pieces = 0;
    for (const QByteArray& text : texts)
        pieces += Ticket::PrintDirect(text, dispenser, *m_outlets.link);
    qCInfo(lcReports) << "daily report:" << pieces << "pieces for printer" << printerAddress(outlet);
    emit statusChanged(
        tr("The daily report is being printed on %1 (%2 pieces).").arg(describe(outlet)).arg(pieces));
    return pieces > 0;
}
