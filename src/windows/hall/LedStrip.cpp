/*
 * Draws a dark rounded strip with a grid of dim dots and centred glyphs, each in the colour its
 * Cell names. setText makes cells in the strip's own colour. setCells skips repainting when
 * nothing changed. The size hints come from the column count, while paintEvent fits the larger of
 * the column count and the cell count into the width.
 */
#include "windows/hall/LedStrip.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kCellWidth = 30;
constexpr int kHeight = 54;
constexpr int kMaxHeight = 110;
constexpr int kMargin = 8;
} // namespace

LedStrip::LedStrip(int columns, QColor ownColour, QWidget* parent)
    : QWidget(parent), m_columns(columns), m_own(ownColour)
{
    // Taller on a large screen, so the hall reads from a distance.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    setMaximumHeight(kMaxHeight);
    // Leaving the widget non-opaque lets Qt paint the background under the rounded corners, which
    // the strip leaves unpainted.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QSize LedStrip::sizeHint() const
{
    // A longer text is drawn narrower in the same strip, as the device squeezes its mark.
    return {m_columns * kCellWidth + 2 * kMargin, kHeight};
}

QSize LedStrip::minimumSizeHint() const
{
    return {m_columns * kCellWidth + 2 * kMargin, kHeight};
}

void LedStrip::setCells(const QList<Cell>& cells)
{
    if (cells.size() == m_cells.size()) {
        bool same = true;
        for (qsizetype i = 0; i < cells.size() && same; ++i)
            same = cells[i].glyph == m_cells[i].glyph && cells[i].colour == m_cells[i].colour;
        // Cells equal in glyph and colour leave the accessible name and the picture untouched.
        if (same)
            return;
    }
    m_cells = cells;
    setAccessibleName(text());
    update();
}

void LedStrip::setText(const QString& text)
{
    QList<Cell> cells;
    for (const QChar c : text)
        cells.append({QString(c), 0});
    setCells(cells);
}

void LedStrip::setPlaceholder(const QString& text)
{
    if (m_placeholder == text)
        return;
    m_placeholder = text;
    update();
}

QString LedStrip::text() const
{
    QString s;
    for (const Cell& c : m_cells)
        s += c.glyph;
    return s;
}

QColor LedStrip::colourOf(int colour) const
{
    switch (colour) {
    case 1:
        return QColor(255, 48, 32);
    case 2:
        return QColor(60, 235, 70);
    case 3:
        return QColor(255, 214, 30);
    default:
        // Any number other than 1, 2 or 3 falls back to the strip's own colour.
        return m_own;
    }
}

void LedStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(frame, 6, 6);
    p.fillPath(path, QColor(24, 24, 26));
    p.setPen(QPen(QColor(90, 90, 96), 2));
    p.drawPath(path);

    const QRectF inner = frame.adjusted(kMargin, 4, -kMargin, -4);
    // A text longer than the columns narrows every cell so that it still fits.
    const int columns = std::max(qsizetype(m_columns), m_cells.size());
    // For example, an inner area of 240 by 46 px with 8 columns gives min(30, max(42, 34.5)) = 30.
    const qreal cell =
        std::min<qreal>(inner.width() / columns, std::max<qreal>(kCellWidth * 1.4, inner.height() * 0.75));
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setStyleHint(QFont::Monospace);
    f.setBold(true);
    // With those numbers the font is min(36.8, 40.5), truncated to 36 px.
    f.setPixelSize(int(std::min(inner.height() * 0.8, cell * 1.35)));
    p.setFont(f);

    // The unlit LEDs: a faint grid of dots, so an empty strip still reads as a board.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(50, 50, 54));
    const qreal dot = 3;
    // The dots are 3 px across and set every 7 px.
    for (qreal y = inner.top() + 3; y < inner.bottom() - 1; y += 7)
        for (qreal x = inner.left() + 2; x < inner.right() - 1; x += 7)
            p.drawEllipse(QPointF(x, y), dot / 2, dot / 2);

    // The placeholder is drawn only while the strip has no cells, in a 13 px version of the
    // widget's font.
    if (m_cells.isEmpty()) {
        if (!m_placeholder.isEmpty()) {
            QFont small = font();
            small.setPixelSize(13);
            p.setFont(small);
            p.setPen(QColor(170, 170, 176));
            p.drawText(inner, Qt::AlignCenter, m_placeholder);
        }
        return;
    }
    // The cells are centred. For example, five 30 px cells in a 240 px area start 45 px in.
    const qreal left = inner.left() + (inner.width() - cell * m_cells.size()) / 2;
    for (qsizetype i = 0; i < m_cells.size(); ++i) {
        const QRectF box(left + cell * qreal(i), inner.top(), cell, inner.height());
        p.setPen(colourOf(m_cells[i].colour));
        p.drawText(box, Qt::AlignCenter, m_cells[i].glyph);
    }
}
