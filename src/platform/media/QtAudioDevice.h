#pragma once

#include "platform/AudioDevice.h"

#include <QStringList>

class Clock;
class QAudioOutput;
class QMediaPlayer;

// The wave player over QMediaPlayer. A play that the back end never reports as ended (no sink, a
// stuck pipeline) is ended by a watchdog after the length its wave header gives, so a chain of
// announcements never stalls.
class QtAudioDevice : public AudioDevice
{
    Q_OBJECT
public:
    QtAudioDevice(Clock& clock, QString name, QObject* parent = nullptr);
    ~QtAudioDevice() override;

    bool open(const QString& path) override;
    void play() override;
    void pause() override;
    void stop() override;
    void prev() override;
    void close() override;
    Mode mode() const override { return m_mode; }
    QString fileName() const override { return m_file; }
    void setVolume(double level) override;

    // What stands in the way of hearing sound on this machine (empty when nothing does). When
    // canPlay is false no media player may be created: the program then times its sounds silently.
    struct Check
    {
        bool canPlay = true;
        QStringList problems;
    };
    static Check checkPlayback();

private:
    void onStatusChanged();
    void onError();
    void finish(bool ok);
    void armWatchdog();
    void cancelWatchdog();

    Clock& m_clock;
    QString m_name;
    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_output = nullptr;
    QString m_file;
    Mode m_mode = Mode::NotOpen;
    qint64 m_lengthMs = -1;
    quint64 m_watchdog = 0;
};
