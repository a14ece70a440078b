#pragma once

#include "core/HallState.h"
#include "platform/AudioDevice.h"
#include "voice/VoiceSystem.h"

#include <QDir>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
