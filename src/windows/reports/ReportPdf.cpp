/*
 * Lays a ReportTable out on pages and turns it into PDF bytes. ReportPages works everything out
 * once in its constructor: fonts sized for the device, the row, title and footer heights, column
 * widths fitted to the page, and the row range of each page. paint() then draws one page from that
 * plan, with paintRow drawing each line. ReportPdf::bytes sets up an A4 writer, hands its paint
 * area and the writer itself to ReportPages as area and device, and paints every page into a
 * memory buffer.
 */
#include "windows/reports/ReportPdf.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {
constexpr qreal kPadding = 0.4; // of a line's height, left and right of a cell's text

// A cell counts only when it is non-empty and made only of ASCII digits: "12" is right-aligned,
// while "-3", "1.5" and "" stay left.
bool isCount(const QString& cell)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(cell).hasMatch();
}
} // namespace

ReportPages::ReportPages(ReportTable table, const QDateTime& made, const QSizeF& area, QPaintDevice* device)
    : m_table(std::move(table)), m_made(made), m_area(area), m_font(QGuiApplication::font(), device)
{
    // The font is built for the device, so 10 points comes out in the device's own pixels (300 dpi
    // for the PDF).
    m_font.setPointSizeF(10);
    m_bold = m_font;
    m_bold.setBold(true);
    m_titleFont = m_bold;
    m_titleFont.setPointSizeF(14);
    const QFontMetricsF fm(m_font, device);
    const QFontMetricsF bold(m_bold, device);
    const QFontMetricsF title(m_titleFont, device);
    // Room above the text for the tone marks over capitals.
    // Whole pixels, so that the heading row is drawn alike wherever it stands.
    m_rowHeight = std::ceil(fm.height() * 1.6);
    // The first page's title band holds one and a half title lines for the title, plus two body
    // lines, which paint() fills with the time the report was made.
    m_titleHeight = std::ceil(title.height() * 1.5 + fm.height() * 2);
    m_footerHeight = fm.height() * 1.5;

    // A column is as wide as its widest text, whether the bold heading or any row's cell. Rows
    // shorter than the headings add nothing to the columns they lack, and cells beyond the last
    // heading are never measured or drawn.
    const qsizetype columns = m_table.headings.size();
    for (qsizetype c = 0; c < columns; ++c) {
        qreal w = bold.horizontalAdvance(m_table.headings[c]);
        for (const QStringList& row : m_table.rows)
            if (c < row.size())
                w = std::max(w, fm.horizontalAdvance(row[c]));
        // A pixel to spare, so that rounding never cuts the widest text.
        m_widths.append(std::ceil(w + 2 * kPadding * fm.height()) + 1);
    }
    // Wider than the page: every column gives up the same share, and its texts are cut with an ellipsis.
    const qreal total = std::accumulate(m_widths.begin(), m_widths.end(), qreal(0));
    // For example, widths 300, 500 and 400 on an area 1000 wide total 1200, so each is scaled by
    // 1000/1200, giving 250, about 417 and about 333.
    if (total > m_area.width())
        for (qreal& w : m_widths)
            w *= m_area.width() / total;

    const int rows = int(m_table.rows.size());
    // One row's room is kept on every page for the heading row, and the first page also loses the
    // title band. For an area 3000 high, title 300, footer 60 and rows 100, the first page takes
    // int(2640/100) - 1 = 25 rows and the others int(2940/100) - 1 = 28. A page always takes at
    // least one row.
    const int first = std::max(1, int((m_area.height() - m_titleHeight - m_footerHeight) / m_rowHeight) - 1);
    const int others = std::max(1, int((m_area.height() - m_footerHeight) / m_rowHeight) - 1);
    int from = 0;
    // Because this is a do-while, a table without rows still gets one page with its title and
    // heading row.
    do {
        const int end = std::min(rows, from + (m_pages.isEmpty() ? first : others));
        m_pages.append({from, end});
        from = end;
    } while (from < rows);
}

