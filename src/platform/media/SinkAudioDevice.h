#pragma once

#include "platform/AudioDevice.h"

#include <functional>
#include <memory>

#include <QBuffer>
#include <QByteArray>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>

class Clock;
class QAudioSink;
class QtAudioDevice;
class SystemClock;

// The wave player of the hall: PCM wave files (the announcements) are read by our own reader and fed
// to an audio sink, which needs no media pipeline and no decoder; any other file (music) goes to a
// media player made on first need. Lives on the thread of a ThreadedAudioDevice.
class SinkAudioDevice : public AudioDevice
{
    Q_OBJECT
public:
    explicit SinkAudioDevice(QString name, QObject* parent = nullptr);
    ~SinkAudioDevice() override;

    bool open(const QString& path) override;
    void play() override;
    void pause() override;
    void stop() override;
    void prev() override;
    void close() override;
    Mode mode() const override { return m_mode; }
    QString fileName() const override { return m_file; }
    void setVolume(double level) override;

    // Empty when an audio output exists here, else why sound cannot be heard. Asked once per process.
    static QString probe();
    // The players of the hall: each on its own thread (a hung back end costs its sound, never the
    // hall), made at the first sound.
    static std::function<std::unique_ptr<AudioDevice>(const QString& name)> threadedFactory(Clock& clock);

private:
    void armEnd();
    void endSink();
    void onSinkState();
    void finish(bool ok);
    QtAudioDevice& media();

    QString m_name;
    QString m_file;
    Mode m_mode = Mode::NotOpen;
    bool m_onMedia = false;
    double m_volume = 1.0;
    WavInfo::Pcm m_pcm;
    QBuffer m_buffer;
    QAudioSink* m_sink = nullptr;
    QTimer m_endTimer;
    QElapsedTimer m_since; // since the play started or resumed
    qint64 m_playedMs = 0; // before the last pause
    std::unique_ptr<SystemClock> m_clock;
    QtAudioDevice* m_media = nullptr;
};
