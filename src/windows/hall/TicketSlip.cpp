/*
 * Draws one printed ticket as a fixed-size widget. setContent stores the content, derives the
 * accessible name and tooltip from it, and schedules a repaint. paintEvent draws the paper with a
 * torn bottom edge, stacks the text lines downward from the top, and puts the footer under the
 * paper. An empty number selects the notice layout, which shows only the notice lines; otherwise
 * the slip shows the top lines, the number between two dashed rules, and then the bottom lines.
 */
#include "windows/hall/TicketSlip.h"

#include <QPainter>
#include <QPainterPath>

TicketSlip::TicketSlip(QWidget* parent) : QWidget(parent)
{
    // Fixed policy and size at sizeHint (210×280), so no layout stretches the slip; the hall view
    // works out its slip columns from this same width.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

void TicketSlip::setContent(const Content& c)
{
    m_content = c;
    // A notice has no number, so screen readers get its lines joined by spaces instead.
    setAccessibleName(c.number.isEmpty() ? c.lines.join(QLatin1Char(' ')) : c.number);
    // One part per tooltip line. For a notice with empty top and bottom, this joins to "\n
    // \nline1\nline2"; trimmed() drops the leading blank and space, leaving "line1\nline2".
    setToolTip((c.top + QStringList{c.number, c.date + QLatin1Char(' ') + c.time} + c.bottom + c.lines)
                   .join(QLatin1Char('\n'))
                   .trimmed());
    // update() only schedules the repaint; the new content is drawn in paintEvent.
    update();
}

void TicketSlip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset 4 left, 2 top, 6 right (room for the 3px shadow) and 22 at the bottom for the footer
    // strip; at 210×280 the paper spans x 4–204 and y 2–258.
    const QRectF paper = QRectF(rect()).adjusted(4, 2, -6, -22);
    // A soft shadow, the paper, and the torn edge at the bottom where the printer cut it.
    p.fillRect(paper.translated(3, 3), QColor(0, 0, 0, 40));
    QPainterPath edge;
    edge.moveTo(paper.topLeft());
    edge.lineTo(paper.topRight());
    edge.lineTo(paper.bottomRight());
    const int teeth = 14;
    const qreal step = paper.width() / teeth;
    // Zigzag from right to left, one point in the middle of each of the 14 steps: odd points sit
    // 6px above the bottom, even points 2px above it. With 200px of paper each step is about
    // 14.3px.
    for (int i = 1; i <= teeth; ++i)
        edge.lineTo(paper.right() - step * (i - 0.5), paper.bottom() - ((i % 2) ? 4 : 0) - 2);
    edge.lineTo(paper.bottomLeft());
    edge.closeSubpath();
    p.fillPath(edge, QColor(255, 254, 246));
    p.setPen(QPen(QColor(170, 165, 150), 1));
    p.drawPath(edge);

    // Text area inside the paper; every line drawn below starts at its top.
    const QRectF text = paper.adjusted(10, 8, -10, -10);
    qreal y = text.top();
    // Draws one centred line, cut with an ellipsis on the right when it is too wide, then moves y
    // down by the font height plus gap so the next line sits below it.
    auto line = [&](const QString& s, int px, bool bold, QColor colour, qreal gap = 2) {
        QFont f = font();
        f.setPixelSize(px);
        f.setBold(bold);
        p.setFont(f);
        p.setPen(colour);
        const QFontMetricsF fm(f);
        const QString shown = fm.elidedText(s, Qt::ElideRight, text.width());
        p.drawText(QRectF(text.left(), y, text.width(), fm.height()), Qt::AlignHCenter | Qt::AlignVCenter,
                   shown);
        y += fm.height() + gap;
    };
    const QColor ink(30, 30, 34);
    const QColor red(190, 20, 20); // the printers' second colour
    // A dashed rule 2px under the current y, then y moves 7px down past it.
    auto rule = [&] {
        p.setPen(QPen(QColor(120, 120, 120), 1, Qt::DashLine));
        p.drawLine(QPointF(text.left(), y + 2), QPointF(text.right(), y + 2));
        y += 7;
    };
    if (m_content.number.isEmpty()) {
        for (const QString& s : m_content.lines)
            line(s, 12, true, ink, 3);
    } else {
        for (const QString& s : m_content.top)
            line(s, 13, true, ink);
        rule();
        line(tr("Your number"), 11, false, QColor(90, 90, 90), 0);
        line(m_content.number, 46, true, red, 0);
        line(m_content.date + QStringLiteral("   ") + m_content.time, 12, false, ink, 4);
        rule();
        for (const QString& s : m_content.bottom)
            line(s, 12, false, ink);
    }
    QFont f = font();
    f.setPixelSize(11);
    p.setFont(f);
    p.setPen(QColor(80, 80, 80));
    // The footer goes into the 22px strip left free under the paper, so it is drawn for notices
    // and tickets alike.
    p.drawText(QRectF(0, height() - 18, width(), 16), Qt::AlignCenter, m_content.footer);
}
