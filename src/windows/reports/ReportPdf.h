#pragma once

#include "reports/ReportTable.h"

#include <QDateTime>
#include <QFont>
#include <QList>
#include <QSizeF>

#include <utility>

class QPaintDevice;
class QPainter;

// A report table laid out on pages: the title and when it was made on the first page, the rows under
// their headings, and the heading row again at the top of every further page, so that a page read alone
// still says what its columns are.
class ReportPages
{
public:
    // `area`: the printable part of a page in the device's pixels; `device` gives the fonts their size.
    ReportPages(ReportTable table, const QDateTime& made, const QSizeF& area, QPaintDevice* device);

    int count() const { return int(m_pages.size()); }
    // The rows on a page, [first, end).
    std::pair<int, int> rowsOn(int page) const { return m_pages[size_t(page)]; }
    // Where the heading row lies on a page, from the top of the printable area.
    qreal headingTop(int page) const { return page == 0 ? m_titleHeight : 0; }
    qreal rowHeight() const { return m_rowHeight; }
    void paint(QPainter& p, int page) const;

private:
    void paintRow(QPainter& p, qreal y, const QStringList& cells, bool heading) const;

    ReportTable m_table;
    QDateTime m_made;
    QSizeF m_area;
    QFont m_font;
    QFont m_bold;
    QFont m_titleFont;
    qreal m_rowHeight = 0;
    qreal m_titleHeight = 0;
    qreal m_footerHeight = 0;
    QList<qreal> m_widths;
    QList<std::pair<int, int>> m_pages;
};

namespace ReportPdf {
// The table as A4 pages of a PDF; empty, with the reason, when it cannot be made.
QByteArray bytes(const ReportTable& table, const QDateTime& made, QString* error = nullptr);
} // namespace ReportPdf
