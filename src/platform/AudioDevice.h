#pragma once

#include <QObject>
#include <QString>

#include <optional>

class Clock;

// One player of wave files: open a file, play it, report when the play has ended. A file that is
// missing or cannot be played still ends (ok = false), so whatever chains files on completion never
// stalls.
class AudioDevice : public QObject
{
    Q_OBJECT
public:
    enum class Mode
    {
        NotOpen,
        Stopped,
        Playing,
        Paused
    };

    using QObject::QObject;

    // Loads a file without playing it; false (and NotOpen) when the file does not exist.
    virtual bool open(const QString& path) = 0;
    // Plays the open file (or resumes it); a device that is not open reports done(false) at once.
    virtual void play() = 0;
    virtual void pause() = 0;
    // Stops without reporting done, back at the start of the file.
    virtual void stop() = 0;
    // Back to the start of the open file.
    virtual void prev() = 0;
    virtual void close() = 0;
    virtual Mode mode() const = 0;
    virtual QString fileName() const = 0;
    // 0.0 silent to 1.0 full.
    virtual void setVolume(double level) = 0;

signals:
    // A play command has finished: the file played to its end (ok) or could not be played.
    void done(bool ok);
    // The sound output behind the device is gone (no output, a back end that stopped answering); the
    // device goes on ending its plays on time, silently.
    void soundLost(const QString& why);
    // A play ended at its end again after the sound was lost.
    void soundBack();
};

// Length of a PCM wave file from its header; nothing when the bytes are not a wave header.
namespace WavInfo {
// fileSize (when known) caps the data chunk to what the file holds.
std::optional<qint64> durationMs(const QByteArray& header, qint64 fileSize = -1);
std::optional<qint64> fileDurationMs(const QString& path);

// The samples of a PCM wave file (8, 16 or 32 bits, or 32-bit float), as an audio sink takes them.
struct Pcm
{
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    bool floatSamples = false;
    QByteArray data;
};
// Nothing when the file cannot be read or is not PCM wave (compressed formats go to a media player).
std::optional<Pcm> readPcm(const QString& path, qint64 maxBytes = 64 * 1024 * 1024);
} // namespace WavInfo

// A device without sound: each file "plays" for the length its wave header gives (or a short default),
// timed on the Clock. Used where no audio output can be opened, so announcements keep their pace.
class TimedAudioDevice : public AudioDevice
{
    Q_OBJECT
public:
    TimedAudioDevice(Clock& clock, QString name, QObject* parent = nullptr);
    ~TimedAudioDevice() override;

    bool open(const QString& path) override;
    void play() override;
    void pause() override;
    void stop() override;
    void prev() override;
    void close() override;
    Mode mode() const override { return m_mode; }
    QString fileName() const override { return m_file; }
    void setVolume(double) override {}

private:
    void finish(bool ok);
    void cancelTimer();

    Clock& m_clock;
    QString m_name;
    QString m_file;
    Mode m_mode = Mode::NotOpen;
    qint64 m_lengthMs = 0;
    qint64 m_playedMs = 0;
    qint64 m_startedAt = 0;
    quint64 m_timer = 0;
};

// A device for tests: records what it was told and ends a play only when the test says so.
class FakeAudioDevice : public AudioDevice
{
    Q_OBJECT
public:
    using AudioDevice::AudioDevice;

    bool open(const QString& path) override;
    void play() override;
    void pause() override;
    void stop() override;
    void prev() override { ++prevs; }
    void close() override;
    Mode mode() const override { return m_mode; }
    QString fileName() const override { return m_file; }
    void setVolume(double level) override { volume = level; }

    // Ends the current play as the real device does at the end of the file (or on a failure).
    bool finish(bool ok = true);

    QStringList missing;  // paths that do not exist
    QStringList played;   // every file a play started (not resumes)
    QStringList commands; // "open x", "play", "pause", "stop", "close"
    double volume = 1.0;
    int prevs = 0;

private:
    QString m_file;
    Mode m_mode = Mode::NotOpen;
    bool m_resumable = false;
};
