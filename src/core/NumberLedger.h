#pragma once

#include "core/AtomicFile.h"
#include "core/HallState.h"
#include "platform/Clock.h"
#include "platform/DataDir.h"

#include <QObject>
#include <QTime>

#include <memory>
#include <optional>

class HallEventSink;
class TicketIdFile;

// Keeps the day's numbers across restarts: the day file, its saves and previous generation, the day
// reset and the copy kept at a Reset. When it saves and when the day changes is the branch's schedule.
class NumberLedger : public QObject
{
    Q_OBJECT
public:
    // Far above the largest day file; a file over it is not a day file.
    static constexpr qint64 kMaxDayFileBytes = 16 * 1024 * 1024;
    // How far past the last number a damaged day's files show the numbering goes on. Every ticket's
    // number is saved before the ticket leaves, so the damaged generation can hold at most what one
    // save added beyond the previous one: one number per key and press. Ten leaves room for several
    // presses in one save; a gap of ten harms nobody, a number handed out twice does.
    static constexpr int kRecoveryMargin = 10;

    NumberLedger(HallState& hall, Clock& clock, DataDir dir, QObject* parent = nullptr);
    ~NumberLedger() override;

    // Where the ledger raises the day's events (reset, new day, a copy restored); may be null.
    void setEventSink(HallEventSink* events) { m_events = events; }
    HallEventSink* eventSink() const { return m_events; }
    // From now on the tickets' ids are kept beside the day file (TicketIdFile): every save writes them
    // first, and LoadNum gives the loaded tickets the ids they had. Without it ids live in memory only.
    void keepTicketIds();
    QString todayFilePath() const;
    // The generation of a day file before its last save: "yymmddnum.txt.previous".
    static QString previousPath(const QString& dayFilePath);

    // Writes today's day file; on failure memory and the previous file stay as they are.
    bool SaveNum();
    // Writes today's day file when the day's state differs from what was last written, so that a number
    // is on disk before its ticket leaves: a crash never hands it out again.
    bool saveIfChanged();
    // Called with a new ticket's number in the queues, before the ticket is printed: true when the day
    // file holds it. The first failure of an episode is reported; the next success ends it.
    bool makeDurable() { return saveIfChanged(); }
    // Before each batch of frames: saveIfChanged when the day's change count (HallState::dayChanges) has
    // moved since the last save or the last save failed; otherwise nothing, not even a look at the clock.
    // Changes made without the count moving are saved by the next explicit or checked save.
    bool saveIfMarked();
    // Until LoadNum has run, SaveNum writes nothing: the empty queues of a start that has not read
    // today's file yet (or never will, when the start fails) must not replace it.
    void holdSavesUntilLoaded() { m_savesHeld = true; }
    // Restores today's day file, or runs the day reset when there is none or it is of another day. A
    // damaged file (one whose fields do not all read) is set aside and the day goes on from the
    // generation before it, numbering past everything either shows was handed out (recover()).
    void LoadNum();
    // LoadNum of a day file just replaced by an earlier copy: its tickets get new ids, since the ids they
    // had before may have been taken up again by events since.
    void loadRestoredDay();
    // The day reset: queues emptied, issue counter 1, flags cleared, board lines emptied.
    void DayReset();
    // The Reset button: the day as it stood is copied first (DayCopies), then the day reset runs. A Reset
    // whose copy cannot be written does not run. status gets what to tell the operator.
    bool resetKeepingCopy(QString* status);
    // Midnight: the day reset, and the new day told to the hall's events.
    void newDay();

    bool lastSaveFailed() const { return m_lastSaveFailed; }

signals:
    // The start-number dialog is to be shown (every day reset).
    void dayResetDone();
    void locksLoaded();
    void saveFailed(const QString& message);
    // Today's day file exists but cannot be read: it was set aside (or could not be) before a new day.
    void dayFileUnreadable(const QString& message);
    void saveRecovered();

private:
    HallState& m_hall;
    Clock& m_clock;
    DataDir m_dir;
    HallEventSink* m_events = nullptr;
    bool m_lastSaveFailed = false;
    bool m_savesHeld = false;
    // What was last written, and where; compared with the state before each batch of frames.
    QByteArray m_saved;
    QString m_savedPath;
    // HallState::dayChanges as it stood at the last save that wrote or found nothing new; none before
    // the first, so the first batch after a start compares.
    std::optional<quint64> m_savedChanges;
    // The day as it is now, serialized; kept between saves so that a save allocates nothing.
    QByteArray m_serialized;
    // The file at this path is one this ledger wrote or read whole: a save may keep it as the previous
    // generation. Empty until then.
    QString m_goodPath;
    // Writes the tickets' ids, then m_serialized to path (the day file of day).
    bool save(const QString& path, const QDate& day);
    // Writes the tickets' ids when they changed; a failure is a failed save (the ticket is not issued).
    bool saveIds(const QDate& day);
    // After the queues were read from a day file: the ids of its tickets, saved at once when new.
    void assignIds(const QDate& day);
    // The save failed: the operator is told once an episode.
    void saveFailedWith(const QString& message);
    std::unique_ptr<TicketIdFile> m_ids;
    bool m_restoring = false;
    // Today's file is missing with traces of the day beside it, damaged, or unreadable (read says which).
    void recover(const QString& path, AtomicFile::ReadResult read, const QByteArray& content,
                 const QString& why);
    // Empties the queues and the flags of the day, without the start-number dialog.
    void clearDay();
    static bool previousIsOfToday(const QString& previous, const QDate& today);
    // Today's day files set aside at earlier starts (".damaged-hhmmss", ".unreadable-hhmmss").
    QStringList setAside(const QDate& today) const;
    // Previous generations of other days' files.
    void dropOldGenerations(const QDate& today);
};

// The history readers of the monthly and period reports.
namespace History {
using Counts = std::array<qint32, 5>; // TableServedCount, index 1..4
void CountServedInFile(const QString& path, Counts& TableServedCount);
void CountServedInMonth(const DataDir& dir, int month, const QString& year, Counts& TableServedCount);
} // namespace History
