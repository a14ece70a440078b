#include "branch/BranchClock.h"

#include "config/Configuration.h"
#include "core/HallState.h"
#include "core/NumberLedger.h"
#include "link/Poller.h"
#include "platform/Logging.h"
#include "reports/Statistics.h"

BranchClock::BranchClock(Parts parts, QObject* parent)
    : QObject(parent), m_parts(parts), m_tmrReset(parts.clock, this), m_tmrTime(parts.clock, this)
{
    m_tmrReset.setObjectName(QStringLiteral("tmrReset"));
    m_tmrTime.setObjectName(QStringLiteral("tmrTime"));
    // Both tick on the idle hall's shared second, not on wake-ups of their own.
    m_tmrReset.setCoarse(true);
    m_tmrTime.setCoarse(true);
    connect(&m_tmrReset, &ClockTimer::timeout, this, &BranchClock::autoSaveTick);
    m_tmrTime.setInterval(kClockInterval);
    connect(&m_tmrTime, &ClockTimer::timeout, this, [this] {
        // Disabled while it runs, so a slow tick (printing) cannot run into the next.
        m_tmrTime.setEnabled(false);
        clockTick();
        if (!m_stopped)
            m_tmrTime.setEnabled(true);
    });
}

void BranchClock::start()
{
    m_stopped = false;
    m_tmrReset.setInterval(kAutoSaveInterval);
    m_tmrReset.setEnabled(true);
    m_tmrTime.setEnabled(true);
}

void BranchClock::stopAutoSave()
{
    m_tmrReset.setInterval(std::chrono::milliseconds(0));
    m_tmrReset.setEnabled(false);
}

void BranchClock::stop()
{
    m_stopped = true;
    stopAutoSave();
    m_tmrTime.setEnabled(false);
}

void BranchClock::autoSaveTick()
{
    m_parts.poller.readmitSilentUnits();
    m_parts.ledger.SaveNum();
}

void BranchClock::clockTick()
{
    HallState& hall = m_parts.hall;
    const QTime now = m_parts.clock.now().time();
    const bool midnight = now.hour() == 0 && now.minute() == 0;
    if (hall.MidnightArmed && midnight) {
        hall.MidnightArmed = false;
        m_parts.ledger.newDay();
    } else if (!midnight) {
        hall.MidnightArmed = true;
    }

    // The working-hours time points do not depend on the daily report: a branch that prints none (its
    // print time 00:00, the default) still rings its timed sounds.
    const std::optional<QTime> printTime = m_parts.statistics.printTime().printTime();
    const bool reportSet =
        printTime && printTime->isValid() && !(printTime->hour() == 0 && printTime->minute() == 0);
    if (reportSet && now.hour() == printTime->hour() && now.minute() == printTime->minute() &&
        !hall.ReportPrinted)
        hall.ReportPrinted = m_parts.statistics.printDailyReport();
    for (int point : {0, 2, 3, 1})
        hall.ScheduleDone[point] = m_parts.config.checkTimePoint(point, hall.ScheduleDone[point]);
}
