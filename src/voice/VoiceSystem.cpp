/*
 * Owns the three audio devices, the sound queue and the player, announcer and desk built on them,
 * and the sound settings read lazily from sound.txt in the data directory. The player, announcer
 * and desk share the one queue and call back here for the settings and for file paths, so each
 * sees whatever settings() holds at that moment. settings() reads the file on first use and
 * records whether it read whole. unloadSettings() writes it back only when that read succeeded and
 * something differs. reload() and reloadSettings() drop the loaded copy and read again. Device
 * loss and queue drops are merged into one status line sent with soundStatusChanged.
 */
#include "voice/VoiceSystem.h"

#include "core/AtomicFile.h"
#include "core/HallState.h"
#include "core/RecordCheck.h"
#include "core/RecordFile.h"
#include "platform/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

VoiceSystem::VoiceSystem(DataDir dataDir, HallState& hall, DeviceFactory makeDevice, QObject* parent)
    : QObject(parent), m_dataDir(std::move(dataDir)), m_hall(hall)
{
    m_mci = makeDevice(QStringLiteral("mci"));
    m_Mpl1 = makeDevice(QStringLiteral("Mpl1"));
    m_Mpl2 = makeDevice(QStringLiteral("Mpl2"));
    // The three devices share one status text: a loss on any of them replaces it, and a return on
    // any of them clears it.
    for (AudioDevice* d : {m_mci.get(), m_Mpl1.get(), m_Mpl2.get()}) {
        connect(d, &AudioDevice::soundLost, this, [this](const QString& why) {
            m_deviceStatus = tr("No sound: %1").arg(why);
            emit soundStatusChanged(soundStatus());
        });
        connect(d, &AudioDevice::soundBack, this, [this] {
            m_deviceStatus.clear();
            emit soundStatusChanged(soundStatus());
        });
    }
    // Both lambdas capture this, so the parts built below reach back here on each use; through
    // settings() they see the file read again after an unload.
    auto resolver = [this](const QByteArray& p) { return resolve(p); };
    auto settingsFn = [this]() -> const SoundSettings& { return settings(); };
    m_player = std::make_unique<SoundPlayer>(*m_mci, m_queue, resolver);
    m_announcer = std::make_unique<Announcer>(m_queue, *m_player, settingsFn);
    m_desk = std::make_unique<SoundDesk>(*m_Mpl1, *m_Mpl2, m_queue, *m_player, settingsFn, resolver,
                                         m_hall.soundTestRunning);
    connect(m_player.get(), &SoundPlayer::announcing, m_desk.get(), &SoundDesk::pauseForAnnouncement);
    connect(m_player.get(), &SoundPlayer::idle, m_desk.get(), &SoundDesk::resumeAfterAnnouncement);
}

VoiceSystem::~VoiceSystem()
{
    // The players refer to the devices; they go first.
    m_desk.reset();
    // The desk and the announcer hold the player by reference, so they are reset before it.
    m_announcer.reset();
    m_player.reset();
}

QString VoiceSystem::settingsPath() const
{
    return m_dataDir.filePath(QStringLiteral("sound.txt"));
}

SoundSettings& VoiceSystem::settings()
{
    if (!m_settings) {
        // The read state is cleared before each load so nothing from an earlier load carries over;
        // m_onDisk stays null unless the file reads without problems, and a null m_onDisk makes
        // the next unload write the file.
        m_settings.emplace();
        m_onDisk = QByteArray();
        m_unreadable = false;
        m_readError.clear();
        QByteArray bytes;
        QString why;
        QString message;
        // At most kMaxFileBytes (1 MiB) is read. A missing file leaves the defaults and only logs.
        // An unreadable one leaves the defaults and blocks writing. A damaged one keeps what could
        // be read and also blocks writing.
        switch (AtomicFile::readWhole(settingsPath(), &bytes, SoundSettings::kMaxFileBytes, &why)) {
        case AtomicFile::ReadResult::Missing:
            qCInfo(lcVoice) << "no" << settingsPath() << "- announcements have no sounds until they are set";
            break;
        case AtomicFile::ReadResult::Unreadable:
            m_unreadable = true;
            m_readError = why;
            message = tr("%1 cannot be read (%2): running without sounds, and the file is kept as it is.")
                          .arg(settingsPath(), why);
            break;
        case AtomicFile::ReadResult::Read: {
            RecordReader in(bytes);
            QStringList problems;
            m_settings->read(in, &problems);
            if (problems.isEmpty()) {
                // Kept in the form toBytes() writes, not as the raw file, so the unload compares
                // like with like: two files that read to the same values count as unchanged.
                m_onDisk = m_settings->toBytes();
                break;
            }
            m_unreadable = true;
            m_readError = RecordCheck::summary(problems);
            message = tr("%1 is damaged (%2): the sounds that could be read are used, and the file is kept "
                         "as it is until the sound settings are saved from their window.")
                          .arg(settingsPath(), m_readError);
            break;
        }
        }
        if (!message.isEmpty()) {
            qCWarning(lcVoice).noquote() << message;
            emit settingsProblem(message);
        }
    }
    return *m_settings;
}

