/*
 * Binds each settings file to its model type through ConfigFile, which loads a file into its value
 * and writes the value back whole with AtomicFile. Configuration gathers the five files and
 * answers time questions by handing its schedule and clock to WorkingHours.
 */
#include "core/Configuration.h"

#include "core/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Logging.h"

#include <QFile>
#include <QFileInfo>

namespace {
// Settings files are a few kilobytes; a larger one is damaged and only its start is read.
constexpr qint64 kMaxSettingsBytes = 1024 * 1024;
} // namespace

template <typename T> void ConfigFile<T>::load()
{
    // Any read failure, whether the file is missing or unreadable, resets the model to T's
    // defaults rather than keeping its previous value.
    QByteArray bytes;
    // A missing file is no error: the model starts with its defaults.
    if (AtomicFile::read(m_path, &bytes, kMaxSettingsBytes))
        m_value = T::fromBytes(bytes);
    else
        m_value = T{};
}

template <typename T> bool ConfigFile<T>::save(QString* error)
{
    QString why;
    // No previous generation is kept for settings files. On failure the file stays as it was, the
    // reason is logged, and it is passed out when asked for.
    if (AtomicFile::write(m_path, get().toBytes(), &why))
        return true;
    qCWarning(lcCore) << "could not write" << m_path << why;
    if (error)
        *error = why;
    return false;
}

// The template bodies live in this file, so only these five types can be used with ConfigFile.
template class ConfigFile<GroupConfig>;
template class ConfigFile<SecondaryGroups>;
template class ConfigFile<FloorSettings>;
template class ConfigFile<TimeSchedule>;
template class ConfigFile<TitleSettings>;

Configuration::Configuration(const DataDir& dir, const Clock& clock)
    : m_clock(clock), m_groups(dir.filePath(QLatin1String(kGroupsFile))),
      m_secondary(dir.filePath(QLatin1String(kSecondaryFile))),
      m_floors(dir.filePath(QLatin1String(kFloorsFile))),
      m_schedule(dir.filePath(QLatin1String(kScheduleFile))), m_title(dir.filePath(QLatin1String(kTitleFile)))
{
}

void Configuration::shutdown()
{
    if (m_groups.loaded())
        close(m_groups, true);
    if (m_secondary.loaded())
        close(m_secondary, true);
}

bool Configuration::IsWorkingTime()
{
    return WorkingHours::IsWorkingTime(schedule(), m_clock);
}

QByteArray Configuration::NowStamp() const
{
    return WorkingHours::NowStamp(m_clock);
}

QByteArray Configuration::SecondsSince(const QByteArray& stamp) const
{
    return WorkingHours::SecondsSince(stamp, m_clock);
}

bool Configuration::checkTimePoint(int point, bool done)
{
    // A row outside the schedule is reported as not due rather than passed on.
    if (point < 0 || point >= TimeSchedule::kRows)
        return false;
    return WorkingHours::CheckTimePoint(schedule().pointTime(point), done, m_clock.now(),
                                        [this, point] { playScheduleSound(point); });
}

void Configuration::playScheduleSound(int row)
{
    if (row < 0 || row >= TimeSchedule::kRows)
        return;
    const QString path = QFile::decodeName(schedule().sound[row]);
    // A row with no sound, or whose sound file is gone, plays nothing and logs nothing.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    if (!m_player) {
        qCInfo(lcSchedule) << "no sound player yet; not playing" << path;
        return;
    }
    qCInfo(lcSchedule) << "time point sound" << row << path;
    m_player(path);
}
