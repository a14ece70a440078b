#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

class RecordReader;

// The sound settings of the installation, kept in "sound.txt": the pool of wave files, the music list,
// the three speaker lists (item k of list t is entry k of sound table t), the announcement languages
// and the switches. List items are file paths as the file system's bytes.
struct SoundSettings
{
    static constexpr int kLists = 3;
    // The music volume slider runs 0..kVolumeMax; the music plays at (value - max) below full.
    static constexpr int kVolumeMax = 100;
    // The largest sound.txt that is read.
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;

    QList<QByteArray> lstFilename;
    QList<QByteArray> lstMusic;
    std::array<QList<QByteArray>, kLists> lstSpeaKer;
    // Check values: 0 clear, 1 ticked, 2 greyed.
    std::array<quint8, kLists> chkLanguage{};
    int HSVolume = kVolumeMax;
    quint8 chkPlayMusic = 0;
    quint8 chkVersion = 0;
    quint8 chkJoinNumber = 0;

    // chkLanguage(0) Vietnamese, (1) English, (2) Chinese.
    bool languageTicked(int i) const { return i >= 0 && i < kLists && chkLanguage[i] == 1; }
    bool joinNumber() const { return chkJoinNumber == 1; }
    bool version() const { return chkVersion == 1; }
    bool playMusic() const { return chkPlayMusic == 1; }
    // The three check values as digits, "100" when only Vietnamese is ticked.
    QByteArray languageDigits() const;

    // Reads the values in file order into these settings; a value that cannot be read is passed over.
    // problems, when given, receives what is wrong with the file (nothing for a sound one).
    void read(RecordReader& in, QStringList* problems = nullptr);
    // The values after the five lists: languages, volume and the three switches.
    static constexpr int kTailValues = 5;
    QByteArray toBytes() const;

    // False when the file does not exist or cannot be read (the settings stay as they are).
    bool LoadSound(const QString& path);
    bool save(const QString& path, QString* error = nullptr) const;

    bool operator==(const SoundSettings&) const = default;
};