void ReportPages::paintRow(QPainter& p, qreal y, const QStringList& cells, bool heading) const
{
    p.setFont(heading ? m_bold : m_font);
    // The padding always comes from the body font's height, even on the bold heading row, so text
    // lines up with the widths measured in the constructor.
    const qreal pad = kPadding * QFontMetricsF(m_font, p.device()).height();
    qreal x = 0;
    if (heading)
        p.fillRect(QRectF(0, y, std::accumulate(m_widths.begin(), m_widths.end(), qreal(0)), m_rowHeight),
                   QColor(225, 225, 225));
    for (qsizetype c = 0; c < m_widths.size(); ++c) {
        const QRectF cell(x, y, m_widths[c], m_rowHeight);
        p.drawRect(cell);
        const QString text = c < cells.size() ? cells[c] : QString();
        const QRectF inner = cell.adjusted(pad, 0, -pad, 0);
        const QString shown =
            QFontMetricsF(p.font(), p.device()).elidedText(text, Qt::ElideRight, inner.width());
        // Headings are always left-aligned; body cells are right-aligned only when they are
        // counts.
        p.drawText(inner, Qt::AlignVCenter | (!heading && isCount(text) ? Qt::AlignRight : Qt::AlignLeft),
                   shown);
        x += m_widths[c];
    }
}

void ReportPages::paint(QPainter& p, int page) const
{
    p.save();
    QPen pen(Qt::black);
    // The pen grows with the row height so that lines stay visible at high resolution: a 100-pixel
    // row gets a 2.5-pixel pen, and small rows get at least 1.
    pen.setWidthF(std::max<qreal>(1, m_rowHeight / 40));
    p.setPen(pen);
    if (page == 0) {
        p.setFont(m_titleFont);
        const QFontMetricsF title(m_titleFont, p.device());
        p.drawText(QRectF(0, 0, m_area.width(), title.height() * 1.5), Qt::AlignLeft | Qt::AlignBottom,
                   m_table.title);
        p.setFont(m_font);
        p.drawText(QRectF(0, title.height() * 1.5, m_area.width(), m_titleHeight - title.height() * 1.5),
                   Qt::AlignLeft | Qt::AlignVCenter, m_made.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    }
    // The heading row is repeated on every page and drawn before the page's rows; each row then
    // steps down one row height.
    qreal y = headingTop(page);
    paintRow(p, y, m_table.headings, true);
    const auto [first, end] = rowsOn(page);
    for (int r = first; r < end; ++r) {
        y += m_rowHeight;
        paintRow(p, y, m_table.rows[r], false);
    }
    p.setFont(m_font);
    // The footer shows the page numbered from 1 and the page count, for example "2 / 5".
    p.drawText(QRectF(0, m_area.height() - m_footerHeight, m_area.width(), m_footerHeight),
               Qt::AlignRight | Qt::AlignBottom, QStringLiteral("%1 / %2").arg(page + 1).arg(count()));
    p.restore();
}

QByteArray ReportPdf::bytes(const ReportTable& table, const QDateTime& made, QString* error)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setTitle(table.title);
        pdf.setCreator(QStringLiteral("QuvelCall"));
        // At 300 dpi the paint area and every font in ReportPages are measured in these dots; the
        // margins are 15 mm on each side.
        pdf.setResolution(300);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        QPainter p;
        if (!p.begin(&pdf)) {
            if (error)
                *error = QObject::tr("the PDF cannot be made");
            return {};
        }
        // paintRectPixels gives the printable area in device pixels, which is what the ReportPages
        // constructor expects as its area.
        const ReportPages pages(table, made, pdf.pageLayout().paintRectPixels(pdf.resolution()).size(), &pdf);
        for (int i = 0; i < pages.count(); ++i) {
            // A new page is started before every page except the first, because the writer already
            // begins on a blank one.
            if (i > 0)
                pdf.newPage();
            pages.paint(p, i);
        }
        p.end();
    }
    // An empty buffer is treated as a failure even when the painter started.
    if (buffer.data().isEmpty() && error)
        *error = QObject::tr("the PDF cannot be made");
    return buffer.data();
}
