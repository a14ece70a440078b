#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

class VniTable;

// What the guide board would show of a board character stream: each character in its colour on a dark
// strip, running from right to left as a running message does. It only draws; nothing is sent.
class BoardPreview : public QWidget
{
    Q_OBJECT
public:
    struct Cell
    {
        QString glyph;
        int colour = 0; // colour number 0..3; -1 for a line break
    };

    explicit BoardPreview(const VniTable& table, QWidget* parent = nullptr);

    void setStream(const QByteArray& stream);
    const QList<Cell>& cells() const { return m_cells; }
    // The scroll position in pixels (for a still picture).
    void setOffset(int pixels);
    void setRunning(bool on);
    static QColor ledColour(int colour);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString glyphOf(quint8 code) const;
    int contentWidth() const;

    const VniTable& m_table;
    QList<Cell> m_cells;
    int m_offset = 0;
    bool m_running = true;
    QTimer m_timer;
};
