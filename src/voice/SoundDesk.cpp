/*
 * Drives two audio devices. The first plays single files and, on Stack, works through the sound
 * queue item by item. The second loops over the music list, or steps through one speaker list
 * during a full test. Each device's done signal picks the next item, so nothing polls. The
 * full-test flag is a bool shared with the caller by reference, and while it is set the music
 * calls leave the second device alone. Announcements pause the music, and it resumes after them
 * only when this class did the pausing.
 */
#include "voice/SoundDesk.h"

#include "platform/Logging.h"
#include "voice/SoundPlayer.h"
#include "voice/SoundQueue.h"
#include "voice/SoundSettings.h"

#include <QFile>
#include <QFileInfo>

SoundDesk::SoundDesk(AudioDevice& Mpl1, AudioDevice& Mpl2, SoundQueue& queue, SoundPlayer& player,
                     std::function<const SoundSettings&()> settings, Resolver resolve, bool& fullTestRunning,
                     QObject* parent)
    : QObject(parent), m_Mpl1(Mpl1), m_Mpl2(Mpl2), m_queue(queue), m_player(player),
      m_settings(std::move(settings)), m_resolve(std::move(resolve)), m_fullTest(fullTestRunning)
{
    connect(&m_Mpl1, &AudioDevice::done, this, &SoundDesk::onMpl1Done);
    connect(&m_Mpl2, &AudioDevice::done, this, &SoundDesk::onMpl2Done);
}

void SoundDesk::PlaySound_out(const QByteArray& name)
{
    if (name.isEmpty())
        return;
    const QString file = m_resolve(name);
    if (!m_Mpl1.open(file)) {
        qCWarning(lcVoice) << "cannot play missing file" << file;
        return;
    }
    m_Mpl1.play();
}

bool SoundDesk::playOnMpl2(const QByteArray& name)
{
    const QString file = m_resolve(name);
    // The file is checked before the mode rule, so a missing file is refused even when the device
    // is paused. A paused device resumes whatever it holds, not necessarily this file.
    if (name.isEmpty() || !QFileInfo(file).isFile()) {
        qCWarning(lcVoice) << "skipped missing file" << file;
        return false;
    }
    switch (m_Mpl2.mode()) {
    case AudioDevice::Mode::Paused:
        m_Mpl2.play();
        return true;
    case AudioDevice::Mode::Playing:
        return true;
    default:
        if (!m_Mpl2.open(file))
            return false;
        m_Mpl2.play();
        return true;
    }
}

void SoundDesk::setMusicVolume(int sliderValue)
{
    // The slider's distance below its maximum is how far below full the music plays.
    const int below = sliderValue - SoundSettings::kVolumeMax;
    m_Mpl2.setVolume(1.0 + double(below) / SoundSettings::kVolumeMax);
}

void SoundDesk::PlayMusic()
{
    const SoundSettings& s = m_settings();
    // The volume is set before the early returns, so the slider takes effect even with the music
    // off.
    setMusicVolume(s.HSVolume);
    if (s.lstMusic.isEmpty() || !s.playMusic() || m_fullTest)
        return;
    // The list may have shrunk since the index was kept, so an index past its end starts over at
    // the first item.
    if (m_musicIndex >= s.lstMusic.size())
        m_musicIndex = 0;
    // This is set before the paused check, so resumeAfterAnnouncement knows the music is still
    // wanted.
    m_musicOn = true;
    if (m_pausedForCall)
        return; // resumes when the announcement ends
    // A missing item is passed over, so one lost file does not silence the whole list.
    for (int tries = 0; tries < s.lstMusic.size(); ++tries) {
        if (playOnMpl2(s.lstMusic[m_musicIndex]))
            return;
        m_musicIndex = (m_musicIndex + 1) % s.lstMusic.size();
    }
    // Every item failed, so the music counts as off and onMpl2Done does not keep stepping through
    // a dead list.
    m_musicOn = false;
}

void SoundDesk::stopMusic()
{
    m_musicOn = false;
    m_pausedForCall = false;
    if (!m_fullTest)
        m_Mpl2.stop();
}

