#include "windows/journal/LevelsPdf.h"

#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>

namespace {
QPageLayout pageLayout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12, 12, 12, 12),
                       QPageLayout::Millimeter);
}
} // namespace

std::unique_ptr<QTextDocument> LevelsPdf::document(const LevelsReport& report)
{
    auto owned = std::make_unique<QTextDocument>();
    QTextDocument& doc = *owned;
    // DejaVu has every Vietnamese letter with its marks; the families after it are what fontconfig
    // finds first elsewhere.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(8);
    doc.setDefaultFont(font);

    QString html = QStringLiteral("<h2>%1</h2>").arg(report.title.toHtmlEscaped());
    for (const QString& line : report.subtitle)
        html += QStringLiteral("<div>%1</div>").arg(line.toHtmlEscaped());
    html += QStringLiteral("<p></p>");

    // Two charts side by side, the rest full width below them.
    const int pageWidth = 1000;
    for (size_t i = 0; i < report.charts.size(); ++i) {
        const QString name = QStringLiteral("chart%1.png").arg(i);
        doc.addResource(QTextDocument::ImageResource, QUrl(name), report.charts[i]);
    }
    if (!report.charts.empty()) {
        html += QStringLiteral("<table cellspacing='0' cellpadding='2'><tr>");
        for (size_t i = 0; i < std::min<size_t>(2, report.charts.size()); ++i)
            html +=
                QStringLiteral("<td><img src='chart%1.png' width='%2'></td>").arg(i).arg(pageWidth / 2 - 6);
        html += QStringLiteral("</tr></table>");
        for (size_t i = 2; i < report.charts.size(); ++i)
            html += QStringLiteral("<p><img src='chart%1.png' width='%2'></p>").arg(i).arg(pageWidth - 10);
    }

    // Small type, so that the longest word of a heading fits its column.
    html += QStringLiteral("<table border='1' cellspacing='0' cellpadding='2' width='100%' "
                           "style='font-size: 6.5pt'><thead><tr>");
    for (const QString& h : report.headings)
        html += QStringLiteral("<th bgcolor='#e8e8e8'>%1</th>").arg(h.toHtmlEscaped());
    html += QStringLiteral("</tr></thead>");
    for (size_t r = 0; r < report.rows.size(); ++r) {
        html += QStringLiteral("<tr>");
        const bool bold = int(r) == report.boldRow;
        for (int c = 0; c < report.rows[r].size(); ++c) {
            const QString cell = report.rows[r][c].toHtmlEscaped();
            // The group (a date) is never broken across lines; the figures take what room is left.
            html += QStringLiteral("<td align='%1'%3>%2</td>")
                        .arg(c == 0 ? QStringLiteral("left") : QStringLiteral("right"),
                             bold ? QStringLiteral("<b>%1</b>").arg(cell) : cell,
                             c == 0 ? QStringLiteral(" style='white-space: nowrap'") : QString());
        }
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");
    doc.setHtml(html);
    // Laid out at a page width of pageWidth units, whatever the writer's resolution: the page breaks,
    // and the heading row repeated after each, are those of the printed pages.
    const QSizeF page = pageLayout().paintRect(QPageLayout::Millimeter).size();
    doc.setPageSize(QSizeF(pageWidth, pageWidth * page.height() / page.width()));
    return owned;
}

bool LevelsPdf::write(const LevelsReport& report, const QString& path, QString* error)
{
    const std::unique_ptr<QTextDocument> doc = document(report);
    QFile::remove(path); // a failed write is not mistaken for an earlier report
    QPdfWriter pdf(path);
    pdf.setTitle(report.title);
    pdf.setCreator(QStringLiteral("QuvelCall"));
    pdf.setPageLayout(pageLayout());
    doc->print(&pdf);
    if (!QFile::exists(path) || QFile(path).size() == 0) {
        if (error)
            *error = QObject::tr("%1 cannot be written").arg(path);
        return false;
    }
    return true;
}

std::vector<QImage> LevelsPdf::pages(const LevelsReport& report, int width)
{
    const std::unique_ptr<QTextDocument> doc = document(report);
    const QSizeF page = doc->pageSize();
    const double scale = width / page.width();
    std::vector<QImage> images;
    for (int i = 0; i < doc->pageCount(); ++i) {
        QImage image(QSize(width, int(page.height() * scale)), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        painter.translate(0, -i * page.height());
        doc->drawContents(&painter, QRectF(QPointF(0, i * page.height()), page));
        images.push_back(image);
    }
    return images;
}
