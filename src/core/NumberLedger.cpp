#include "core/NumberLedger.h"

#include "core/DayCopies.h"

#include "core/AtomicFile.h"
#include "core/DayFile.h"
#include "core/HallEvent.h"
#include "core/TicketIdFile.h"
#include "platform/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

NumberLedger::NumberLedger(HallState& hall, Clock& clock, DataDir dir, QObject* parent)
    : QObject(parent), m_hall(hall), m_clock(clock), m_dir(std::move(dir))
{
}

NumberLedger::~NumberLedger() = default;

void NumberLedger::keepTicketIds()
{
    m_ids = std::make_unique<TicketIdFile>(m_dir.filePath(QLatin1String(TicketIdFile::kFileName)));
}

QString NumberLedger::todayFilePath() const
{
    return m_dir.filePath(DayFile::fileName(m_clock.now().date()));
}

QString NumberLedger::previousPath(const QString& dayFilePath)
{
    return dayFilePath + QStringLiteral(".previous");
}

bool NumberLedger::SaveNum()
{
    const quint64 changes = m_hall.dayChanges;
    const QDate today = m_clock.now().date();
    DayFile::serialize(m_hall.queues, m_hall.locks, today, m_serialized);
    if (!save(m_dir.filePath(DayFile::fileName(today)), today))
        return false;
    m_savedChanges = changes;
    return true;
}

bool NumberLedger::saveIfChanged()
{
    // Taken before the state is read: a change made while saving moves the count past it.
    const quint64 changes = m_hall.dayChanges;
    const QDate today = m_clock.now().date();
    const QString path = m_dir.filePath(DayFile::fileName(today));
    DayFile::serialize(m_hall.queues, m_hall.locks, today, m_serialized);
    if (!m_lastSaveFailed && path == m_savedPath && m_serialized == m_saved) {
        // The numbers stand as saved, but a ticket may have taken a slot that held the same number.
        if (!saveIds(today))
            return false;
        m_savedChanges = changes;
        return true;
    }
    if (!save(path, today))
        return false;
    m_savedChanges = changes;
    return true;
}

bool NumberLedger::saveIfMarked()
{
    if (!m_lastSaveFailed && m_savedChanges == m_hall.dayChanges)
        return true;
    return saveIfChanged();
}

void NumberLedger::saveFailedWith(const QString& message)
{
    // Told once an episode: while the disk stays full every press tries again.
    if (!m_lastSaveFailed) {
        qCWarning(lcLedger).noquote() << message;
        m_lastSaveFailed = true;
        emit saveFailed(message);
    } else {
        qCDebug(lcLedger).noquote() << message;
    }
}

bool NumberLedger::saveIds(const QDate& day)
{
    if (!m_ids || m_savesHeld)
        return true;
    QString error;
    if (m_ids->save(m_hall.queues, day, &error))
        return true;
    // A ticket whose id is not on disk could see its id handed to another after a restart.
    saveFailedWith(tr("The ticket id file %1 could not be saved (%2); the numbers are kept in memory and "
                      "the next save tries again.")
                       .arg(m_ids->path(), error));
    return false;
}

bool NumberLedger::save(const QString& path, const QDate& day)
{
    if (m_savesHeld) {
        qCInfo(lcLedger) << "today's day file is not loaded yet; not saving";
        return false;
    }
    // The ids first: the file names the day file's state they belong to, and keeps the ids of the day
    // file still on disk, so a crash between the two writes leaves ids for whichever day file stands.
    if (!saveIds(day))
        return false;
    QString error;
    // Only a file this ledger knows to be whole becomes the previous generation.
    const QString previous = path == m_goodPath ? previousPath(path) : QString();
    if (!AtomicFile::write(path, m_serialized, &error, previous)) {
        saveFailedWith(tr("The day file %1 could not be saved (%2); the numbers are kept in memory "
                          "and the next save tries again.")
                           .arg(path, error));
        return false;
    }
    if (m_ids)
        m_ids->dayFileWritten();
    // The two buffers trade places: what was written is kept for the comparison, and the next save
    // serializes into the older one's allocation.
    m_saved.swap(m_serialized);
    if (m_savedPath != path) {
        // A new day: yesterday's previous generation has served its purpose.
        if (!m_savedPath.isEmpty())
            QFile::remove(previousPath(m_savedPath));
        m_savedPath = path;
    }
    m_goodPath = path;
    qCDebug(lcLedger) << "saved" << path;
    if (m_lastSaveFailed) {
        m_lastSaveFailed = false;
        qCInfo(lcLedger) << "day file saved again" << path;
        emit saveRecovered();
    }
    return true;
}

