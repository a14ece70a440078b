/*
 * Writes a statistics table as CSV text and makes export file names from text parts.
 */
#include "reports/ReportTable.h"

#include <QRegularExpression>

namespace {
QByteArray csvField(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    // Quotes are added only when a comma, a quote, CR, LF, or a leading or trailing space would
    // change how the field reads back.
    if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\n') && !bytes.contains('\r') &&
        !bytes.startsWith(' ') && !bytes.endsWith(' '))
        return bytes;
    // Inner quotes are doubled: say "hi" becomes "say ""hi""".
    return '"' + bytes.replace("\"", "\"\"") + '"';
}

void appendRow(QByteArray& out, const QStringList& fields)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        out += csvField(fields[i]);
    }
    out += "\r\n";
}
} // namespace

QByteArray ReportTable::toCsv() const
{
    // The UTF-8 byte-order mark comes before the headings row.
    QByteArray out("\xEF\xBB\xBF");
    appendRow(out, headings);
    for (const QStringList& row : rows)
        appendRow(out, row);
    return out;
}

QString ReportTable::fileName(QStringList parts, const QString& extension)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9]+"));
    for (QString& p : parts)
        p = p.replace(unsafe, QStringLiteral("-")).remove(QRegularExpression(QStringLiteral("^-|-$")));
    parts.removeAll(QString());
    return parts.join(QLatin1Char('-')) + QLatin1Char('.') + extension;
}
