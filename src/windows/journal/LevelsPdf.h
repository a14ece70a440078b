#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The printed service-levels report: its title lines, the charts as pictures, and the table, whose
// heading row is repeated on every page it runs over. A4 landscape.
struct LevelsReport
{
    QString title;
    QStringList subtitle; // the branch, the range and the grouping, when it was made
    std::vector<QImage> charts;
    QStringList headings;
    std::vector<QStringList> rows;
    int boldRow = -1; // the total
};

class QTextDocument;

namespace LevelsPdf {
// The report laid out on its pages, as the PDF prints it.
std::unique_ptr<QTextDocument> document(const LevelsReport& report);
bool write(const LevelsReport& report, const QString& path, QString* error = nullptr);
// Its pages as pictures, width pixels wide, for looking at where no PDF reader is at hand.
std::vector<QImage> pages(const LevelsReport& report, int width);
} // namespace LevelsPdf
