#pragma once

#include "platform/AudioDevice.h"

#include <QObject>
#include <QString>

#include <functional>

class SoundQueue;

// The player of the sound queue: plays the pending items one file at a time on its device, the next
// one each time the device reports the end of a play. Once started it needs no polling; it falls idle
// when the slot at the read position is not pending and waits for the next start.
class SoundPlayer : public QObject
{
    Q_OBJECT
public:
    // Turns a path as stored in the settings into a path to open.
    using Resolver = std::function<QString(const QByteArray&)>;

    SoundPlayer(AudioDevice& mci, SoundQueue& queue, Resolver resolve, QObject* parent = nullptr);

    // Opens the device on "ringin.wav" without playing it, so that it reports stopped, not not-open.
    void Snd_init();
    // Starts the player as if the device had just finished a play.
    void Command1_Click();
    // The completion handler: plays the next pending item, skipping items whose file cannot be opened.
    void mci_Done(int NotifyCode);
    void closeDevice();

    AudioDevice::Mode mode() const { return m_mci.mode(); }
    bool active() const { return m_active; }
    const QString& txtFile() const { return m_txtFile; }

    // Items taken from the queue: started on the device, or skipped (no file).
    quint64 started() const { return m_started; }
    quint64 skipped() const { return m_skipped; }

    static constexpr int kNotifySuccessful = 1;
    static constexpr int kNotifyFailure = 8;

signals:
    // The player starts on a run of queued items (after being idle).
    void announcing();
    // The queue has been played out.
    void idle();

private:
    AudioDevice& m_mci;
    SoundQueue& m_queue;
    Resolver m_resolve;
    QString m_txtFile;
    bool m_active = false;
    quint64 m_started = 0;
    quint64 m_skipped = 0;
};
