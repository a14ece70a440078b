#include "config/Configuration.h"

#include "core/AtomicFile.h"
#include "core/RecordCheck.h"
#include "core/HallEvent.h"
#include "platform/Clock.h"
#include "platform/Logging.h"

#include <QFile>
#include <QFileInfo>

namespace {
// Settings files are a few kilobytes; a larger one is not one of ours and is not read at all.
constexpr qint64 kMaxSettingsBytes = 1024 * 1024;
} // namespace

template <typename T> void ConfigFile<T>::load()
{
    QByteArray bytes;
    QString why;
    m_unreadable = false;
    m_writeFailed = false;
    m_readError.clear();
    m_onDisk = QByteArray();
    switch (AtomicFile::readWhole(m_path, &bytes, kMaxSettingsBytes, &why)) {
    case AtomicFile::ReadResult::Read: {
        QStringList problems;
        m_value = T::fromBytes(bytes, &problems);
        if (problems.isEmpty()) {
            m_onDisk = m_value->toBytes();
            return;
        }
        // What could be read counts; the file itself stays until the operator saves from its window.
        m_unreadable = true;
        m_readError = RecordCheck::summary(problems);
        const QString message = QObject::tr("%1 is damaged (%2): what could be read of it is used, and the "
                                            "file is kept as it is until it is saved from its window.")
                                    .arg(m_path, m_readError);
        qCWarning(lcCore).noquote() << message;
        if (m_notice)
            m_notice(message);
        return;
    }
    case AtomicFile::ReadResult::Missing:
        // No error: the model starts with its defaults.
        m_value = T{};
        return;
    case AtomicFile::ReadResult::Unreadable:
        break;
    }
    m_value = T{};
    m_unreadable = true;
    m_readError = why;
    const QString message = QObject::tr("%1 cannot be read (%2): running on defaults, and the file is kept "
                                        "as it is.")
                                .arg(m_path, why);
    qCWarning(lcCore).noquote() << message;
    if (m_notice)
        m_notice(message);
}

template <typename T> bool ConfigFile<T>::save(QString* error)
{
    QString why;
    T& model = get();
    const QByteArray bytes = model.toBytes();
    if (!m_unreadable && !m_onDisk.isNull() && bytes == m_onDisk && QFileInfo::exists(m_path)) {
        m_writeFailed = false;
        return true;
    }
    if (m_unreadable) {
        why = QObject::tr("not replaced, as it could not be read (%1)").arg(m_readError);
    } else if (AtomicFile::write(m_path, bytes, &why)) {
        m_writeFailed = false;
        m_onDisk = bytes;
        if (m_events)
            m_events->onHallEvent(HallEvent::settingsChanged(QFileInfo(m_path).fileName()));
        return true;
    } else {
        m_writeFailed = true;
    }
    const QString message = QObject::tr("%1 was not saved: %2.").arg(m_path, why);
    qCWarning(lcCore).noquote() << message;
    if (m_notice)
        m_notice(message);
    if (error)
        *error = why;
    return false;
}

template class ConfigFile<GroupConfig>;
template class ConfigFile<SecondaryGroups>;
template class ConfigFile<FloorSettings>;
template class ConfigFile<TimeSchedule>;
template class ConfigFile<TitleSettings>;

Configuration::Configuration(const DataDir& dir, const Clock& clock)
    : m_dir(dir), m_clock(clock), m_groups(dir.filePath(QLatin1String(kGroupsFile))),
      m_secondary(dir.filePath(QLatin1String(kSecondaryFile))),
      m_floors(dir.filePath(QLatin1String(kFloorsFile))),
      m_schedule(dir.filePath(QLatin1String(kScheduleFile))), m_title(dir.filePath(QLatin1String(kTitleFile)))
{
}

bool Configuration::shutdown()
{
    bool ok = true;
    if (m_groups.loaded() && !m_groups.unreadable())
        ok = close(m_groups, true) && ok;
    if (m_secondary.loaded() && !m_secondary.unreadable())
        ok = close(m_secondary, true) && ok;
    // Edits whose dialog could not write them get a last try.
    const auto retry = [&ok](auto& file) {
        if (file.loaded() && file.writeFailed())
            ok = file.save() && ok;
    };
    retry(m_floors);
    retry(m_schedule);
    retry(m_title);
    return ok;
}

void Configuration::setNotice(ConfigFile<GroupConfig>::Notice notice)
{
    m_notice = notice;
    m_groups.setNotice(notice);
    m_secondary.setNotice(notice);
    m_floors.setNotice(notice);
    m_schedule.setNotice(notice);
    m_title.setNotice(notice);
}

void Configuration::setEventSink(HallEventSink* events)
{
    m_groups.setEventSink(events);
    m_secondary.setEventSink(events);
    m_floors.setEventSink(events);
    m_schedule.setEventSink(events);
    m_title.setEventSink(events);
}

void Configuration::checkAtStart()
{
    // Read once to report a damaged file now; models not in use yet are dropped again, so the exit does
    // not write files that this run never used.
    const bool groupsInUse = m_groups.loaded();
    const bool secondaryInUse = m_secondary.loaded();
    groups();
    secondary();
    if (!groupsInUse)
        m_groups.drop();
    if (!secondaryInUse)
        m_secondary.drop();
    schedule();
    // Floors and title are never written at exit unasked, so they may stay loaded.
    floors();
    title();
}

TimeSchedule& Configuration::schedule()
{
    if (m_schedule.loaded())
        return m_schedule.get();
    TimeSchedule& s = m_schedule.get();
    warnIfNoHours();
    return s;
}

bool Configuration::hasWorkingHours(const TimeSchedule& s)
{
    // Only the closing time decides: without an opening time the branch is open until it closes.
    return WorkingHours::minutesOf(s.pointTime(3)).has_value();
}

void Configuration::warnIfNoHours()
{
    if (hasWorkingHours(m_schedule.get()))
        return;
    QString why;
    if (m_schedule.unreadable())
        why = QObject::tr("it cannot be read: %1").arg(m_schedule.readError());
    else if (!QFileInfo::exists(m_schedule.path()))
        why = QObject::tr("there is no such file");
    else
        why = QObject::tr("it holds no valid opening and closing time");
    const QString message = QObject::tr("No working hours in %1 (%2): every ticket is a closed notice until "
                                        "the working hours are set.")
                                .arg(m_schedule.path(), why);
    qCWarning(lcSchedule).noquote() << message;
    if (m_notice)
        m_notice(message);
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
    if (point < 0 || point >= TimeSchedule::kRows)
        return false;
    // A closed day has no opening, break or closing to sound.
    if (!schedule().opensOn(m_clock.now().date().dayOfWeek()))
        return done;
    return WorkingHours::CheckTimePoint(schedule().pointTime(point), done, m_clock.now(),
                                        [this, point] { playScheduleSound(point); });
}

void Configuration::playScheduleSound(int row)
{
    if (row < 0 || row >= TimeSchedule::kRows)
        return;
    const QString name = QFile::decodeName(schedule().sound[row]);
    if (name.isEmpty())
        return;
    // A relative name is one of the installation's own files, like the voice's.
    const QString path = m_dir.filePath(name);
    if (!QFileInfo::exists(path)) {
        qCInfo(lcSchedule) << "time point sound" << row << "not found:" << path;
        return;
    }
    if (!m_player) {
        qCInfo(lcSchedule) << "no sound player yet; not playing" << path;
        return;
    }
    qCInfo(lcSchedule) << "time point sound" << row << path;
    m_player(path);
}
