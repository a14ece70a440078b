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
};

// The sound queue of the announcements: a ring of 200 slots that the composer writes and the player
// reads, with the three sound tables that turn a queued entry into a wave file. Neither side checks
// the other: a full ring overwrites its oldest items.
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
    // Writes an item at the write position, pending, and moves the position on (200 wraps to 1). False
    // when that slot still held an item not yet played, which is lost (the ring is full).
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
    // Items written since start, and those of them overwritten before they were played.
    quint64 appended = 0;
    quint64 dropped = 0;

private:
    std::array<SoundItem, kSlots + 1> m_slots{}; // slot 0 unused
    std::array<std::array<QByteArray, kEntries>, kTables> m_tables{};
};
