#pragma once

#include "journal/ServiceLevels.h"

#include <QAbstractTableModel>
#include <QStringList>

// The service levels as a table: one line per group and the total last, the figures as columns under
// readable headings, times as m:ss. It holds a value and is given a new one whole.
class ServiceLevelsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ServiceLevelsModel(QObject* parent = nullptr);

    void setLevels(const ServiceLevels& levels);
    const ServiceLevels& levels() const { return m_levels; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The table as shown, for the printed report: the headings and each line's cells.
    QStringList headings() const;
    QString cell(int row, int column) const;

    // Seconds as m:ss ("7:30", "75:05"); a dash when there is no figure.
    static QString minutesSeconds(std::optional<double> seconds);
    static QString percent(std::optional<double> pct);
    static QString groupHeading(LevelGrouping by);

private:
    const LevelRow& rowAt(int row) const;
    bool busyColumn() const { return m_levels.query.by == LevelGrouping::Counter; }

    ServiceLevels m_levels;
};
