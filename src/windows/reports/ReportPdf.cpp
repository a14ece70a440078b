#include "windows/reports/ReportPdf.h"

#include <QDateTime>
#include <QFile>
#include <QPdfWriter>
#include <QTextDocument>

bool ReportPdf::write(const ReportTable& table, const QString& path, QString* error)
{
    QString html =
        QStringLiteral("<h2>%1</h2><p>%2</p><table border='1' cellspacing='0' cellpadding='4'><tr>")
            .arg(table.title.toHtmlEscaped(),
                 QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    for (const QString& h : table.headings)
        html += QStringLiteral("<th>%1</th>").arg(h.toHtmlEscaped());
    html += QStringLiteral("</tr>");
    for (const QStringList& row : table.rows) {
        html += QStringLiteral("<tr>");
        for (const QString& cell : row)
            html += QStringLiteral("<td>%1</td>").arg(cell.toHtmlEscaped());
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");

    QFile::remove(path); // so that a failed write is not mistaken for the export of an earlier day
    QPdfWriter pdf(path);
    pdf.setTitle(table.title);
    pdf.setCreator(QStringLiteral("QuvelCall"));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    QTextDocument doc;
    doc.setHtml(html);
    doc.print(&pdf);
    if (!QFile::exists(path) || QFile(path).size() == 0) {
        if (error)
            *error = QObject::tr("%1 cannot be written").arg(path);
        return false;
    }
    return true;
}
