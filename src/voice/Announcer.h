#pragma once

#include <QByteArray>
#include <QList>

#include <functional>

class SoundQueue;
class SoundPlayer;
struct SoundSettings;

// The announcement composer: turns one call into table entries on the sound queue and sets the player
// going. It never plays and never waits.
//
// The call descriptor `formats` has 11 characters: the counter right-aligned in 2, the ticket number
// in 7 (four digits and three blanks, or "FFFFFFF"/"AAAAAAA" for no number), the floor in 2.
class Announcer
{
public:
    // Language codes of the announcements, in the order calls are announced.
    static constexpr quint8 kVietnamese = 0;
    static constexpr quint8 kEnglish = 2;
    static constexpr quint8 kChinese = 1;

    enum Entry : qint16
    {
        kBeforeNumber = 10,
        kBeforeCounter = 11,
        kChime = 15,
        kBeforeFloor = 16,
        kClosing = 17,
        kJoinedCounterBase = 11, // counters 10..39 said as one word: entry = counter + 11
    };

    Announcer(SoundQueue& queue, SoundPlayer& player, std::function<const SoundSettings&()> settings);

    // What is queued while one lives is one announcement, which a full queue drops whole or not at all.
    // Without one, each chime begins an announcement and the sentence after it joins it.
    class Whole
    {
    public:
        explicit Whole(Announcer& announcer);
        ~Whole();
        Whole(const Whole&) = delete;
        Whole& operator=(const Whole&) = delete;

    private:
        Announcer& m_announcer;
    };

    // Queues the chime; starts the player when it is idle. Always true.
    bool PlayFormatNewNotify(const QByteArray& formats, quint8 Language);
    // Queues the sentence of a call; starts the player only when its device is not open. Always true.
    bool PlayCallNewModify(const QByteArray& formats, quint8 Language);

    // The entries PlayCallNewModify queues for a descriptor (without the chime).
    static QList<qint16> callEntries(const QByteArray& formats, quint8 Language, bool joinNumber);

    // For the call handling: T1 is the counter right-aligned in 2 and the 4-character number; T2 is T1,
    // three blanks and the floor text.
    static QByteArray formatT1(int counter, const QByteArray& number);
    static QByteArray formatT2(int counter, const QByteArray& number, const QByteArray& floor);
    // The codes of the ticked languages, in the order Vietnamese, English, Chinese.
    QList<quint8> languageCodes() const;
    // "Version 2.0": every next-number request is announced (not only every second one).
    bool versionTicked() const;
    // Announces a call: for each ticked language, PlayFormatNewNotify(T1) then PlayCallNewModify(T2).
    void announce(int counter, const QByteArray& number, const QByteArray& floor);

private:
    static constexpr quint64 kDropReportEvery = 100;
    void queue(qint16 entry, quint8 Language);

    SoundQueue& m_queue;
    SoundPlayer& m_player;
    std::function<const SoundSettings&()> m_settings;
    int m_wholeDepth = 0;
};
