#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

// A printed ticket drawn as the paper slip the customer takes: the title lines, the number large, the
// date and time, the lines below. A notice (closed hours) shows its lines instead of a number.
class TicketSlip : public QWidget
{
    Q_OBJECT
public:
    struct Content
    {
        QStringList top;
        QString number;
        QString date;
        QString time;
        QStringList bottom;
        QStringList lines; // a notice
        QString footer;    // which printer, when
    };

    explicit TicketSlip(QWidget* parent = nullptr);

    void setContent(const Content& content);
    const Content& content() const { return m_content; }
    QString number() const { return m_content.number; }

    QSize sizeHint() const override { return {210, 280}; }
    QSize minimumSizeHint() const override { return {190, 260}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Content m_content;
};
