/*
 * Presents a ServiceLevels value as a flat table: one row per computed group, then a single total
 * row, with columns in the order of the Column enum and every cell given as ready-formatted text.
 * setLevels swaps the whole value inside a model reset, so attached views re-ask for every count,
 * heading and cell. cell() is the single source of cell text: data() shows it on screen, and the
 * printed report copies the same strings through headings() and cell(). The Busy column is present
 * only when grouping by counter.
 */
#include "windows/journal/ServiceLevelsModel.h"

#include <QFont>

#include <cmath>

namespace {
// The enum order is the column order. Busy must stay last before Columns, because columnCount
// hides it simply by returning one column fewer.
enum Column
{
    Group,
    Tickets,
    Called,
    Finished,
    NeverCalled,
    WaitP50,
    WaitP90,
    WaitP95,
    WaitMax,
    WithinTarget,
    ServiceP50,
    ServiceP90,
    // Band0 opens a run of kServiceBands consecutive columns, one per service band, so Busy and
    // Columns are offset by that count.
    Band0,
    Busy = Band0 + kServiceBands,
    Columns
};

const QString kDash = QStringLiteral("–");
} // namespace

ServiceLevelsModel::ServiceLevelsModel(QObject* parent) : QAbstractTableModel(parent) {}

void ServiceLevelsModel::setLevels(const ServiceLevels& levels)
{
    beginResetModel();
    m_levels = levels;
    endResetModel();
}

int ServiceLevelsModel::rowCount(const QModelIndex& parent) const
{
    // Without a computation there is no total line either.
    if (parent.isValid() || m_levels.perHour.empty())
        return 0;
    // The extra row is the total. For example, 5 groups give 6 rows, and row 5 is the total.
    return int(m_levels.rows.size()) + 1;
}

int ServiceLevelsModel::columnCount(const QModelIndex& parent) const
{
    // Grouping by counter shows every column. Any other grouping returns Columns - 1, which drops
    // Busy because it is the last column.
    return parent.isValid() ? 0 : busyColumn() ? Columns : Columns - 1;
}

const LevelRow& ServiceLevelsModel::rowAt(int row) const
{
    // Any index at or beyond the number of groups resolves to the total, so the row after the last
    // group reads m_levels.total.
    return row < int(m_levels.rows.size()) ? m_levels.rows[size_t(row)] : m_levels.total;
}

QString ServiceLevelsModel::minutesSeconds(std::optional<double> seconds)
{
    if (!seconds)
        return kDash;
    // Negative values clamp to zero and round to the nearest whole second before splitting. For
    // example, 449.6 becomes 450, which gives 7 and 30, shown as "7:30". Minutes are not capped at
    // 60.
    const qint64 s = std::llround(std::max(0.0, *seconds));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString ServiceLevelsModel::percent(std::optional<double> pct)
{
    // One decimal place, for example 87.46 gives "87.5 %". An absent figure gives the dash, as in
    // minutesSeconds.
    return pct ? QStringLiteral("%1 %").arg(*pct, 0, 'f', 1) : kDash;
}

QString ServiceLevelsModel::groupHeading(LevelGrouping by)
{
    switch (by) {
    case LevelGrouping::Key:
        return QObject::tr("Key");
    case LevelGrouping::Counter:
        return QObject::tr("Counter");
    case LevelGrouping::Hour:
        return QObject::tr("Hour");
    case LevelGrouping::Day:
        return QObject::tr("Day");
    }
    // A value outside the four cases gets an empty heading.
    return {};
}

QStringList ServiceLevelsModel::headings() const
{
    QStringList h;
    // This goes through columnCount(), so Busy is left out unless grouping by counter, and the
    // headings match the cells row by row.
    for (int c = 0; c < columnCount(); ++c)
        h << headerData(c, Qt::Horizontal).toString();
    return h;
}

QString ServiceLevelsModel::cell(int row, int column) const
{
    const LevelRow& r = rowAt(row);
    // The same test as rowAt, so the total row is the one that gets the "Total" label.
    const bool total = row >= int(m_levels.rows.size());
    switch (column) {
    case Group:
        if (total)
            return QObject::tr("Total");
        if (m_levels.query.by == LevelGrouping::Hour)
            return QStringLiteral("%1:00").arg(r.group);
        if (m_levels.query.by == LevelGrouping::Day) {
            // Day groups are parsed as ISO dates and shown with the weekday. A group string that
            // does not parse is shown as it stands.
            const QDate d = QDate::fromString(r.group, Qt::ISODate);
            return d.isValid() ? d.toString(QStringLiteral("ddd dd/MM/yyyy")) : r.group;
        }
        return r.group;
    case Tickets:
        return QString::number(r.tickets);
    case Called:
        return QString::number(r.called);
    case Finished:
        return QString::number(r.finished);
    case NeverCalled:
        return QString::number(r.neverCalled);
    case WaitP50:
        return minutesSeconds(r.waitP50);
    case WaitP90:
        return minutesSeconds(r.waitP90);
    case WaitP95:
        return minutesSeconds(r.waitP95);
    case WaitMax:
        return minutesSeconds(r.waitMax);
    case WithinTarget:
        return percent(r.withinTargetPct);
    case ServiceP50:
        return minutesSeconds(r.serviceP50);
    case ServiceP90:
        return minutesSeconds(r.serviceP90);
    case Busy:
        return percent(r.busyPct);
    default:
        // Band columns index serviceBands by their offset from Band0.
        if (column >= Band0 && column < Band0 + kServiceBands)
            return QString::number(r.serviceBands[size_t(column - Band0)]);
    }
    return {};
}

QVariant ServiceLevelsModel::data(const QModelIndex& index, int role) const
{
    // Indexes outside the current shape return nothing, for example an index into the Busy column
    // while grouping by key.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return cell(index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return int(index.column() == Group ? Qt::AlignLeft | Qt::AlignVCenter
                                           : Qt::AlignRight | Qt::AlignVCenter);
    // Only the total row, whose index equals the number of groups, is drawn bold.
    if (role == Qt::FontRole && index.row() == int(m_levels.rows.size())) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    return {};
}

QVariant ServiceLevelsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and roles other than display are left to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Group:
        return groupHeading(m_levels.query.by);
    case Tickets:
        return tr("Tickets");
    case Called:
        return tr("Called");
    case Finished:
        return tr("Finished");
    case NeverCalled:
        return tr("Never called");
    case WaitP50:
        return tr("Wait, median");
    case WaitP90:
        return tr("Wait, 90 %");
    case WaitP95:
        return tr("Wait, 95 %");
    case WaitMax:
        return tr("Longest wait");
    case WithinTarget:
        return tr("Within target");
    case ServiceP50:
        return tr("Service, median");
    case ServiceP90:
        return tr("Service, 90 %");
    case Busy:
        return tr("Busy");
    default:
        if (section >= Band0 && section < Band0 + kServiceBands) {
            // Each band spans 3 minutes. Band index 1 reads "Served 3–6 min", and the last band is
            // open-ended, "Served N+ min" with N its lower bound.
            const int from = (section - Band0) * 3;
            return section + 1 < Band0 + kServiceBands ? tr("Served %1–%2 min").arg(from).arg(from + 3)
                                                       : tr("Served %1+ min").arg(from);
        }
    }
    return {};
}