bool VoiceSystem::unloadSettings(QString* error)
{
    if (!m_settings)
        return true;
    // Closing writes the file, unless it could not be read: then it stays as it is.
    if (m_unreadable) {
        qCWarning(lcVoice).noquote() << settingsPath()
                                     << "could not be read whole (" + m_readError + "); it is left as it is";
    } else if (!m_onDisk.isNull() && m_settings->toBytes() == m_onDisk && QFileInfo::exists(settingsPath())) {
        // Nothing changed here: what is on disk stays, also a change made there by another program.
    } else {
        QString why;
        if (!m_settings->save(settingsPath(), &why)) {
            const QString message = tr("%1 was not saved: %2.").arg(settingsPath(), why);
            qCWarning(lcVoice).noquote() << message;
            emit settingsProblem(message);
            if (error)
                *error = why;
            return false;
        }
        qCInfo(lcVoice) << "sound settings saved";
    }
    m_settings.reset();
    return true;
}

void VoiceSystem::reload()
{
    // Dropped without saving, so changes since the last unload are lost; buildSoundTables() then
    // reads the file again through settings() before Snd_init() starts the player and the music.
    m_settings.reset();
    buildSoundTables();
    Snd_init();
}

void VoiceSystem::buildSoundTables()
{
    m_queue.buildTables(settings());
    m_queue.reset();
}

void VoiceSystem::Snd_init()
{
    m_player->Snd_init();
    m_desk->PlayMusic();
}

void VoiceSystem::closeSound()
{
    m_desk->cmdStop_Click();
    m_player->closeDevice();
}

void VoiceSystem::stopSound()
{
    m_desk->cmdStop_Click();
}

void VoiceSystem::watchTick()
{
    m_queue.soundIdle = m_queue.isIdle();
    // Once per tick at most: a flood of calls must not become a flood of status lines.
    if (m_queue.droppedAnnouncements != m_reportedDrops) {
        m_reportedDrops = m_queue.droppedAnnouncements;
        emit soundStatusChanged(soundStatus());
    }
}

QString VoiceSystem::soundStatus() const
{
    QStringList parts;
    if (!m_deviceStatus.isEmpty())
        parts << m_deviceStatus;
    if (m_reportedDrops > 0)
        parts << tr("Sound queue full: %1 announcements dropped whole (calls came faster than they can be "
                    "said).")
                     .arg(m_reportedDrops);
    // Empty when the device plays and nothing was dropped; with both, e.g. "No sound: <why>; Sound
    // queue full: 3 announcements dropped whole ...".
    return parts.join(QStringLiteral("; "));
}

QString VoiceSystem::resolve(const QByteArray& path) const
{
    if (path.isEmpty())
        return {};
    // decodeName turns the stored file-system bytes back into a QString; "ring.wav" becomes that
    // name inside the data directory, while an absolute path is used as it is.
    const QString p = QFile::decodeName(path);
    return QDir::isAbsolutePath(p) ? p : m_dataDir.filePath(p);
}

AudioDevice& VoiceSystem::device(const QString& name)
{
    if (name == QLatin1String("Mpl1"))
        return *m_Mpl1;
    if (name == QLatin1String("Mpl2"))
        return *m_Mpl2;
    return *m_mci;
}

bool VoiceSystem::reloadSettings(QString* why)
{
    QByteArray probe;
    // The probe refuses an unreadable file while the settings in use are still in place; a missing
    // file passes and reloads as defaults.
    if (AtomicFile::readWhole(settingsPath(), &probe, SoundSettings::kMaxFileBytes, why) ==
        AtomicFile::ReadResult::Unreadable)
        return false;
    std::optional<SoundSettings> before = std::move(m_settings);
    m_settings.reset();
    settings();
    // m_unreadable covers a read failure after the probe as well as a damaged file; the earlier
    // settings come back if there were any, otherwise the partly read ones stay loaded.
    if (m_unreadable) {
        if (before)
            m_settings = std::move(before);
        if (why)
            *why = QStringLiteral("it does not read whole");
        return false;
    }
    // Unlike buildSoundTables(), the queue is not reset, so the announcements waiting in it are
    // kept.
    m_queue.buildTables(*m_settings);
    return true;
}
