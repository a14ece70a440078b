#include "voice/SoundQueue.h"

#include "voice/SoundSettings.h"

int SoundQueue::tableOf(qint16 language)
{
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
}

bool SoundQueue::append(qint16 entry, qint16 language)
{
    if (WritePos < 1 || WritePos > kSlots)
        WritePos = 1;
    const bool overwrites = m_slots[WritePos].pending != 0;
    m_slots[WritePos] = SoundItem{entry, 1, language};
    WritePos = WritePos >= kSlots ? 1 : qint16(WritePos + 1);
    ++appended;
    if (overwrites)
        ++dropped;
    return !overwrites;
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
    ++ReadPos;
    return taken;
}
