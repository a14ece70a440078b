#pragma once

#include "platform/AudioDevice.h"
#include "platform/DataDir.h"
#include "voice/Announcer.h"
#include "voice/SoundDesk.h"
#include "voice/SoundPlayer.h"
#include "voice/SoundQueue.h"
#include "voice/SoundSettings.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

struct HallState;

// The voice of the installation: the sound settings (loaded on first use, saved and dropped when the
// settings dialog closes), the sound queue with its player, the composer and the two dialog players.
class VoiceSystem : public QObject
{
    Q_OBJECT
public:
    // Makes the device of one player: "mci" (announcements), "Mpl1", "Mpl2".
    using DeviceFactory = std::function<std::unique_ptr<AudioDevice>(const QString& name)>;

    VoiceSystem(DataDir dataDir, HallState& hall, DeviceFactory makeDevice, QObject* parent = nullptr);
    ~VoiceSystem() override;

    // The settings, read from "sound.txt" if they are not loaded.
    SoundSettings& settings();
    bool settingsLoaded() const { return m_settings.has_value(); }
    // Writes "sound.txt" (unless it could not be read and the operator did not agree to replace it) and
    // drops the settings; the next use reads the file again. False when the file could not be written
    // (the settings are kept then).
    bool unloadSettings(QString* error = nullptr);
    // sound.txt exists but could not be read, or is damaged, when the settings were loaded;
    // settingsReadError() says why.
    bool settingsUnreadable() const { return m_settings && m_unreadable; }
    const QString& settingsReadError() const { return m_readError; }
    // The operator agreed to replace the unreadable sound.txt with the settings as they are now.
    void allowReplace() { m_unreadable = false; }
    QString settingsPath() const;
    // Drops the settings without saving, reads "sound.txt" again and rebuilds the sound tables (for a
    // data directory whose sound files were just made, as the demo's are).
    void reload();
    // A service's reload: reads "sound.txt" again and rebuilds the sound tables, leaving the announcements
    // in the queue as they are. False (the settings in use kept, why says why) when it cannot be read.
    bool reloadSettings(QString* why = nullptr);

    // Start-up: the sound tables from the speaker lists, an empty queue, the player on "ringin.wav",
    // then the background music when it is wanted.
    void buildSoundTables();
    void Snd_init();
    // Shutdown: closes the announcement device and stops the dialog players.
    void closeSound();
    // The main window's "S&top Sound".
    void stopSound();
    // The watch timer's tick: the sound-idle flag is true when nothing is pending; announcements dropped
    // from a full queue since the last tick go to the sound status.
    void watchTick();
    // The sound's part of the status line: what is wrong with the device, and how many announcements a
    // full queue dropped.
    QString soundStatus() const;

    // A stored path as a path to open: relative paths are taken from the data directory.
    QString resolve(const QByteArray& path) const;

    SoundQueue& queue() { return m_queue; }
    SoundPlayer& player() { return *m_player; }
    Announcer& announcer() { return *m_announcer; }
    SoundDesk& desk() { return *m_desk; }
    AudioDevice& device(const QString& name);

signals:
    // What the hall should know about its sound: empty while sound plays (or nothing was tried), else a
    // line such as "No sound: ..." or the count of announcements dropped from a full queue.
    void soundStatusChanged(const QString& text);
    // sound.txt could not be read, is damaged, or could not be written: a line for the operator.
    void settingsProblem(const QString& message);

private:
    DataDir m_dataDir;
    HallState& m_hall;
    std::optional<SoundSettings> m_settings;
    // sound.txt exists but could not be read or is damaged: it is not replaced unless the operator says
    // so.
    bool m_unreadable = false;
    // The settings as read from sound.txt; null when the file was missing or damaged. Unchanged settings
    // are not written back at unload, so a change made on disk meanwhile stays.
    QByteArray m_onDisk;
    QString m_readError;
    QString m_deviceStatus;
    quint64 m_reportedDrops = 0;
    SoundQueue m_queue;
    std::unique_ptr<AudioDevice> m_mci;
    std::unique_ptr<AudioDevice> m_Mpl1;
    std::unique_ptr<AudioDevice> m_Mpl2;
    std::unique_ptr<SoundPlayer> m_player;
    std::unique_ptr<Announcer> m_announcer;
    std::unique_ptr<SoundDesk> m_desk;
};
