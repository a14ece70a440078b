/*
 * Prints an image of a window on the default printer. Where no printer is installed, it writes the
 * image as a one-page A4 PDF in the printouts folder under the data directory and returns that
 * path. Both routes draw through paintFitted into the painter's viewport, so the image is laid out
 * the same way on paper and in the PDF. Every failure comes back as a translated error text in the
 * Result.
 */
#include "platform/gui/SystemPrinter.h"

#include "platform/Logging.h"

#include <QDateTime>
#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>

namespace {
// The image as large as the page allows, keeping its proportions, at the top of the page.
void paintFitted(QPainter& p, const QImage& image, const QRect& page)
{
    // The image is scaled to the largest size inside the page that keeps its ratio. For example, a
    // 500x1000 image on a 2000x2000 page becomes 1000x2000, placed 500 across and flush with the
    // top.
    const QSize size = image.size().scaled(page.size(), Qt::KeepAspectRatio);
    p.drawImage(QRect(page.topLeft() + QPoint((page.width() - size.width()) / 2, 0), size), image);
}
} // namespace

bool QtSystemPrinter::writePdf(const QImage& image, const QString& path, const QString& title)
{
    QPdfWriter pdf(path);
    pdf.setTitle(title);
    pdf.setCreator(QStringLiteral("QuvelCall"));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    // All page settings come before begin(), and the viewport handed to paintFitted is read from
    // the painter only after begin() succeeds.
    pdf.setResolution(300);
    QPainter p;
    if (!p.begin(&pdf))
        return false;
    paintFitted(p, image, p.viewport());
    // The result of end() is returned, so a write that fails while finishing the file is reported
    // as a failure too.
    return p.end();
}

SystemPrinter::Result QtSystemPrinter::printImage(const QImage& image, const QString& jobName)
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (!info.isNull()) {
        QPrinter printer(info, QPrinter::HighResolution);
        printer.setDocName(jobName);
        printer.setCopyCount(1);
        QPainter p;
        if (!p.begin(&printer))
            return {false, {}, QObject::tr("The printer %1 cannot be used.").arg(info.printerName())};
        paintFitted(p, image, p.viewport());
        if (!p.end())
            return {false, {}, QObject::tr("The printer %1 did not take the page.").arg(info.printerName())};
        qCInfo(lcReports) << "printed" << jobName << "on" << info.printerName();
        return {true, {}, {}};
    }
    // There is no default printer, so the image falls back to a PDF under the data directory.
    const QString folder = m_dir.filePath(QStringLiteral("printouts"));
    if (!QDir().mkpath(folder))
        return {
            false, {}, QObject::tr("No printer is installed, and the folder %1 cannot be made.").arg(folder)};
    QString base = jobName;
    // Each run of characters other than letters, digits, _ and - becomes one dash, so "Report 3/4"
    // gives "Report-3-4". The local time to the second is then appended before ".pdf".
    base.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]+")), QStringLiteral("-"));
    const QString path = QDir(folder).filePath(
        base + QDateTime::currentDateTime().toString(QStringLiteral("-yyyyMMdd-HHmmss")) +
        QStringLiteral(".pdf"));
    if (!writePdf(image, path, jobName))
        return {false, {}, QObject::tr("No printer is installed, and %1 cannot be written.").arg(path)};
    qCInfo(lcReports) << "no printer installed:" << jobName << "written to" << path;
    return {true, path, {}};
}
