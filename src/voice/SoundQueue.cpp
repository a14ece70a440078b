/*
 * Keeps the announcement ring in slots 1 to 200 with separate write and read positions, and tags
 * each item with its announcement's id. append writes at the write position. When that slot is
 * still pending, it frees room by removing whole announcements from the oldest on, sparing the one
 * being played and the one being written. remove closes the gap by copying the remaining pending
 * items back to back from the read position. takeNext reads items in order and records which
 * announcement is playing.
 */
#include "voice/SoundQueue.h"

#include "voice/SoundSettings.h"

int SoundQueue::tableOf(qint16 language)
{
    // Codes 0, 1 and 2 map to tables 0, 2 and 1.
    return language == 2 ? 1 : language == 1 ? 2 : 0;
}

void SoundQueue::buildTables(const SoundSettings& settings)
{
    for (int t = 0; t < kTables; ++t) {
        const auto& list = settings.lstSpeaKer[t];
        for (int k = 0; k < kEntries; ++k)
            m_tables[t][k] = k < list.size() ? list[k] : QByteArray();
    }
}

void SoundQueue::reset()
{
    WritePos = 1;
    ReadPos = 1;
    m_slots.fill(SoundItem{});
    m_playing = 0;
}

void SoundQueue::beginAnnouncement()
{
    m_current = ++m_lastAnnouncement;
    if (m_current == 0) // wrapped after four billion: 0 means none
        m_current = ++m_lastAnnouncement;
    m_currentDropped = false;
}

quint32 SoundQueue::oldestDroppable() const
{
    // Ids grow with time, and the pending items lie in the order they were written from the read
    // position on: the first one found is the oldest.
    const int start = ReadPos >= 1 && ReadPos <= kSlots ? ReadPos : 1;
    // at % kSlots + 1 steps 199 to 200 and 200 to 1, so the scan visits every slot once, starting
    // at the read position.
    for (int n = 0, at = start; n < kSlots; ++n, at = at % kSlots + 1) {
        const SoundItem& s = m_slots[at];
        if (s.pending != 0 && s.announcement != m_playing && s.announcement != m_current)
            return s.announcement;
    }
    return 0;
}

void SoundQueue::remove(quint32 announcement)
{
    const int start = wrappedReadPos();
    int to = start;
    int kept = 0;
    // Example: with the read position at 5 and pending ids 3, 4, 3 in slots 5 to 7, remove(3)
    // moves id 4 to slot 5, clears every other slot and sets the write position to 6.
    for (int n = 0, at = start; n < kSlots; ++n, at = at % kSlots + 1) {
        const SoundItem s = m_slots[at];
        if (s.pending == 0)
            continue;
        if (s.announcement == announcement) {
            ++dropped;
            continue;
        }
        m_slots[to] = s;
        to = to % kSlots + 1;
        ++kept;
    }
    for (int n = kept, at = to; n < kSlots; ++n, at = at % kSlots + 1)
        m_slots[at] = SoundItem{};
    WritePos = qint16(to);
}

bool SoundQueue::makeRoom()
{
    // The write slot is still pending only when writing has come round to items not yet read, that
    // is, when the ring is full.
    while (m_slots[WritePos].pending != 0) {
        const quint32 oldest = oldestDroppable();
        if (oldest == 0) {
            // Nothing left to drop but the announcement being said: the new one goes, whole.
            remove(m_current);
            // This flag makes append refuse the rest of this announcement's items, so it never
            // plays in part.
            m_currentDropped = true;
            ++droppedAnnouncements;
            return false;
        }
        remove(oldest);
        ++droppedAnnouncements;
    }
    return true;
}

bool SoundQueue::append(qint16 entry, qint16 language)
{
    if (m_current == 0)
        beginAnnouncement();
    if (WritePos < 1 || WritePos > kSlots)
        WritePos = 1;
    ++appended;
    const quint64 droppedBefore = droppedAnnouncements;
    if (m_currentDropped || !makeRoom() || m_slots[WritePos].pending != 0) {
        ++dropped;
        return false;
    }
    m_slots[WritePos] = SoundItem{entry, 1, language, m_current};
    WritePos = WritePos >= kSlots ? 1 : qint16(WritePos + 1);
    // True only when this call dropped no announcement, so the caller learns of every drop,
    // including older announcements removed to make way.
    return droppedAnnouncements == droppedBefore;
}

bool SoundQueue::isIdle() const
{
    for (int i = 1; i <= kSlots; ++i) {
        if (m_slots[i].pending != 0)
            return false;
    }
    return true;
}

QByteArray SoundQueue::path(qint16 language, qint16 entry) const
{
    if (entry < 0 || entry >= kEntries)
        return {};
    return m_tables[tableOf(language)][entry];
}

int SoundQueue::wrappedReadPos()
{
    if (ReadPos > kSlots || ReadPos < 1)
        ReadPos = 1;
    return ReadPos;
}

std::optional<SoundQueue::Taken> SoundQueue::takeNext()
{
    const int at = wrappedReadPos();
    SoundItem& s = m_slots[at];
    if (s.pending == 0)
        return std::nullopt;
    Taken taken{at, s, path(s.language, s.entry)};
    s.pending = 0;
    // Recording this announcement exempts it from dropping while its remaining items wait.
    m_playing = s.announcement;
    // The read position may reach 201 here; wrappedReadPos brings it back to 1 on the next read.
    ++ReadPos;
    return taken;
}
