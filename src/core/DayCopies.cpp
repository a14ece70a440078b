#include "core/DayCopies.h"

#include "core/AtomicFile.h"
#include "platform/Logging.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace {
const QString kPattern = QStringLiteral("reset-*.txt");

// The day and time of a copy's name; invalid when the name is not one of ours.
std::pair<QDate, QTime> parseName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^reset-(\\d{6})-(\\d{6})(?:-\\d+)?\\.txt$"));
    const auto m = re.match(name);
    if (!m.hasMatch())
        return {};
    QDate day = QDate::fromString(m.captured(1), QStringLiteral("yyMMdd"));
    // Two-digit years are of this century.
    if (day.isValid() && day.year() < 2000)
        day = day.addYears(100);
    return {day, QTime::fromString(m.captured(2), QStringLiteral("HHmmss"))};
}
} // namespace

QString DayCopies::fileName(const QDate& day, const QTime& time)
{
    return QStringLiteral("reset-%1-%2.txt")
        .arg(day.toString(QStringLiteral("yyMMdd")), time.toString(QStringLiteral("HHmmss")));
}

QString DayCopies::keep(const DataDir& dir, const QDate& day, const QDateTime& now, const QByteArray& bytes,
                        QString* error)
{
    prune(dir, now.date());
    QString path = dir.filePath(fileName(day, now.time()));
    // Two copies in one second (a Reset right after a restore) each keep their own file.
    for (int n = 2; QFile::exists(path); ++n)
        path = dir.filePath(
            fileName(day, now.time()).replace(QStringLiteral(".txt"), QStringLiteral("-%1.txt").arg(n)));
    if (!AtomicFile::write(path, bytes, error))
        return {};
    return path;
}

QList<DayCopies::Copy> DayCopies::list(const DataDir& dir)
{
    QList<Copy> out;
    const QDir d(dir.path());
    for (const QString& name : d.entryList({kPattern}, QDir::Files)) {
        const auto [day, time] = parseName(name);
        if (!day.isValid() || !time.isValid())
            continue;
        out.append({d.filePath(name), day, QDateTime(day, time)});
    }
    // Newest first; the name breaks ties so the order is the same on every listing.
    std::sort(out.begin(), out.end(), [](const Copy& a, const Copy& b) {
        return a.when != b.when ? a.when > b.when : a.path > b.path;
    });
    return out;
}

int DayCopies::prune(const DataDir& dir, const QDate& today)
{
    int removed = 0;
    for (const Copy& c : list(dir)) {
        if (c.day.daysTo(today) > kKeepDays && QFile::remove(c.path)) {
            qCInfo(lcLedger) << "removed the old day copy" << c.path;
            ++removed;
        }
    }
    return removed;
}
