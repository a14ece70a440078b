/*
 * Exercises the sound settings record from both sides: values written by toBytes must match a
 * golden file byte for byte and read back equal, and malformed input must be passed over value by
 * value instead of stopping the read. The fixture tests show how VoiceSystem owns these settings.
 * It writes them on each unload and loads them again on next use. It leaves an unreadable file
 * alone until allowReplace. Speaker lists reach the queue's tables only through buildSoundTables.
 */
#include "Golden.h"
#include "VoiceFixture.h"

#include "core/RecordFile.h"

#include <QFile>

namespace {
// A file that cannot be opened gives empty bytes, so the checks compare contents instead of
// failing on the open.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Must stay in step with sound_golden.txt: changing any value here without changing that file
// breaks the round trip. Lists left unset, such as music and lstSpeaKer[1], are written as count
// -1.
SoundSettings goldenSettings()
{
    SoundSettings s;
    // The comma would split the value if the path were not quoted.
    s.lstFilename = {"C:\\Sounds\\ding, dong.wav", "voices/vi/10.wav"};
    s.lstSpeaKer[0] = {"voices/vi/0.wav", "voices/vi/1.wav"};
    s.lstSpeaKer[2] = {"/srv/hall/zh/0.wav"};
    s.chkLanguage = {1, 0, 1};
    s.HSVolume = 75;
    s.chkPlayMusic = 1;
    s.chkVersion = 1;
    s.chkJoinNumber = 0;
    return s;
}
} // namespace

// The golden file: pool of 2 (count 1), empty music and English lists (count -1), the language
// digits "101" (Vietnamese and Chinese), then volume, "Play Music", "Version 2.0", "Join Number".
TEST(SoundSettingsFile, RoundTripAgainstTheGoldenFile)
{
    const QByteArray golden = goldenFile(QStringLiteral(QC_TEST_DATA "/sound_golden.txt"));
    ASSERT_FALSE(golden.isEmpty());
    // Checked in both directions, and once more after reading, so toBytes and LoadSound undo each
    // other on this input.
    EXPECT_EQ(goldenSettings().toBytes(), golden);

    SoundSettings read;
    ASSERT_TRUE(read.LoadSound(QStringLiteral(QC_TEST_DATA "/sound_golden.txt")));
    EXPECT_EQ(read, goldenSettings());
    EXPECT_TRUE(read.languageTicked(0));
    EXPECT_FALSE(read.languageTicked(1));
    EXPECT_TRUE(read.languageTicked(2));
    EXPECT_TRUE(read.lstMusic.isEmpty());
    EXPECT_EQ(read.toBytes(), golden);
}

TEST(SoundSettingsFile, MissingFileLeavesEverythingClear)
{
    SoundSettings s;
    EXPECT_FALSE(s.LoadSound(QStringLiteral("/nonexistent/sound.txt")));
    // A failed load keeps every default, so languageDigits shows one "0" per chkLanguage entry.
    EXPECT_EQ(s, SoundSettings{});
    EXPECT_EQ(s.languageDigits(), QByteArray("000"));
}

TEST(SoundSettingsFile, BadValuesArePassedOver)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        SoundSettings expected;
    };
    SoundSettings greyed;
    greyed.lstFilename = {"a.wav"};
    greyed.chkLanguage = {2, 0, 1};
    greyed.chkVersion = 2;
    SoundSettings shortFile;
    shortFile.lstFilename = {"a.wav", "b.wav"};
    SoundSettings badCount;
    badCount.lstMusic = {"m.wav"};
    // A count is the last index: 0 means one item, -1 none. In the first case "201" gives
    // chkLanguage {2, 0, 1}, volume 900 and flag 7 keep their defaults, version 2 is kept and "x"
    // is dropped. A count that is no number leaves the first list empty, and the next line is read
    // as the music count.
    const Case cases[] = {
        {"greyed boxes and an out-of-range volume and flag",
         "0\r\n\"a.wav\"\r\n-1\r\n-1\r\n-1\r\n-1\r\n\"201\"\r\n\"900\"\r\n\"7\"\r\n\"2\"\r\n\"x\"\r\n",
         greyed},
        // A count past the end of the file takes what is there.
        {"count beyond the file", "99999999\r\n\"a.wav\"\r\n\"b.wav\"\r\n", shortFile},
        {"count that is no number", "many\r\n0\r\n\"m.wav\"\r\n", badCount},
        {"language digits that are no check values", "-1\r\n-1\r\n-1\r\n-1\r\n-1\r\n\"9x\"\r\n",
         SoundSettings{}},
    };
    for (const auto& c : cases) {
        SoundSettings s;
        RecordReader in(c.bytes);
        s.read(in);
        EXPECT_EQ(s, c.expected) << c.name;
    }
}

