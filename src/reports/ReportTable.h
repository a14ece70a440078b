#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// What a statistics view shows, as rows under headings, for the exports.
struct ReportTable
{
    QString title;
    QStringList headings;
    QList<QStringList> rows;

    // UTF-8 with a byte-order mark, comma-separated, CR LF: a spreadsheet opens it as it is and reads the
    // Vietnamese correctly.
    QByteArray toCsv() const;
    // A file name of letters, digits and dashes from the title and the given parts.
    static QString fileName(QStringList parts, const QString& extension);
};
