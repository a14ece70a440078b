#pragma once

#include "core/HallState.h"
#include "platform/AudioDevice.h"
#include "voice/VoiceSystem.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

// PCM wave bytes of ms milliseconds of 8 kHz mono 16-bit silence; dataBytes overrides the length
// the header claims.
inline QByteArray waveBytes(int ms, qint64 claimedDataBytes = -1)
{
    const quint32 dataBytes = quint32(ms) * 16;
    QByteArray h("RIFF");
    auto le32 = [&h](quint32 v) {
        v = qToLittleEndian(v);
        h.append(reinterpret_cast<const char*>(&v), 4);
    };
    auto le16 = [&h](quint16 v) {
        v = qToLittleEndian(v);
        h.append(reinterpret_cast<const char*>(&v), 2);
    };
    le32(36 + dataBytes);
    h += "WAVEfmt ";
    le32(16);
    le16(1);     // PCM
    le16(1);     // mono
    le32(8000);  // samples per second
    le32(16000); // bytes per second
    le16(2);
    le16(16);
    h += "data";
    le32(claimedDataBytes >= 0 ? quint32(claimedDataBytes) : dataBytes);
    h += QByteArray(qsizetype(dataBytes), '\0');
    return h;
}

inline bool writeWave(const QString& path, int ms)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(waveBytes(ms)) > 0;
}

// A voice system on fake devices in a scratch data directory. Entry k of sound table t is the file
// "t<t>/<k>.wav", so a played path names its table and entry.
class VoiceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        make();
    }

    void make()
    {
        voice.reset();
        voice = std::make_unique<VoiceSystem>(DataDir(dir.path()), hall, [this](const QString& name) {
            auto d = std::make_unique<FakeAudioDevice>();
            devices[name] = d.get();
            return d;
        });
    }

    void fillTables()
    {
        auto& s = voice->settings();
        for (int t = 0; t < SoundSettings::kLists; ++t) {
            s.lstSpeaKer[t].clear();
            for (int k = 0; k < SoundQueue::kEntries; ++k)
                s.lstSpeaKer[t].append(QStringLiteral("t%1/%2.wav").arg(t).arg(k).toUtf8());
        }
        voice->buildSoundTables();
        voice->Snd_init();
    }

    FakeAudioDevice& dev(const char* name) { return *devices[QLatin1String(name)]; }
    FakeAudioDevice& mci() { return dev("mci"); }

    // The files a device played, relative to the data directory.
    QStringList played(const char* name = "mci")
    {
        QStringList out;
        for (const QString& f : dev(name).played)
            out << QDir(dir.path()).relativeFilePath(f);
        return out;
    }

    // Lets the announcement device play every queued file to its end.
    int playOut(int limit = 1000)
    {
        int n = 0;
        while (n < limit && mci().finish())
            ++n;
        return n;
    }

    QTemporaryDir dir;
    HallState hall;
    QMap<QString, FakeAudioDevice*> devices;
    std::unique_ptr<VoiceSystem> voice;
};