TEST_F(VoiceFixture, SettingsAreSavedOnEveryUnloadAndReadAgainOnNextUse)
{
    const QString path = dir.filePath("sound.txt");
    // Calling settings() is what loads them; the unload below then writes them even though nothing
    // changed.
    voice->settings();
    ASSERT_TRUE(voice->unloadSettings());
    EXPECT_EQ(readAll(path), SoundSettings{}.toBytes()); // written also when nothing changed

    voice->settings().chkJoinNumber = 1;
    voice->settings().lstSpeaKer[1] = {"x.wav"};
    ASSERT_TRUE(voice->unloadSettings());
    EXPECT_FALSE(voice->settingsLoaded());
    ASSERT_TRUE(QFile::exists(path));

    // The next announcement reads the file again: "Join Number" counts at once.
    voice->announcer().PlayCallNewModify("120001   ", 0);
    EXPECT_TRUE(voice->settingsLoaded());
    EXPECT_EQ(voice->queue().slot(voice->queue().WritePos - 1).entry, 23);
}

TEST_F(VoiceFixture, AnUnreadableSoundFileIsReplacedOnlyWhenTheOperatorAgrees)
{
    // Larger than any sound.txt can be: not read at all, and not to be overwritten by defaults.
    const QString path = dir.filePath("sound.txt");
    // One byte over 1 MiB, which makes the file count as unreadable.
    const QByteArray huge(1024 * 1024 + 1, 'x');
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(huge);
    }
    voice->settings();
    EXPECT_TRUE(voice->settingsUnreadable());
    ASSERT_TRUE(voice->unloadSettings());
    // The unload reports success yet leaves the file as it was.
    EXPECT_EQ(readAll(path), huge);

    voice->settings().chkJoinNumber = 1;
    voice->allowReplace();
    ASSERT_TRUE(voice->unloadSettings());
    EXPECT_NE(readAll(path), huge);
    // This value comes from the file just written, since the unload dropped the in-memory copy.
    EXPECT_EQ(voice->settings().chkJoinNumber, 1);
}

TEST_F(VoiceFixture, SpeakerListChangesReachTheTablesOnlyAtTheNextStart)
{
    voice->settings().lstSpeaKer[0] = {"old.wav"};
    voice->buildSoundTables();
    voice->settings().lstSpeaKer[0] = {"new.wav"};
    // The tables hold what buildSoundTables copied. Any index past the list, whether 1 or 51,
    // gives empty bytes.
    EXPECT_EQ(voice->queue().path(0, 0), QByteArray("old.wav"));
    EXPECT_EQ(voice->queue().path(0, 1), QByteArray());
    EXPECT_EQ(voice->queue().path(0, 51), QByteArray());
}

TEST(SoundSettingsFile, WhatMakesTheFileDamaged)
{
    const QByteArray golden = goldenFile(QStringLiteral(QC_TEST_DATA "/sound_golden.txt"));
    const QByteArray empty = SoundSettings{}.toBytes();
    const struct
    {
        const char* name;
        QByteArray bytes;
        // Each problem text is matched as a substring of all problem lines joined together.
        const char* problem; // nullptr: a sound file
    } cases[] = {
        {"the golden file", golden, nullptr},
        {"what the model writes", empty, nullptr},
        {"0 bytes", "", "0 lines after its lists"},
        {"a count that is no number", "x" + empty.mid(2), "line 1"},
        {"a count beyond the file", "9" + empty.mid(2), "line 1 counts more items"},
        {"a volume of 200", QByteArray(empty).replace("\"100\"", "\"200\""), "line 7 "},
        {"a language digit of 7", QByteArray(empty).replace("\"000\"", "\"070\""), "line 6 "},
        {"a line more", empty + "\"1\"\r\n", "6 lines after its lists"},
    };
    for (const auto& c : cases) {
        RecordReader in(c.bytes);
        SoundSettings s;
        QStringList problems;
        s.read(in, &problems);
        if (!c.problem) {
            EXPECT_TRUE(problems.isEmpty()) << c.name << ": " << problems.join('\n').toStdString();
            continue;
        }
        EXPECT_TRUE(problems.join('\n').contains(QLatin1String(c.problem)))
            << c.name << ": " << problems.join('\n').toStdString();
    }
}
