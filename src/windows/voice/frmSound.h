#pragma once

#include "platform/Prompter.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QStackedWidget;
class VoiceSystem;

// "Set Sounds": the pool of wave files, the music list, the three speaker lists whose item positions
// are the sound-table entries, the announcement languages and switches, and the test players. It
// edits the voice system's settings in place; closing it writes "sound.txt".
class frmSound : public QDialog
{
    Q_OBJECT
public:
    frmSound(VoiceSystem& voice, Prompter& prompter, QWidget* parent = nullptr);

    void LoadSound();
    int currentList() const { return m_current; }

    void chkMusic_Click();
    void CmdBrowse_Click();
    void cmdAddNum_Click();
    void cmdDeleteNum_Click();
    void cmdCear_Click();
    void cmdDeleteS_Click();
    void cmdClearS_Click();
    void optViet_Click(int index);
    void PlaySound_Click();
    void cmdTestFull_Click();
    void cmdStack_Click();
    void cmdStop_Click();
    void cmdExit_Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildUi();
    void connectControls();
    QListWidget* poolList() const;
    void storeLists();
    void removeSelected(QListWidget* list);
    void storeSwitches();
    void showPlayers();

    VoiceSystem& m_voice;
    Prompter& m_prompter;
    CloseQuestion m_replace;
    int m_current = 0;
    bool m_loading = false;

    QListWidget* m_lstFilename = nullptr;
    QListWidget* m_lstMusic = nullptr;
    QStackedWidget* m_pool = nullptr;
    QCheckBox* m_chkMusic = nullptr;
    std::array<QListWidget*, 3> m_lstSpeaKer{};
    QStackedWidget* m_speakers = nullptr;
    std::array<QRadioButton*, 3> m_optViet{};
    std::array<QCheckBox*, 3> m_chkLanguage{};
    QCheckBox* m_chkJoinNumber = nullptr;
    QCheckBox* m_chkPlayMusic = nullptr;
    QCheckBox* m_chkVersion = nullptr;
    QSlider* m_HSVolume = nullptr;
    QLabel* m_lblValue = nullptr;
    QLabel* m_Mpl1 = nullptr;
    QLabel* m_Mpl2 = nullptr;
    QPushButton* m_cmdTestFull = nullptr;
};
