#include "core/NumberLedger.h"

#include "core/DayCopies.h"

#include "core/AtomicFile.h"
#include "core/DayFile.h"
#include "core/HallEvent.h"
#include "platform/Logging.h"

#include <QFile>
#include <QFileInfo>

NumberLedger::NumberLedger(HallState& hall, Clock& clock, DataDir dir, QObject* parent)
    : QObject(parent), m_hall(hall), m_clock(clock), m_dir(std::move(dir))
{
}

QString NumberLedger::todayFilePath() const
{
    return m_dir.filePath(DayFile::fileName(m_clock.now().date()));
}

bool NumberLedger::SaveNum()
{
    const QDate today = m_clock.now().date();
    DayFile::serialize(m_hall.queues, m_hall.locks, today, m_serialized);
    return save(m_dir.filePath(DayFile::fileName(today)));
}

bool NumberLedger::saveIfChanged()
{
    const QDate today = m_clock.now().date();
    const QString path = m_dir.filePath(DayFile::fileName(today));
    DayFile::serialize(m_hall.queues, m_hall.locks, today, m_serialized);
    if (!m_lastSaveFailed && path == m_savedPath && m_serialized == m_saved)
        return true;
    return save(path);
}

bool NumberLedger::save(const QString& path)
{
    if (m_savesHeld) {
        qCInfo(lcLedger) << "today's day file is not loaded yet; not saving";
        return false;
    }
    QString error;
    if (!AtomicFile::write(path, m_serialized, &error)) {
        const QString message = tr("The day file %1 could not be saved (%2); the numbers are kept in memory "
                                   "and the next save tries again.")
                                    .arg(path, error);
        qCWarning(lcLedger).noquote() << message;
        m_lastSaveFailed = true;
        emit saveFailed(message);
        return false;
    }
    // The two buffers trade places: what was written is kept for the comparison, and the next save
    // serializes into the older one's allocation.
    m_saved.swap(m_serialized);
    if (m_savedPath != path)
        m_savedPath = path;
    qCDebug(lcLedger) << "saved" << path;
    if (m_lastSaveFailed) {
        m_lastSaveFailed = false;
        qCInfo(lcLedger) << "day file saved again" << path;
        emit saveRecovered();
    }
    return true;
}

void NumberLedger::LoadNum()
{
    m_savesHeld = false;
    const QDate today = m_clock.now().date();
    const QString path = m_dir.filePath(DayFile::fileName(today));
    // Read once at start and once a day: the buffer goes when the day is parsed rather than hold the
    // file's size for the rest of the day.
    QByteArray content;
    QString why;
    const auto read = AtomicFile::readWhole(path, &content, kMaxDayFileBytes, &why);
    if (read == AtomicFile::ReadResult::Unreadable) {
        // Its numbers may still be recovered by hand; the new day must not be saved over it.
        const QString aside =
            path + QStringLiteral(".unreadable-") + m_clock.now().toString(QStringLiteral("HHmmss"));
        const bool moved = QFile::rename(path, aside);
        const QString message =
            moved ? tr("Today's day file %1 cannot be read (%2); it was kept as %3 and a new day starts.")
                        .arg(path, why, aside)
                  : tr("Today's day file %1 cannot be read (%2) nor set aside; the day is not saved until it "
                       "is removed.")
                        .arg(path, why);
        qCWarning(lcLedger).noquote() << message;
        emit dayFileUnreadable(message);
        DayReset();
        m_savesHeld = !moved;
        return;
    }
    if (read == AtomicFile::ReadResult::Missing) {
        qCInfo(lcLedger) << "no day file for today, starting a new day:" << path;
        DayReset();
        return;
    }
    const auto key = DayFile::parse(content, today, m_hall.queues, m_hall.locks);
    emit locksLoaded();
    if (key == DayFile::DayKey::Differs) {
        qCWarning(lcLedger) << "day file" << path << "belongs to another day; starting a new day";
        DayReset();
    } else {
        qCInfo(lcLedger) << "restored" << path;
    }
}

void NumberLedger::DayReset()
{
    auto& q = m_hall.queues;
    for (int t = 1; t <= QueueState::kTables; ++t)
        q.TableQueue[t].clear();
    for (int k = 1; k <= QueueState::kKeys; ++k)
        q.KeyQueue[k].clear();
    q.IssueCounter = 1;
    m_hall.ReportPrinted = false;
    m_hall.ScheduleDone.fill(false);
    emit dayResetDone();
    for (auto& line : q.boardLines)
        line.clear();
}

bool NumberLedger::resetKeepingCopy(QString* status)
{
    const QDateTime now = m_clock.now();
    QString error;
    const QString copy = DayCopies::keep(m_dir, now.date(), now,
                                         DayFile::serialize(m_hall.queues, m_hall.locks, now.date()), &error);
    if (copy.isEmpty()) {
        qCWarning(lcLedger).noquote() << "Reset refused: the day as it stood cannot be copied:" << error;
        *status = tr("Reset not done: the day could not be copied first (%1).").arg(error);
        return false;
    }
    qCInfo(lcLedger).noquote() << "Reset pressed: the day as it stood is kept in" << copy;
    DayReset();
    if (m_events)
        m_events->onHallEvent(HallEvent::dayReset());
    *status = tr("Reset at %1; the day before it is kept (Restore Day among the maintenance buttons).")
                  .arg(now.time().toString(QStringLiteral("HH:mm:ss")));
    return true;
}

void NumberLedger::autoSaveTick()
{
    if (m_hooks.readmitSilentUnits)
        m_hooks.readmitSilentUnits();
    SaveNum();
}

void NumberLedger::clockTick()
{
    const QTime now = m_clock.now().time();
    if (m_hall.MidnightArmed && now.hour() == 0 && now.minute() == 0) {
        m_hall.MidnightArmed = false;
        qCInfo(lcLedger) << "midnight: new day";
        DayReset();
        if (m_events)
            m_events->onHallEvent(HallEvent::newDay());
    } else if (!(now.hour() == 0 && now.minute() == 0)) {
        m_hall.MidnightArmed = true;
    }

    // The working-hours time points do not depend on the daily report: a branch that prints none (its
    // print time 00:00, the default) still rings its timed sounds.
    const std::optional<QTime> printTime = m_hooks.reportPrintTime ? m_hooks.reportPrintTime() : std::nullopt;
    const bool reportSet =
        printTime && printTime->isValid() && !(printTime->hour() == 0 && printTime->minute() == 0);
    if (reportSet && now.hour() == printTime->hour() && now.minute() == printTime->minute() &&
        !m_hall.ReportPrinted) {
        m_hall.ReportPrinted = m_hooks.printDailyReport ? m_hooks.printDailyReport() : true;
    }
    if (m_hooks.checkTimePoint) {
        for (int point : {0, 2, 3, 1})
            m_hall.ScheduleDone[point] = m_hooks.checkTimePoint(point, m_hall.ScheduleDone[point]);
    }
}

void History::CountServedInFile(const QString& path, Counts& TableServedCount)
{
    QByteArray content;
    if (!AtomicFile::read(path, &content))
        return;
    DayFile::countServed(content, TableServedCount);
}

void History::CountServedInMonth(const DataDir& dir, int month, const QString& year, Counts& TableServedCount)
{
    const QString yy = year.right(2);
    const QString mm = QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'));
    for (int d = 1; d <= 31; ++d)
        CountServedInFile(dir.filePath(yy + mm + QStringLiteral("%1").arg(d, 2, 10, QLatin1Char('0')) +
                                       QStringLiteral("num.txt")),
                          TableServedCount);
}
