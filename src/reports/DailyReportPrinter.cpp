#include "reports/DailyReportPrinter.h"

#include "core/LinkSink.h"
#include "core/Units.h"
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
        return Units::kPrinter1;
    case ReportOutlet::Printer253:
        return Units::kPrinter2;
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
            return fail(LinePrinter::describe(r, m_outlets.lpt->device(), LinePrinter::Job::Report));
        emit statusChanged(tr("The daily report was printed on %1.").arg(describe(outlet)));
        emit printed(0, describe(outlet));
        return true;
    }

    if (!m_outlets.link || !(m_outlets.linkRunning && m_outlets.linkRunning()))
        return fail(tr("the controller link is not running (press Start)."));
    LinkSink::PrintJob job;
    job.address = printerAddress(outlet);
    job.code = "F2";
    job.gap = Ticket::kPieceGap;
    for (const QByteArray& text : texts)
        job.texts += DailyReport::pieces(text);
    const QString where = describe(outlet);
    // A few lines a second at most: the status line need not repaint for every piece.
    const int printer = printerAddress(outlet);
    job.progress = [this, where, printer](int sent, int total, int acknowledged, bool ended) {
        if (!ended) {
            if (sent % 20 == 0)
                emit statusChanged(
                    tr("Daily report on %1: %2 of %3 pieces sent").arg(where).arg(sent).arg(total));
            return;
        }
        m_underway = false;
        QString text;
        if (sent < total)
            text = tr("The daily report on %1 was cut short after %2 of %3 pieces: the link was stopped.")
                       .arg(where)
                       .arg(sent)
                       .arg(total);
        else if (acknowledged == 0)
            text = tr("The daily report was sent to %1, but the printer never answered.").arg(where);
        else
            text = tr("The daily report was printed on %1.").arg(where);
        qCInfo(lcReports).noquote() << text;
        emit statusChanged(text);
        if (sent == total && acknowledged > 0)
            emit printed(printer, where);
    };
    const int total = int(job.texts.size());
    if (m_underway)
        return fail(tr("a daily report is still being printed."));
    // Set before the hand-over: a link that takes every frame at once reports the end at once.
    m_underway = true;
    if (!m_outlets.link->SendPrintJob(std::move(job))) {
        m_underway = false;
        return fail(tr("another print job is still under way on the controller line."));
    }
    qCInfo(lcReports) << "daily report:" << total << "pieces for printer" << printerAddress(outlet);
    return true;
}
