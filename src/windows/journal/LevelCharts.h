#pragma once

#include "journal/ServiceLevels.h"

class QChart;

// The charts a manager would rather look at than read, each a new chart the caller owns.
namespace LevelCharts {
// How many customers waited 0-1, 1-2, ... minutes.
QChart* waitingTimes(const ServiceLevels& levels);
// Tickets taken and numbers called in each hour of the day (the hours the branch was busy).
QChart* perHour(const ServiceLevels& levels);
// The share of customers called within the target wait, day by day.
QChart* withinTargetPerDay(const ServiceLevels& levels);
} // namespace LevelCharts
