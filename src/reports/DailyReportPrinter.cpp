/*
 * Sends the daily report to one chosen outlet: a dispenser's printer over the controller link, or
 * the line printer at the parallel port. PrintNumber builds the four table printouts from the live
 * queues. It refuses while an earlier report is under way or the outlet is unavailable, and
 * otherwise hands the texts on as one job. The outlet's end callback clears m_underway and reports
 * the outcome through statusChanged, and through printed only when the report went out whole.
 * Failures before the hand-over go through one fail helper that logs, emits and fills why.
 */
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
    // The parallel port has no controller address, and 0 is also what printed() reports for it.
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
    // Built before any check, from the queues as they are at this call; later queue changes do not
    // reach a report already handed over.
    const QList<QByteArray> texts = DailyReport::PrintNumberTexts(m_queues);
    // Logs the reason, shows it on the status line, copies it to why when given and returns false,
    // so each check can return it directly.
    auto fail = [&](const QString& reason) {
        const QString text = tr("The daily report was not printed: %1").arg(reason);
        qCWarning(lcReports).noquote() << text;
        emit statusChanged(text);
        if (why)
            *why = text;
        return false;
    };
    // Checked first: while a report runs, neither outlet takes another.
    if (m_underway)
        return fail(tr("a daily report is still being printed."));

    if (outlet == ReportOutlet::Parallel) {
        if (!m_outlets.lpt)
            return fail(tr("there is no parallel-port printer."));
        return printOnParallel(texts, fail);
    }

    // Both the sink and a running link are needed; an unset linkRunning function counts as not
    // running.
    if (!m_outlets.link || !(m_outlets.linkRunning && m_outlets.linkRunning()))
        return fail(tr("the controller link is not running (press Start)."));
    LinkSink::PrintJob job;
    job.address = printerAddress(outlet);
    job.code = "F2";
    job.gap = Ticket::kPieceGap;
    // Each table's printout is whole on the paper; between two of them the dispenser's tickets go out.
    for (const QByteArray& text : texts) {
        const QList<QByteArray> pieces = DailyReport::pieces(text);
        job.texts += pieces;
        // parts keeps how many pieces each table has, so the job still knows where one table's
        // printout ends and the next begins.
        job.parts.append(int(pieces.size()));
    }
    const QString where = describe(outlet);
    // A few lines a second at most: the status line need not repaint for every piece.
    const int printer = printerAddress(outlet);
    job.progress = [this, where, printer](int sent, int total, int acknowledged, bool ended) {
        if (!ended) {
            // Only every twentieth piece updates the status line.
            if (sent % 20 == 0)
                emit statusChanged(
                    tr("Daily report on %1: %2 of %3 pieces sent").arg(where).arg(sent).arg(total));
            return;
        }
        m_underway = false;
        QString text;
        // Fewer pieces sent than queued means the link stopped the job; all sent with none
        // acknowledged means no printer answered.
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
        // printed is emitted only for a whole report that the printer acknowledged at least once.
        if (sent == total && acknowledged > 0)
            emit printed(printer, where);
    };
    // Taken before job is moved into the link.
    const int total = int(job.texts.size());
    // Set before the hand-over: a link that takes every frame at once reports the end at once.
    m_underway = true;
    if (!m_outlets.link->SendPrintJob(std::move(job))) {
        // The job was refused at the hand-over, so the flag set above is cleared here.
        m_underway = false;
        return fail(tr("another print job is still under way on the controller line."));
    }
    qCInfo(lcReports) << "daily report:" << total << "pieces for printer" << printerAddress(outlet);
    return true;
}

int DailyReportPrinter::tableAt(const QList<QByteArray>& texts, qsizetype written)
{
    qsizetype end = 0;
    for (qsizetype t = 0; t < texts.size(); ++t) {
        // For printouts of 100 and 120 bytes, written 150 passes the first end at 100 and falls
        // before 220, giving table 2. A written value at or past the total gives the last table,
        // and an empty list gives 0.
        end += texts[t].size();
        if (written < end)
            return int(t) + 1;
    }
    return int(texts.size());
}

bool DailyReportPrinter::printOnParallel(const QList<QByteArray>& texts,
                                         const std::function<bool(const QString&)>& fail)
{
    const QString where = describe(ReportOutlet::Parallel);
    const QString device = m_outlets.lpt->device();
    // The four printouts go out as one byte stream. texts is copied into the end callback so that
    // a stop can be mapped back to a table.
    const QByteArray job = texts.join();
    const qsizetype total = job.size();
    // Bytes shown as kilobytes with one decimal: 1536 gives "1.5".
    auto kb = [](qsizetype bytes) { return QString::number(double(bytes) / 1024.0, 'f', 1); };
    auto progress = [this, where, total, kb](qsizetype written) {
        emit statusChanged(tr("Daily report on %1: %2 of %3 KB written").arg(where, kb(written), kb(total)));
    };
    auto ended = [this, where, device, texts, total, kb](LinePrinter::Result result, qsizetype written) {
        m_underway = false;
        // Success needs both an Ok result and every byte written.
        if (result == LinePrinter::Result::Ok && written >= total) {
            const QString text = tr("The daily report was printed on %1.").arg(where);
            qCInfo(lcReports).noquote() << text;
            emit statusChanged(text);
            emit printed(0, where);
            return;
        }
        QString text;
        // A run that wrote nothing is reported as a plain failure; a partial run names the table
        // where it stopped.
        if (written == 0)
            text = tr("The daily report was not printed: %1")
                       .arg(LinePrinter::describe(result, device, LinePrinter::Job::Report));
        else
            // What went out is on the paper: the day's report is not started again.
            text = tr("The daily report on %1 was cut short at table %2 (%3 of %4 KB printed): %5")
                       .arg(where)
                       .arg(tableAt(texts, written))
                       .arg(kb(written), kb(total),
                            LinePrinter::describe(result, device, LinePrinter::Job::ReportRest));
        qCWarning(lcReports).noquote() << text;
        emit statusChanged(text);
    };
    m_underway = true;
    const LinePrinter::Result r = m_outlets.lpt->printLong(job, this, progress, ended);
    // When printLong refuses the job at once, this call fails and m_underway is cleared here.
    if (r != LinePrinter::Result::Ok) {
        m_underway = false;
        return fail(LinePrinter::describe(r, device, LinePrinter::Job::Report));
    }
    qCInfo(lcReports) << "daily report:" << total << "bytes for" << device;
    return true;
}
