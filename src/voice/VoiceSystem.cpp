#include "voice/VoiceSystem.h"

#include "core/HallState.h"
#include "platform/Logging.h"

#include <QDir>
#include <QFile>

VoiceSystem::VoiceSystem(DataDir dataDir, HallState& hall, DeviceFactory makeDevice, QObject* parent)
    : QObject(parent), m_dataDir(std::move(dataDir)), m_hall(hall)
{
    m_mci = makeDevice(QStringLiteral("mci"));
    m_Mpl1 = makeDevice(QStringLiteral("Mpl1"));
    m_Mpl2 = makeDevice(QStringLiteral("Mpl2"));
    for (AudioDevice* d : {m_mci.get(), m_Mpl1.get(), m_Mpl2.get()}) {
        connect(d, &AudioDevice::soundLost, this,
                [this](const QString& why) { emit soundStatusChanged(tr("No sound: %1").arg(why)); });
        connect(d, &AudioDevice::soundBack, this, [this] { emit soundStatusChanged(QString()); });
    }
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
        m_settings.emplace();
        if (!m_settings->LoadSound(settingsPath()))
            qCInfo(lcVoice) << "no" << settingsPath() << "- announcements have no sounds until they are set";
        m_loadedBytes = m_settings->toBytes();
    }
    return *m_settings;
}

bool VoiceSystem::unloadSettings(QString* error)
{
    if (!m_settings)
        return true;
    const QByteArray bytes = m_settings->toBytes();
    // An unchanged file is left alone, so a file this program could only partly read is not replaced.
    if (bytes != m_loadedBytes) {
        QString why;
        if (!m_settings->save(settingsPath(), &why)) {
            qCWarning(lcVoice) << "cannot write" << settingsPath() << ":" << why;
            if (error)
                *error = why;
            return false;
        }
        qCInfo(lcVoice) << "sound settings saved";
    }
    m_settings.reset();
    m_loadedBytes.clear();
    return true;
}

void VoiceSystem::reload()
{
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
}

QString VoiceSystem::resolve(const QByteArray& path) const
{
    if (path.isEmpty())
        return {};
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
