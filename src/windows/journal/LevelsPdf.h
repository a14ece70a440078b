#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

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

namespace LevelsPdf {
bool write(const LevelsReport& report, const QString& path, QString* error = nullptr);
}
