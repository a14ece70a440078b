/*
 * Drives the sound settings window on the voice fixture's fake devices and a scripted prompter.
 * One test checks each control's object name and caption. Another edits the lists, switches and
 * volume by clicks, reads sound.txt back, and reopens the window to see the saved state. A third
 * checks that a full test run disables its button until stop sound ends it and stops the device.
 */
#include "VoiceFixture.h"

#include "platform/Prompter.h"
#include "windows/voice/frmSound.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

class frmSoundTest : public VoiceFixture
{
protected:
    frmSound* open()
    {
        // WA_DeleteOnClose makes closing the window delete it, so tests hold it in a QPointer that
        // turns null instead of dangling.
        auto* w = new frmSound(*voice, prompter);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        return w;
    }
    template <typename T> T* child(QWidget* w, const char* name)
    {
        // Returns what findChild gives, null included, after adding a non-fatal failure that names
        // the missing control.
        T* c = w->findChild<T*>(QLatin1String(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    void click(QWidget* w, const char* name) { child<QPushButton>(w, name)->click(); }

    ScriptedPrompter prompter;
};

TEST_F(frmSoundTest, ControlsCarryTheirNamesAndCaptions)
{
    QPointer<frmSound> w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Set Sounds"));
    // Captions are compared as text() returns them, so the mnemonic ampersand of cmdStop is part
    // of the expected string.
    const std::pair<const char*, const char*> buttons[] = {
        {"CmdBrowse", "Browse"},    {"cmdAddNum", "Add"},        {"cmdDeleteNum", "Delete"},
        {"cmdCear", "Clear"},       {"cmdDeleteS", "Delete"},    {"cmdClearS", "Clear"},
        {"PlaySound", "PlaySound"}, {"cmdTestFull", "TestFull"}, {"cmdStack", "Stack"},
        {"cmdStop", "&Stop Sound"}, {"cmdExit", "Exit"}};
    for (auto [name, caption] : buttons)
        EXPECT_EQ(child<QPushButton>(w, name)->text(), QLatin1String(caption)) << name;
    const std::pair<const char*, const char*> boxes[] = {
        {"chkMusic", "Set Music"},    {"chkLanguage_0", "Vietnamese"},  {"chkLanguage_1", "English"},
        {"chkLanguage_2", "Chinese"}, {"chkJoinNumber", "Join Number"}, {"chkPlayMusic", "Play Music"},
        {"chkVersion", "Version 2.0"}};
    for (auto [name, caption] : boxes)
        EXPECT_EQ(child<QCheckBox>(w, name)->text(), QLatin1String(caption)) << name;
    // For the lists, radio buttons, slider and labels, only their presence under the expected name
    // is checked.
    for (const char* name : {"lstFilename", "lstMusic", "lstSpeaKer_0", "lstSpeaKer_1", "lstSpeaKer_2"})
        child<QListWidget>(w, name);
    for (const char* name : {"optViet_0", "optViet_1", "optViet_2"})
        child<QRadioButton>(w, name);
    child<QSlider>(w, "HSVolume");
    child<QLabel>(w, "Mpl1");
    child<QLabel>(w, "Mpl2");
    w->close();
}

TEST_F(frmSoundTest, EditingTheListsAndSwitchesIsSavedOnExitAndReadBack)
{
    QPointer<frmSound> w = open();
    // The prompter answers the two browse clicks in order: the first path goes to the pool list,
    // the second to the music list once chkMusic has shown it. The comma in the first name checks
    // that the saved file keeps it whole.
    prompter.files = {"/srv/a,b.wav", "/srv/tune.wav"};
    click(w, "CmdBrowse"); // into the pool
    child<QCheckBox>(w, "chkMusic")->click();
    EXPECT_TRUE(child<QListWidget>(w, "lstMusic")->isVisible());
    EXPECT_FALSE(child<QListWidget>(w, "lstFilename")->isVisible());
    click(w, "CmdBrowse"); // into the music list
    // The second click shows the pool list again, so cmdAddNum takes its selected row.
    child<QCheckBox>(w, "chkMusic")->click();

    // Add the pool's item to speaker list 2 (Chinese), twice, then delete one.
    child<QRadioButton>(w, "optViet_2")->click();
    EXPECT_TRUE(child<QListWidget>(w, "lstSpeaKer_2")->isVisible());
    child<QListWidget>(w, "lstFilename")->setCurrentRow(0);
    click(w, "cmdAddNum");
    click(w, "cmdAddNum");
    auto* speaker = child<QListWidget>(w, "lstSpeaKer_2");
    speaker->setCurrentRow(1);
    // The tooltip shows the selected row's index, here 1 for the second copy.
    EXPECT_EQ(speaker->toolTip(), QStringLiteral("ITEM : 1"));
    click(w, "cmdDeleteS");
    click(w, "cmdDeleteS"); // nothing selected any more: nothing happens
    EXPECT_EQ(speaker->count(), 1);

    // From all boxes off, clicking boxes 0 and 2 gives the saved language digits 101.
    child<QCheckBox>(w, "chkLanguage_0")->click();
    child<QCheckBox>(w, "chkLanguage_2")->click();
    child<QCheckBox>(w, "chkJoinNumber")->click();
    child<QSlider>(w, "HSVolume")->setValue(30);
    // The slider's value is echoed as text in lblValue.
    EXPECT_EQ(child<QLabel>(w, "lblValue")->text(), QStringLiteral("30"));
    click(w, "cmdExit");
    // Exit closes the window, and with WA_DeleteOnClose it may already be deleted, so either null
    // or hidden passes.
    EXPECT_TRUE(w.isNull() || !w->isVisible());
    EXPECT_FALSE(voice->settingsLoaded());

    SoundSettings saved;
    ASSERT_TRUE(saved.LoadSound(dir.filePath("sound.txt")));
    EXPECT_EQ(saved.lstFilename, QList<QByteArray>{"/srv/a,b.wav"});
    EXPECT_EQ(saved.lstMusic, QList<QByteArray>{"/srv/tune.wav"});
    EXPECT_EQ(saved.lstSpeaKer[2], QList<QByteArray>{"/srv/a,b.wav"});
    EXPECT_EQ(saved.languageDigits(), QByteArray("101"));
    EXPECT_EQ(saved.HSVolume, 30);
    EXPECT_TRUE(saved.joinNumber());

    // The next use reads the file again.
    QPointer<frmSound> again = open();
    EXPECT_EQ(child<QListWidget>(again, "lstSpeaKer_2")->count(), 1);
    EXPECT_EQ(child<QCheckBox>(again, "chkLanguage_2")->checkState(), Qt::Checked);
    again->close();
}

TEST_F(frmSoundTest, TestFullIsDisabledWhileItRunsAndStopSoundEndsIt)
{
    auto& s = voice->settings();
    // Speaker list 0 holds two entries, but only a.wav exists, and it is empty.
    s.lstSpeaKer[0] = {"a.wav", "b.wav"};
    QFile(dir.filePath("a.wav")).open(QIODevice::WriteOnly);
    QPointer<frmSound> w = open();
    click(w, "cmdTestFull");
    EXPECT_FALSE(child<QPushButton>(w, "cmdTestFull")->isEnabled());
    // The full test plays on the Mpl2 device.
    EXPECT_EQ(dev("Mpl2").mode(), AudioDevice::Mode::Playing);
    // Saves a picture of the window only when the environment asks for one, sized to its hint
    // first.
    if (qEnvironmentVariableIsSet("QC_SCREENSHOT_DIR")) {
        w->resize(w->sizeHint());
        w->grab().save(qEnvironmentVariable("QC_SCREENSHOT_DIR") + QStringLiteral("/frmSound.png"));
    }
    click(w, "cmdStop");
    EXPECT_TRUE(child<QPushButton>(w, "cmdTestFull")->isEnabled());
    EXPECT_EQ(dev("Mpl2").mode(), AudioDevice::Mode::Stopped);
    // Stop Sound also clears the hall's flag for a running sound test.
    EXPECT_FALSE(hall.soundTestRunning);

    w->close();
}
