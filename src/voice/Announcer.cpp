#include "voice/Announcer.h"

#include "platform/Logging.h"
#include "voice/SoundPlayer.h"
#include "voice/SoundQueue.h"
#include "voice/SoundSettings.h"

namespace {
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The value of the leading digits after blanks are dropped, 0 when there are none.
int leadingValue(const QByteArray& text)
{
    int value = 0;
    for (char c : text) {
        if (c == ' ')
            continue;
        if (!isDigit(c))
            break;
        value = std::min(value * 10 + (c - '0'), 1000000);
    }
    return value;
}

// Each digit of a field as its entry; blanks, and the "A"/"F" fillers of a number, say nothing. Other
// characters have no sound and are passed over.
void appendDigits(QList<qint16>& out, const QByteArray& field)
{
    for (char c : field) {
        if (isDigit(c))
            out.append(qint16(c - '0'));
    }
}
} // namespace

Announcer::Announcer(SoundQueue& queue, SoundPlayer& player, std::function<const SoundSettings&()> settings)
    : m_queue(queue), m_player(player), m_settings(std::move(settings))
{
}

QList<qint16> Announcer::callEntries(const QByteArray& formats, quint8 Language, bool joinNumber)
{
    const QByteArray counter = formats.mid(0, 2);
    const QByteArray number = formats.mid(2, 7);
    const QByteArray floor = formats.mid(9, 2);
    QList<qint16> out;
    if (number == "FFFFFFF" || number == "AAAAAAA")
        return out;
    out.append(kBeforeNumber);
    appendDigits(out, number);
    out.append(kBeforeCounter);
    const int counterValue = leadingValue(counter.trimmed());
    // Counters of 40 and more have no word of their own and are said digit by digit.
    if (joinNumber && counterValue >= 10 && counterValue + kJoinedCounterBase < SoundQueue::kEntries)
        out.append(qint16(counterValue + kJoinedCounterBase));
    else
        appendDigits(out, counter);
    if (!floor.isEmpty() && leadingValue(floor + "0") != 0) {
        out.append(kBeforeFloor);
        appendDigits(out, floor);
    }
    if (Language == kChinese)
        out.append(kClosing);
    return out;
}

Announcer::Whole::Whole(Announcer& announcer) : m_announcer(announcer)
{
    if (m_announcer.m_wholeDepth++ == 0)
        m_announcer.m_queue.beginAnnouncement();
}

Announcer::Whole::~Whole()
{
    --m_announcer.m_wholeDepth;
}

void Announcer::queue(qint16 entry, quint8 Language)
{
    const quint64 before = m_queue.droppedAnnouncements;
    if (m_queue.append(entry, Language) || m_queue.droppedAnnouncements == before)
        return;
    // Calls come faster than they can be said: the oldest announcements give way whole. Said once, then
    // now and then.
    const quint64 n = m_queue.droppedAnnouncements;
    if (before == 0 || n / kDropReportEvery != before / kDropReportEvery)
        qCWarning(lcVoice).noquote()
            << QStringLiteral("the sound queue is full: calls come faster than they can be announced; %1 "
                              "announcements (%2 items) dropped whole so far")
                   .arg(n)
                   .arg(m_queue.dropped);
}

bool Announcer::PlayFormatNewNotify(const QByteArray&, quint8 Language)
{
    // The chime opens an announcement unless the caller holds one open.
    if (m_wholeDepth == 0)
        m_queue.beginAnnouncement();
    queue(kChime, Language);
    if (m_player.mode() != AudioDevice::Mode::Playing)
        m_player.Command1_Click();
    return true;
}

bool Announcer::PlayCallNewModify(const QByteArray& formats, quint8 Language)
{
    for (qint16 entry : callEntries(formats, Language, m_settings().joinNumber()))
        queue(entry, Language);
    if (m_player.mode() == AudioDevice::Mode::NotOpen)
        m_player.Command1_Click();
    return true;
}

QByteArray Announcer::formatT1(int counter, const QByteArray& number)
{
    return QByteArray::number(counter).rightJustified(2, ' ') + number;
}

QByteArray Announcer::formatT2(int counter, const QByteArray& number, const QByteArray& floor)
{
    return formatT1(counter, number) + "   " + floor;
}

QList<quint8> Announcer::languageCodes() const
{
    const SoundSettings& s = m_settings();
    QList<quint8> codes;
    const quint8 byBox[SoundSettings::kLists] = {kVietnamese, kEnglish, kChinese};
    for (int i = 0; i < SoundSettings::kLists; ++i) {
        if (s.languageTicked(i))
            codes.append(byBox[i]);
    }
    return codes;
}

bool Announcer::versionTicked() const
{
    return m_settings().version();
}

void Announcer::announce(int counter, const QByteArray& number, const QByteArray& floor)
{
    const Whole call(*this);
    for (quint8 code : languageCodes()) {
        PlayFormatNewNotify(formatT1(counter, number), code);
        PlayCallNewModify(formatT2(counter, number, floor), code);
    }
}
