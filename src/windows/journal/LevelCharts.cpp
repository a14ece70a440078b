/*
 * Builds three Qt Charts from a ServiceLevels summary: a stepped-area histogram of minutes waited,
 * grouped bars of tickets taken and numbers called per hour, and bars of the share called within
 * target per day. newChart gives each the same title style, no animation, a bottom legend and
 * small margins. The two bar charts get their category and value axes from attach, and the
 * histogram sets up its own value axes. Each function returns a new parentless chart with its
 * series and axes added.
 */
#include "windows/journal/LevelCharts.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLineSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {
QChart* newChart(const QString& title)
{
    auto* chart = new QChart;
    chart->setTitle(title);
    QFont f = chart->titleFont();
    f.setPointSizeF(f.pointSizeF() * 1.2);
    f.setBold(true);
    chart->setTitleFont(f);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
    return chart;
}

void attach(QChart* chart, QBarSeries* series, const QStringList& categories, const QString& xTitle,
            const QString& yTitle, double yMax)
{
    chart->addSeries(series);
    auto* x = new QBarCategoryAxis;
    x->append(categories);
    x->setTitleText(xTitle);
    // Many categories: every label would overlap, so they are turned.
    if (categories.size() > 16)
        x->setLabelsAngle(-90);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    auto* y = new QValueAxis;
    y->setRange(0, yMax);
    y->setTitleText(yTitle);
    // The axis runs from zero, with whole-number labels; applyNiceNumbers may move the top above
    // yMax to a round value.
    y->setLabelFormat(QStringLiteral("%d"));
    y->applyNiceNumbers();
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
}
} // namespace

QChart* LevelCharts::waitingTimes(const ServiceLevels& levels)
{
    QChart* chart = newChart(QObject::tr("How long customers waited"));
    // A histogram drawn as a stepped area over a minutes axis: thirty bars would leave their labels no
    // room, a value axis names every fifth minute.
    auto* upper = new QLineSeries;
    // Each bucket i becomes the two points (i,v) and (i+1,v), so the line is flat across its
    // minute and steps at the next. Buckets [3,5] give (0,3), (1,3), (1,5), (2,5).
    qint64 top = 0;
    const int n = int(levels.waitMinutes.size());
    for (int i = 0; i < n; ++i) {
        const double v = double(levels.waitMinutes[size_t(i)]);
        upper->append(i, v);
        upper->append(i + 1, v);
        top = std::max(top, levels.waitMinutes[size_t(i)]);
    }
    auto* lower = new QLineSeries;
    lower->append(0, 0);
    // The lower edge runs along zero over the same span, at least one wide so an empty histogram
    // still has an area.
    lower->append(std::max(n, 1), 0);
    auto* area = new QAreaSeries(upper, lower);
    // The area does not own its lines: they go with it, and so with the chart.
    upper->setParent(area);
    lower->setParent(area);
    area->setName(QObject::tr("Customers"));
    area->setColor(QColor(0x20, 0x9f, 0xdf));
    area->setBorderColor(QColor(0x10, 0x70, 0xa0));
    chart->addSeries(area);
    chart->legend()->hide();
    auto* x = new QValueAxis;
    x->setRange(0, std::max(n, 1));
    x->setTickType(QValueAxis::TicksDynamic);
    x->setTickAnchor(0);
    x->setTickInterval(5);
    x->setLabelFormat(QStringLiteral("%d"));
    // The last bucket gathers n−1 minutes or more, and the title says so.
    x->setTitleText(n > 1 ? QObject::tr("Minutes waited (the last step: %1 or more)").arg(n - 1)
                          : QObject::tr("Minutes waited"));
    chart->addAxis(x, Qt::AlignBottom);
    area->attachAxis(x);
    auto* y = new QValueAxis;
    // The top is at least 1, so an all-zero histogram still has a usable axis range.
    y->setRange(0, std::max<double>(top, 1));
    y->setTitleText(QObject::tr("Customers"));
    y->setLabelFormat(QStringLiteral("%d"));
    y->applyNiceNumbers();
    chart->addAxis(y, Qt::AlignLeft);
    area->attachAxis(y);
    return chart;
}

QChart* LevelCharts::perHour(const ServiceLevels& levels)
{
    QChart* chart = newChart(QObject::tr("Arrivals and calls per hour"));
    // The hours with anything in them, from the first to the last; the working day when all are empty.
    int first = 24, last = -1;
    for (const LevelHour& h : levels.perHour)
        if (h.arrivals > 0 || h.calls > 0) {
            first = std::min(first, h.hour);
            last = std::max(last, h.hour);
        }
    if (last < 0) {
        first = 8;
        last = 17;
    }
    auto* arrivals = new QBarSet(QObject::tr("Tickets taken"));
    auto* calls = new QBarSet(QObject::tr("Numbers called"));
    QStringList categories;
    qint64 top = 0;
    // Each hour from first to last gets a category even when perHour lacks it, with zeros. Data at
    // 9 and 12 gives 09, 10, 11 and 12.
    for (int hour = first; hour <= last; ++hour) {
        const auto it = std::find_if(levels.perHour.begin(), levels.perHour.end(),
                                     [hour](const LevelHour& h) { return h.hour == hour; });
        const qint64 a = it != levels.perHour.end() ? it->arrivals : 0;
        const qint64 c = it != levels.perHour.end() ? it->calls : 0;
        *arrivals << double(a);
        *calls << double(c);
        top = std::max({top, a, c});
        categories << QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0'));
    }
    auto* series = new QBarSeries;
    series->append(arrivals);
    series->append(calls);
    attach(chart, series, categories, QObject::tr("Hour of the day"), QObject::tr("Customers"),
           std::max<double>(top, 1));
    return chart;
}

QChart* LevelCharts::withinTargetPerDay(const ServiceLevels& levels)
{
    QChart* chart = newChart(QObject::tr("Called within the target wait, per day"));
    auto* set = new QBarSet(QObject::tr("Within target"));
    QStringList categories;
    for (const LevelDay& d : levels.perDay) {
        // One decimal, as the table shows it.
        *set << std::round(d.withinTargetPct.value_or(0) * 10) / 10;
        categories << d.day.toString(QStringLiteral("dd/MM"));
    }
    auto* series = new QBarSeries;
    series->append(set);
    series->setBarWidth(0.7);
    // Value labels are shown only up to 31 days, as beyond that they crowd.
    series->setLabelsVisible(levels.perDay.size() <= 31);
    series->setLabelsFormat(QStringLiteral("@value %"));
    series->setLabelsPosition(QAbstractBarSeries::LabelsInsideEnd);
    chart->legend()->hide();
    // The axis is fixed at 100 so the days compare on one scale.
    attach(chart, series, categories, QObject::tr("Day"), QObject::tr("% within target"), 100);
    return chart;
}
