/*
 * Draws a guide-board character stream as a scrolling LED strip. setStream parses the stream into
 * cells of glyph and colour, and paintEvent draws them starting at the right edge, shifted left by
 * m_offset. The timer moves m_offset two pixels every 40 ms and wraps it at content width plus
 * widget width, so the text fully leaves before it comes back. The timer runs only while the
 * widget is visible and setRunning allows it; setOffset sets a still position.
 */
#include "windows/boardtext/BoardPreview.h"

#include "boardtext/VniCodec.h"
#include "boardtext/VniText.h"

#include <QPainter>

#include <chrono>

using namespace std::chrono_literals;

namespace {
constexpr auto kStep = 40ms;
constexpr int kStepPixels = 2;
constexpr int kLineGap = 3; // character widths between the lines of a message
} // namespace

BoardPreview::BoardPreview(const VniTable& table, QWidget* parent) : QWidget(parent), m_table(table)
{
    setObjectName(QStringLiteral("picPreview"));
    setMinimumHeight(48);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont f = font();
    f.setBold(true);
    f.setPixelSize(30);
    setFont(f);
    m_timer.setInterval(kStep);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const int period = contentWidth() + width();
        // With 300 px of content in a 600 px widget the period is 900, so the offset runs 0, 2, …
        // 898 and then back to 0. A period of 0 keeps the offset at 0 instead of dividing by zero.
        m_offset = period > 0 ? (m_offset + kStepPixels) % period : 0;
        update();
    });
}

QSize BoardPreview::sizeHint() const
{
    return {600, 48};
}

QColor BoardPreview::ledColour(int colour)
{
    switch (colour) {
    case 1:
        return QColor(255, 40, 30);
    case 2:
        return QColor(40, 240, 60);
    case 3:
        return QColor(255, 220, 30);
    default:
        return QColor(120, 120, 120); // none of the board's colours
    }
}

QString BoardPreview::glyphOf(quint8 code) const
{
    // A code from kFirstCode up shows the table's entry only when it decodes to one printable
    // character; otherwise printable ASCII shows as itself and anything else as a question mark.
    if (code >= VniTable::kFirstCode) {
        const QString s = VniCodec::decode(m_table.entry(code));
        if (s.size() == 1 && s.at(0).isPrint())
            return s;
    }
    if (code >= 0x20 && code < 0x7F)
        return QString(QChar(code));
    return QStringLiteral("?");
}

void BoardPreview::setStream(const QByteArray& stream)
{
    m_cells.clear();
    qsizetype i = 0;
    while (i < stream.size()) {
        const char c = stream.at(i);
        if (c == '\r' || c == '\n') {
            if (c == '\r')
                m_cells.append({QString(), -1});
            ++i;
            continue;
        }
        if (c == '\0')
            break; // the end mark
        // A character unit is three bytes: '2', a colour digit, then the code. '\r' becomes a
        // line-break cell with colour -1, '\n' adds nothing, and an incomplete unit at the end is
        // stepped over byte by byte.
        if (c == '2' && i + 2 < stream.size()) {
            m_cells.append({glyphOf(quint8(stream.at(i + 2))), stream.at(i + 1) - '0'});
            i += 3;
            continue;
        }
        ++i;
    }
    update();
}

void BoardPreview::setOffset(int pixels)
{
    m_offset = pixels;
    update();
}

void BoardPreview::setRunning(bool on)
{
    m_running = on;
    if (on && isVisible())
        m_timer.start();
    else
        m_timer.stop();
}

int BoardPreview::contentWidth() const
{
    const QFontMetrics fm(font());
    int w = 0;
    for (const Cell& c : m_cells)
        w += c.colour < 0 ? fm.horizontalAdvance(QLatin1Char('M')) * kLineGap : fm.horizontalAdvance(c.glyph);
    return w;
}

void BoardPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(12, 12, 14));
    const QFontMetrics fm(font());
    // Puts the baseline half of (ascent − descent) below the middle, so the glyphs sit centred
    // vertically.
    const int baseline = (height() + fm.ascent() - fm.descent()) / 2;
    // Enters at the right edge and runs out at the left.
    int x = width() - m_offset;
    for (const Cell& c : m_cells) {
        if (c.colour < 0) {
            x += fm.horizontalAdvance(QLatin1Char('M')) * kLineGap;
            continue;
        }
        const int w = fm.horizontalAdvance(c.glyph);
        if (x + w >= 0 && x <= width()) {
            p.setPen(ledColour(c.colour));
            p.drawText(x, baseline, c.glyph);
        }
        x += w;
    }
    // A grid of dark lines makes the strokes look like rows of LEDs.
    p.setPen(QColor(12, 12, 14, 200));
    for (int y = 0; y < height(); y += 3)
        p.drawLine(0, y, width(), y);
    for (int gx = 0; gx < width(); gx += 3)
        p.drawLine(gx, 0, gx, height());
}

void BoardPreview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_running)
        m_timer.start();
}

void BoardPreview::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}
