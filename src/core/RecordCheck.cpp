/*
 * Turns the value checks of a settings reader into readable notes. Each check works on a
 * RecordReader, and on a failure expectValues or bad phrases what the file has against what the
 * format wants, then hands the text to note, which appends it only when the caller gave a list.
 * nextInt and nextCheck wrap the reader's own parse, so a failing value is still consumed. summary
 * later folds the gathered notes into one line.
 */
#include "core/RecordCheck.h"

#include <algorithm>
#include <limits>

void RecordCheck::note(const QString& problem)
{
    if (m_problems)
        m_problems->append(problem);
}

QString RecordCheck::summary(const QStringList& problems)
{
    // Example: five problems give the first three joined by "; ", then "; and 2 more".
    constexpr qsizetype kShown = 3;
    QString text = problems.mid(0, kShown).join(QLatin1String("; "));
    if (problems.size() > kShown)
        text += QStringLiteral("; and %1 more").arg(problems.size() - kShown);
    return text;
}

void RecordCheck::expectValues(const RecordReader& r, int min, int max)
{
    if (r.count() >= min && r.count() <= max)
        return;
    const QString want = min == max ? QString::number(min) : QStringLiteral("%1 to %2").arg(min).arg(max);
    note(r.count() == 0 ? QStringLiteral("it is empty, where the file has %1 lines").arg(want)
                        : QStringLiteral("it has %1 lines, where the file has %2").arg(r.count()).arg(want));
}

void RecordCheck::bad(const RecordReader& r, const QString& expected)
{
    note(QStringLiteral("line %1 is not %2").arg(r.position()).arg(expected));
}

bool RecordCheck::nextInt(RecordReader& r, qint64& value, qint64 min, qint64 max)
{
    // A missing line is the business of expectValues: it is noted once, not per value.
    if (r.atEnd())
        return false;
    if (r.nextInt(value, min, max))
        return true;
    // A max at or above the qint32 top counts as no upper bound, so the message names only the
    // minimum.
    bad(r, max >= std::numeric_limits<qint32>::max()
               ? QStringLiteral("a whole number of %1 or more").arg(min)
               : QStringLiteral("a whole number from %1 to %2").arg(min).arg(max));
    return false;
}

bool RecordCheck::nextCheck(RecordReader& r, quint8& state)
{
    qint64 v = 0;
    if (!nextInt(r, v, 0, 2))
        return false;
    state = quint8(v);
    return true;
}

void RecordCheck::plainText(const RecordReader& r, const QByteArray& text)
{
    const bool control = std::any_of(text.cbegin(), text.cend(), [](char c) {
        const auto b = quint8(c);
        return (b < 0x20 && b != '\t') || b == 0x7F;
    });
    if (control)
        bad(r, QStringLiteral("text (it holds control bytes)"));
}
