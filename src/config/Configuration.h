#pragma once

#include "core/FloorSettings.h"
#include "groups/GroupConfig.h"
#include "platform/DataDir.h"
#include "printing/TitleSettings.h"
#include "schedule/WorkingHours.h"

#include <QString>

#include <functional>
#include <optional>

class Clock;
class HallEventSink;

// One settings file and the model read from it: loaded on first use, dropped when its dialog closes,
// loaded again on the next use. While it is loaded every reader sees the same object, so an edit in an
// open dialog counts at once.
template <typename T> class ConfigFile
{
public:
    // Tells the operator about a file that could not be read or written (the status line).
    using Notice = std::function<void(const QString& message)>;

    explicit ConfigFile(QString path) : m_path(std::move(path)) {}

    T& get()
    {
        if (!m_value)
            load();
        return *m_value;
    }
    bool loaded() const { return m_value.has_value(); }
    const QString& path() const { return m_path; }
    // A missing file gives the defaults; a file that exists but cannot be read gives the defaults too,
    // is reported, and is kept: save() then refuses to replace it until allowReplace(). A damaged file
    // (a value or its shape not of the format) is treated alike, with what could be read of it.
    void load();
    // Writes the loaded model (a model never loaded is loaded first, so its file is written whole). A
    // model unchanged since its file was read or written is not written again while the file is there.
    bool save(QString* error = nullptr);
    void drop()
    {
        m_value.reset();
        m_writeFailed = false;
        m_onDisk = QByteArray();
    }
    // The last save could not write the file: the model holds edits that are not on disk.
    bool writeFailed() const { return m_writeFailed; }

    // The file exists but could not be read, or is damaged, when the model was loaded; readError() says
    // why.
    bool unreadable() const { return m_unreadable; }
    const QString& readError() const { return m_readError; }
    // The operator agreed to replace the unreadable file with the model as it is now.
    void allowReplace() { m_unreadable = false; }
    void setNotice(Notice notice) { m_notice = std::move(notice); }
    // Where a successful save raises "settings changed"; may be null.
    void setEventSink(HallEventSink* events) { m_events = events; }

private:
    QString m_path;
    std::optional<T> m_value;
    bool m_unreadable = false;
    bool m_writeFailed = false;
    QString m_readError;
    // The model as it was read from its file or last written to it; null when the file was missing.
    // A model still equal to it has nothing to write: writing it anyway would put back what another
    // program (the configuration windows beside a running service) has changed in the meantime.
    QByteArray m_onDisk;
    Notice m_notice;
    HallEventSink* m_events = nullptr;
};

// The configuration that the queue engine reads while the program runs: service groups, secondary key
// lists, counter floors, working hours and the ticket title. One object, owned by start-up.
class Configuration
{
public:
    static constexpr const char* kGroupsFile = "groups.txt";
    static constexpr const char* kSecondaryFile = "Secgroups.txt";
    static constexpr const char* kFloorsFile = "stair.txt";
    static constexpr const char* kScheduleFile = "time.tmr";
    static constexpr const char* kTitleFile = "title.txt";

    using SoundPlayer = std::function<void(const QString& path)>;

    Configuration(const DataDir& dir, const Clock& clock);

    GroupConfig& groups() { return m_groups.get(); }
    SecondaryGroups& secondary() { return m_secondary.get(); }
    FloorSettings& floors() { return m_floors.get(); }
    // Warns (log and status line) when the working hours are missing or unusable, once per load.
    TimeSchedule& schedule();
    TitleSettings& title() { return m_title.get(); }

    ConfigFile<GroupConfig>& groupsFile() { return m_groups; }
    ConfigFile<SecondaryGroups>& secondaryFile() { return m_secondary; }
    ConfigFile<FloorSettings>& floorsFile() { return m_floors; }
    ConfigFile<TimeSchedule>& scheduleFile() { return m_schedule; }
    ConfigFile<TitleSettings>& titleFile() { return m_title; }

    // Closing a dialog: with save, the file is written and the model dropped; a model whose file could
    // not be written stays loaded, so the edits still count and the next close tries again.
    template <typename T> static bool close(ConfigFile<T>& file, bool save, QString* error = nullptr)
    {
        if (save && !file.save(error))
            return false;
        file.drop();
        return true;
    }
    // Program exit closes the service groups and secondary lists if they are loaded, which saves them;
    // the other settings are saved only by their dialogs, and once more here when their dialog's save
    // failed. A file that could not be read or is damaged is left as it is. False when a file could
    // not be written.
    bool shutdown();

    // Where problems with the settings files are shown besides the log (the main window's status line).
    void setNotice(ConfigFile<GroupConfig>::Notice notice);
    // Every settings file written raises "settings changed" here.
    void setEventSink(HallEventSink* events);
    // Reads the files that the queue engine reads while it runs, so that a missing or unreadable one is
    // reported at start rather than at the first customer.
    void checkAtStart();
    // Whether the working hours let any ticket through (opening and closing are times).
    static bool hasWorkingHours(const TimeSchedule& s);

    // Working hours on the clock.
    bool IsWorkingTime();
    QByteArray NowStamp() const;
    QByteArray SecondsSince(const QByteArray& stamp) const;
    // The clock's check of time point 0..3 with its flag of today; returns the new flag.
    bool checkTimePoint(int point, bool done);
    // Plays the sound of schedule row 0..3 if its file exists.
    void playScheduleSound(int row);
    void setSoundPlayer(SoundPlayer player) { m_player = std::move(player); }

private:
    void warnIfNoHours();

    DataDir m_dir;
    const Clock& m_clock;
    ConfigFile<GroupConfig> m_groups;
    ConfigFile<SecondaryGroups> m_secondary;
    ConfigFile<FloorSettings> m_floors;
    ConfigFile<TimeSchedule> m_schedule;
    ConfigFile<TitleSettings> m_title;
    SoundPlayer m_player;
    ConfigFile<GroupConfig>::Notice m_notice;
};