void SoundDesk::onMpl2Done()
{
    if (m_fullTest) {
        // m_testPos is the next item to play. It is raised before the attempt, so a skipped item
        // is never tried twice.
        const auto& list = m_settings().lstSpeaKer[m_testList];
        if (m_testPos < list.size()) {
            const QByteArray item = list[m_testPos++];
            const QString file = m_resolve(item);
            if (!item.isEmpty() && m_Mpl2.open(file)) {
                m_Mpl2.play();
            } else {
                qCWarning(lcVoice) << "full test: item" << m_testPos - 1 << "skipped, no file" << file;
                // Go on with the next item without recursing.
                QMetaObject::invokeMethod(this, &SoundDesk::onMpl2Done, Qt::QueuedConnection);
            }
            return;
        }
        endFullTest();
        return;
    }
    if (!m_musicOn)
        return;
    const auto& music = m_settings().lstMusic;
    if (music.isEmpty())
        return;
    // The index wraps after the last song; with 5 songs, index 4 goes to 0.
    m_musicIndex = (m_musicIndex + 1) % music.size();
    PlayMusic();
}

void SoundDesk::cmdTestFull_Click(int list)
{
    if (list < 0 || list >= SoundSettings::kLists || m_fullTest)
        return;
    const auto& items = m_settings().lstSpeaKer[list];
    m_Mpl2.stop();
    m_testList = list;
    // Item 0 is tried directly below, so the done handler carries on from item 1.
    m_testPos = 1;
    m_fullTest = true;
    emit fullTestChanged(true);
    // An empty list or a failing first item still goes through the done handler, which then ends
    // the test or moves on.
    if (items.isEmpty() || !playOnMpl2(items[0]))
        QMetaObject::invokeMethod(this, &SoundDesk::onMpl2Done, Qt::QueuedConnection);
}

void SoundDesk::endFullTest()
{
    m_fullTest = false;
    m_Mpl2.stop();
    emit fullTestChanged(false);
    // Music that was on before the test comes back at its kept index.
    if (m_musicOn)
        PlayMusic();
}

void SoundDesk::cmdStop_Click()
{
    m_Mpl1.stop();
    m_Mpl2.stop();
    m_musicOn = false;
    m_pausedForCall = false;
    if (m_fullTest) {
        m_fullTest = false;
        emit fullTestChanged(false);
    }
}

void SoundDesk::cmdStack_Click()
{
    if (m_Mpl2.mode() == AudioDevice::Mode::Playing)
        m_Mpl2.pause();
    playNextQueued();
}

bool SoundDesk::playNextQueued()
{
    // Items that cannot be opened are passed over as the announcement player does.
    while (auto taken = m_queue.takeNext()) {
        // takeNext has already marked the item played, so an item that cannot be opened is gone
        // from the queue and is not retried.
        const QString file = taken->path.isEmpty() ? QString() : m_resolve(taken->path);
        if (!file.isEmpty() && m_Mpl1.open(file)) {
            m_Mpl1.play();
            return true;
        }
        qCWarning(lcVoice) << "queued item skipped: entry" << taken->item.entry << "language"
                           << taken->item.language << "has no file";
    }
    return false;
}

void SoundDesk::onMpl1Done()
{
    // While the announcement player walks the queue it owns it; two players on one queue would talk
    // over each other.
    if (m_player.mode() == AudioDevice::Mode::Playing || m_player.active())
        return;
    playNextQueued();
}

void SoundDesk::pauseForAnnouncement()
{
    // Full tests and music that is not playing are left alone. m_pausedForCall records that this
    // pause belongs to an announcement.
    if (m_fullTest || m_Mpl2.mode() != AudioDevice::Mode::Playing)
        return;
    m_Mpl2.pause();
    m_pausedForCall = true;
}

void SoundDesk::resumeAfterAnnouncement()
{
    if (!m_pausedForCall)
        return;
    m_pausedForCall = false;
    // Music that was stopped during the announcement stays stopped; only music still paused and
    // wanted is resumed.
    if (m_musicOn && m_Mpl2.mode() == AudioDevice::Mode::Paused)
        m_Mpl2.play();
}