void NumberLedger::loadRestoredDay()
{
    m_restoring = true;
    LoadNum();
    m_restoring = false;
}

void NumberLedger::assignIds(const QDate& day)
{
    if (!m_ids)
        return;
    if (m_ids->assign(m_hall.queues, day, m_restoring) > 0 && !m_savesHeld) {
        // New ids are on disk before an event can carry them, so a restart never hands them out again.
        QString error;
        if (!m_ids->save(m_hall.queues, day, &error))
            qCWarning(lcLedger).noquote()
                << "the ticket id file" << m_ids->path() << "could not be saved:" << error;
    }
}

void NumberLedger::LoadNum()
{
    m_hall.dayChanged();
    m_savesHeld = false;
    m_goodPath.clear();
    const QDate today = m_clock.now().date();
    const QString path = m_dir.filePath(DayFile::fileName(today));
    dropOldGenerations(today);
    if (m_ids)
        m_ids->read(m_hall.queues);
    // Read once at start and once a day: the buffer goes when the day is parsed rather than hold the
    // file's size for the rest of the day.
    QByteArray content;
    QString why;
    const auto read = AtomicFile::readWhole(path, &content, kMaxDayFileBytes, &why);
    if (read == AtomicFile::ReadResult::Read) {
        why = DayFile::damage(content);
        // A file of another day under today's name starts a new day, unless this ledger's own previous
        // generation shows that today's file was of today: then its day key is damage like any other.
        if (why.isEmpty() && DayFile::dayKeyOf(content) != DayFile::dayKey(today) &&
            previousIsOfToday(previousPath(path), today))
            why = tr("its day key is of another day, but the generation before it is of today");
        if (why.isEmpty()) {
            const auto key = DayFile::parse(content, today, m_hall.queues, m_hall.locks);
            emit locksLoaded();
            m_goodPath = path;
            if (key == DayFile::DayKey::Differs) {
                qCWarning(lcLedger) << "day file" << path << "belongs to another day; starting a new day";
                DayReset();
            } else {
                assignIds(today);
                qCInfo(lcLedger) << "restored" << path;
            }
            return;
        }
    }
    if (read == AtomicFile::ReadResult::Missing) {
        // A save cut short between its two renames leaves the previous generation alone; a damaged file
        // set aside at an earlier start leaves its numbers. Either way the day was under way.
        if (!QFileInfo::exists(previousPath(path)) && setAside(today).isEmpty()) {
            qCInfo(lcLedger) << "no day file for today, starting a new day:" << path;
            DayReset();
            return;
        }
        why = tr("missing");
    }
    recover(path, read, content, why);
}

