#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

// An LED display as the hall sees it: bright characters on a dark strip, each in its colour. Used for
// the counters' displays and the hall's number boards. It only draws.
class LedStrip : public QWidget
{
    Q_OBJECT
public:
    struct Cell
    {
        QString glyph;
        int colour = 0; // 1 red, 2 green, 3 yellow; 0 the strip's own colour
    };

    // columns: how many characters the strip is made for (it grows for a longer text).
    LedStrip(int columns, QColor ownColour, QWidget* parent = nullptr);

    void setCells(const QList<Cell>& cells);
    void setText(const QString& text);
    // A text shown dimmed, when the strip has not been sent anything yet.
    void setPlaceholder(const QString& text);
    QString text() const;
    const QList<Cell>& cells() const { return m_cells; }
    QColor colourOf(int colour) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_columns;
    QColor m_own;
    QList<Cell> m_cells;
    QString m_placeholder;
};
