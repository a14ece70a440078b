/*
 * Works through the sound queue on one audio device. Every done signal of the device runs
 * mci_Done, which takes the next pending item, resolves its path and plays it, so the plays chain
 * without polling. Command1_Click starts that chain by hand. The announcing and idle signals mark
 * the start and end of each run through the queue, and m_active makes each fire once per run.
 */
#include "voice/SoundPlayer.h"

#include "platform/Logging.h"
#include "voice/SoundQueue.h"

#include <QFile>

SoundPlayer::SoundPlayer(AudioDevice& mci, SoundQueue& queue, Resolver resolve, QObject* parent)
    : QObject(parent), m_mci(mci), m_queue(queue), m_resolve(std::move(resolve))
{
    connect(&m_mci, &AudioDevice::done, this,
            [this](bool ok) { mci_Done(ok ? kNotifySuccessful : kNotifyFailure); });
}

void SoundPlayer::Snd_init()
{
    m_txtFile = QStringLiteral("ringin.wav");
    if (!m_mci.open(m_resolve(QFile::encodeName(m_txtFile))))
        qCWarning(lcVoice) << "sound player: cannot open" << m_txtFile << "(announcements still play)";
}

void SoundPlayer::Command1_Click()
{
    mci_Done(kNotifySuccessful);
}

void SoundPlayer::mci_Done(int NotifyCode)
{
    if (NotifyCode != kNotifySuccessful)
        qCInfo(lcVoice) << "sound player: last play ended with code" << NotifyCode;
    if (m_mci.mode() == AudioDevice::Mode::Stopped)
        m_mci.prev();
    // Each turn frees one pending slot, so this ends after at most one lap of the ring.
    for (;;) {
        // Each turn empties the slot at the read position. For example, three pending items whose
        // files are all missing are skipped in three turns, and the player then falls idle.
        const int at = m_queue.wrappedReadPos();
        if (m_queue.slot(at).pending == 0) {
            if (m_active) {
                m_active = false;
                emit idle();
            }
            return;
        }
        // The previous file is closed before the next one is opened, even when opening the next
        // one fails.
        m_mci.close();
        const auto taken = m_queue.takeNext();
        const QString file = taken->path.isEmpty() ? QString() : m_resolve(taken->path);
        m_txtFile = file;
        if (!file.isEmpty() && m_mci.open(file)) {
            qCInfo(lcVoice).noquote() << QStringLiteral("announce slot %1 entry %2 language %3: %4")
                                             .arg(taken->slot)
                                             .arg(taken->item.entry)
                                             .arg(taken->item.language)
                                             .arg(QFile::decodeName(taken->path));
            if (!m_active) {
                m_active = true;
                emit announcing();
            }
            // m_started and m_skipped together count every item this loop has taken from the
            // queue.
            ++m_started;
            m_mci.play();
            return;
        }
        ++m_skipped;
        qCWarning(lcVoice).noquote() << QStringLiteral("announce slot %1 entry %2 language %3 skipped: %4")
                                            .arg(taken->slot)
                                            .arg(taken->item.entry)
                                            .arg(taken->item.language)
                                            .arg(file.isEmpty() ? QStringLiteral("no file in the sound table")
                                                                : QStringLiteral("missing file ") + file);
    }
}

void SoundPlayer::closeDevice()
{
    m_mci.close();
    // This clears m_active without emitting idle, so the next run that starts emits announcing
    // again.
    m_active = false;
}