void NumberLedger::recover(const QString& path, AtomicFile::ReadResult read, const QByteArray& content,
                           const QString& why)
{
    const QDateTime now = m_clock.now();
    const QDate today = now.date();

    // Its numbers may still be recovered by hand; the day goes on in a new file beside it.
    QString aside;
    bool moved = true;
    if (read != AtomicFile::ReadResult::Missing) {
        aside = path +
                (read == AtomicFile::ReadResult::Unreadable ? QStringLiteral(".unreadable-")
                                                            : QStringLiteral(".damaged-")) +
                now.toString(QStringLiteral("HHmmss"));
        moved = QFile::rename(path, aside);
    }

    // Everything that shows how far the day's numbering went: the file itself, files set aside at
    // earlier starts today, and the previous generation.
    DayFile::Issued known;
    if (read == AtomicFile::ReadResult::Read)
        known.include(DayFile::issued(content));
    for (const QString& other : setAside(today)) {
        QByteArray bytes;
        if (AtomicFile::readWhole(m_dir.filePath(other), &bytes, kMaxDayFileBytes) ==
            AtomicFile::ReadResult::Read)
            known.include(DayFile::issued(bytes));
    }
    const QString previous = previousPath(path);
    QByteArray previousBytes;
    const bool previousOfToday =
        AtomicFile::readWhole(previous, &previousBytes, kMaxDayFileBytes) == AtomicFile::ReadResult::Read &&
        DayFile::damage(previousBytes).isEmpty() &&
        DayFile::dayKeyOf(previousBytes) == DayFile::dayKey(today);

    // The queues as the last whole generation left them; without one, what the damaged file's own
    // fields give, as the reader takes them.
    clearDay();
    QString from;
    if (previousOfToday) {
        DayFile::parse(previousBytes, today, m_hall.queues, m_hall.locks);
        known.include(DayFile::issued(previousBytes));
        from = previous;
    } else if (read == AtomicFile::ReadResult::Read) {
        // Read field by field, a damaged file may leave slots its write position would hand out again;
        // the numbering below goes past them.
        DayFile::parse(content, today, m_hall.queues, m_hall.locks);
    }
    emit locksLoaded();
    // Held before the ids are saved: a file that could not be set aside is not to be written over.
    m_savesHeld = !moved;
    assignIds(today);

    QStringList next;
    for (int k = 1; k <= QueueState::kKeys; ++k) {
        QueueRecord& q = m_hall.queues.KeyQueue[k];
        int pos = std::max(known.next[size_t(k)], 1) + kRecoveryMargin;
        if (pos > QueueRecord::kSlots)
            pos = (pos - 1) % QueueRecord::kSlots + 1;
        q.WritePos = qint16(pos);
        next << QStringLiteral("key %1 at %2").arg(k).arg(pos, 4, 10, QLatin1Char('0'));
    }
    m_hall.queues.IssueCounter =
        qint16(std::max<int>(m_hall.queues.IssueCounter, known.issueCounter) + kRecoveryMargin);

    const QString source = from.isEmpty() ? tr("no whole earlier generation, so from what could be read")
                                          : tr("from the previous generation %1").arg(from);
    QString message;
    if (read == AtomicFile::ReadResult::Missing)
        message = tr("Today's day file %1 is missing, but the day was under way; it goes on %2, with %3 "
                     "(past every number handed out, with a margin of %4).")
                      .arg(path, source, next.join(QStringLiteral(", ")))
                      .arg(kRecoveryMargin);
    else if (moved)
        message = tr("Today's day file %1 is damaged (%2); it was kept as %3. The day goes on %4, with %5 "
                     "(past every number handed out, with a margin of %6).")
                      .arg(path, why, aside, source, next.join(QStringLiteral(", ")))
                      .arg(kRecoveryMargin);
    else
        message = tr("Today's day file %1 is damaged (%2) and cannot be set aside; the day is not saved "
                     "until it is removed.")
                      .arg(path, why);
    qCWarning(lcLedger).noquote() << message;
    emit dayFileUnreadable(message);
}

QStringList NumberLedger::setAside(const QDate& today) const
{
    const QString name = DayFile::fileName(today);
    return QDir(m_dir.path())
        .entryList({name + QStringLiteral(".damaged-*"), name + QStringLiteral(".unreadable-*")},
                   QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot);
}

bool NumberLedger::previousIsOfToday(const QString& previous, const QDate& today)
{
    QByteArray bytes;
    return AtomicFile::readWhole(previous, &bytes, kMaxDayFileBytes) == AtomicFile::ReadResult::Read &&
           DayFile::damage(bytes).isEmpty() && DayFile::dayKeyOf(bytes) == DayFile::dayKey(today);
}

void NumberLedger::dropOldGenerations(const QDate& today)
{
    const QString mine = DayFile::fileName(today) + QStringLiteral(".previous");
    const QDir dir(m_dir.path());
    for (const QString& name : dir.entryList({QStringLiteral("??????num.txt.previous")}, QDir::Files)) {
        if (name != mine)
            QFile::remove(dir.filePath(name));
    }
}

void NumberLedger::clearDay()
{
    auto& q = m_hall.queues;
    for (int t = 1; t <= QueueState::kTables; ++t)
        q.TableQueue[t].clear();
    for (int k = 1; k <= QueueState::kKeys; ++k)
        q.KeyQueue[k].clear();
    q.IssueCounter = 1;
    m_hall.dayChanged();
    m_hall.ReportPrinted = false;
    m_hall.ScheduleDone.fill(false);
}

void NumberLedger::DayReset()
{
    clearDay();
    emit dayResetDone();
    for (auto& line : m_hall.queues.boardLines)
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

void NumberLedger::newDay()
{
    qCInfo(lcLedger) << "midnight: new day";
    DayReset();
    if (m_events)
        m_events->onHallEvent(HallEvent::newDay());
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
