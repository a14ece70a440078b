#pragma once

#include "platform/AudioDevice.h"

#include <QObject>

#include <functional>

class SoundQueue;
class SoundPlayer;
struct SoundSettings;

// The two media players of the sound settings: the first plays single files (tests, time-point
// sounds, queue items on "Stack"), the second the background music and the full test of a speaker
// list. They live as long as the program, so the music goes on while the dialog is closed.
class SoundDesk : public QObject
{
    Q_OBJECT
public:
    using Resolver = std::function<QString(const QByteArray&)>;

    SoundDesk(AudioDevice& Mpl1, AudioDevice& Mpl2, SoundQueue& queue, SoundPlayer& player,
              std::function<const SoundSettings&()> settings, Resolver resolve, bool& fullTestRunning,
              QObject* parent = nullptr);

    // Plays a file on the first player.
    void PlaySound_out(const QByteArray& name);
    // Starts (or resumes) the music at its current item when "Play Music" is ticked and the list is
    // not empty; sets the music volume from the slider either way.
    void PlayMusic();
    void stopMusic();
    void setMusicVolume(int sliderValue);
    // Pauses the music and plays the next pending queue item on the first player.
    void cmdStack_Click();
    // Plays a speaker list through on the second player, one item after another.
    void cmdTestFull_Click(int list);
    // Stops both players (the main window's "S&top Sound" too) and ends a full test.
    void cmdStop_Click();
    // The announcements take the hall: the music pauses while they play and resumes after.
    void pauseForAnnouncement();
    void resumeAfterAnnouncement();

    bool fullTestRunning() const { return m_fullTest; }
    int musicIndex() const { return m_musicIndex; }

signals:
    void fullTestChanged(bool running);

private:
    void onMpl1Done();
    void onMpl2Done();
    bool playNextQueued();
    // The rule for the second player: a file that exists is loaded and played when the player is
    // closed or stopped, resumed when paused, left alone when playing.
    bool playOnMpl2(const QByteArray& name);
    void endFullTest();

    AudioDevice& m_Mpl1;
    AudioDevice& m_Mpl2;
    SoundQueue& m_queue;
    SoundPlayer& m_player;
    std::function<const SoundSettings&()> m_settings;
    Resolver m_resolve;
    bool& m_fullTest;
    int m_testList = 0;
    int m_testPos = 0;
    int m_musicIndex = 0;
    bool m_musicOn = false;
    bool m_pausedForCall = false;
};
