/*
 * Builds the whole program on fakes after writing a sound settings file, then checks the wiring.
 * Music plays at start-up, the main window's stop button stops it, the branch timer's tick updates
 * the sound-idle flag, the sound window opens by name, and closing the main window leaves the
 * voice settings unloaded.
 */
#include "TestProgram.h"
#include "app/mMain.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"
#include "voice/VoiceSystem.h"
#include "windows/main/frmMain.h"

#include "VoiceFixture.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(VoiceWiring, StartUpPlaysTheMusicAndStopSoundOfTheMainWindowStopsIt)
{
    TestProgram fakes(TestProgram::later);
    const QTemporaryDir& dir = fakes.dir;
    ASSERT_TRUE(dir.isValid());
    // One second of 8 kHz mono 16-bit silence, whose length is confirmed from its header before
    // the program relies on it.
    ASSERT_TRUE(writeWave(dir.filePath("tune.wav"), 1000));
    ASSERT_TRUE(WavInfo::fileDurationMs(dir.filePath("tune.wav")) == 1000);
    SoundSettings s;
    s.lstMusic = {"tune.wav"};
    s.chkPlayMusic = 1;
    // Written before build(), so the program finds the music list and the play switch when it
    // starts.
    ASSERT_TRUE(s.save(dir.filePath("sound.txt")));

    mMain& program = fakes.build();
    ASSERT_TRUE(program.Main());

    AudioDevice& music = program.voice().device("Mpl2");
    EXPECT_EQ(music.mode(), AudioDevice::Mode::Playing);
    EXPECT_TRUE(program.mainWindow()->windows().has("frmSound"));
    program.mainWindow()->button("cmdStopSnd")->click();
    EXPECT_EQ(music.mode(), AudioDevice::Mode::Stopped);

    // The watch tick keeps the sound-idle flag.
    program.voice().queue().append(15, 0);
    // Emitting timeout directly runs the tick's slots in this thread at once, without waiting for
    // the timer.
    emit program.branch().tmrACK()->timeout();
    EXPECT_FALSE(program.voice().queue().soundIdle);

    QWidget* dialog = program.mainWindow()->windows().open("frmSound", program.mainWindow());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->objectName(), QStringLiteral("frmSound"));
    program.mainWindow()->close();
    EXPECT_FALSE(program.voice().settingsLoaded());
}
