#pragma once

#include <QByteArray>

#include <array>
#include <optional>

struct SoundSettings;

// One queued sound: which table entry, whether it still waits to be played, and its language code.
struct SoundItem
{
    qint16 entry = 0;
    qint16 pending = 0;
    qint16 language = 0;
    // Which announcement the item belongs to: a full queue drops whole announcements only.
    quint32 announcement = 0;
};

// The sound queue of the announcements: a ring of 200 slots that the composer writes and the player
// reads, with the three sound tables that turn a queued entry into a wave file. Neither side checks
// the other, but a full ring never cuts an announcement: the oldest whole announcements that have not
// started playing give way to the new one (or the new one, when nothing else can).
class SoundQueue
{
public:
    static constexpr int kSlots = 200;
    static constexpr int kEntries = 51;
    static constexpr int kTables = 3;

    // The sound table of a language code: 2 (English) table 1, 1 (Chinese) table 2, any other table 0.
    static int tableOf(qint16 language);

    // Copies items 0 to 50 of the three speaker lists into the tables (missing items give empty paths).
    void buildTables(const SoundSettings& settings);
    // Both positions to 1 and every slot free.
    void reset();
    // The items appended from now on are one announcement (a call in all its languages).
    void beginAnnouncement();
    // Writes an item of the current announcement at the write position, pending, and moves the position
    // on (200 wraps to 1). When that slot still waits to be played the ring is full: the oldest
    // announcements not yet begun are dropped whole, oldest first, and the pending items behind them
    // move up; when none is left to drop but the one playing, the new announcement is dropped whole.
    // False when anything was dropped.
    bool append(qint16 entry, qint16 language);
    // True when no slot is pending.
    bool isIdle() const;
    // The file of an entry in the table of a language code; empty when the entry has none.
    QByteArray path(qint16 language, qint16 entry) const;

    struct Taken
    {
        int slot;
        SoundItem item;
        QByteArray path;
    };
    // The item at the read position if it is pending: marks it played and moves the read position on.
    std::optional<Taken> takeNext();
    // The read position, wrapped to 1 when it has run past the last slot.
    int wrappedReadPos();

    SoundItem& slot(int i) { return m_slots[i]; }
    const SoundItem& slot(int i) const { return m_slots[i]; }

    qint16 WritePos = 1;
    qint16 ReadPos = 1;
    // Set by the watch timer: true when the queue held nothing pending at its last tick.
    bool soundIdle = true;
    // Items written since start, and those of them dropped before they were played; whole
    // announcements dropped.
    quint64 appended = 0;
    quint64 dropped = 0;
    quint64 droppedAnnouncements = 0;

private:
    // The oldest announcement with items waiting that may be dropped (not the one playing, not the one
    // being written); 0 when there is none.
    quint32 oldestDroppable() const;
    // Takes every pending item of an announcement out; the pending items behind it close up from the
    // read position, and the write position follows them.
    void remove(quint32 announcement);
    bool makeRoom();

    std::array<SoundItem, kSlots + 1> m_slots{}; // slot 0 unused
    std::array<std::array<QByteArray, kEntries>, kTables> m_tables{};
    quint32 m_lastAnnouncement = 0;
    quint32 m_current = 0;
    // The announcement of the item the player took last: while it has items waiting it is being said.
    quint32 m_playing = 0;
    // The current announcement was dropped whole: the rest of its items go too.
    bool m_currentDropped = false;
};
