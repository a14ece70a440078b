#pragma once

#include "platform/AudioDevice.h"

#include <chrono>
#include <functional>
#include <memory>

class Clock;

// A player whose media back end runs on a thread of its own. Every command is posted to that thread and
// every end of a play comes back through the event loop, so the hall never waits on the back end and no
// back-end call is ever made from inside the back end's own signal. A back end that stops answering
// costs the announcements, not the program: its play is ended by a watchdog, the thread is given up and
// the next play builds a new back end. Nothing (thread, back end, probe) is made before the first play.
class ThreadedAudioDevice : public AudioDevice
{
    Q_OBJECT
public:
    // Makes the back end; runs on the device's thread. nullptr: no sound here (plays are then timed).
    using Backend = std::function<std::unique_ptr<AudioDevice>()>;
    // Runs once, on the caller's thread, before the first back end is made: empty when sound can be
    // played, else why not (plays are then timed silently).
    using Probe = std::function<QString()>;

    struct Limits
    {
        // How long past its own length a play may run before the watchdog ends it.
        std::chrono::milliseconds margin{3000};
        // The play time of a file whose header gives no length (music).
        std::chrono::milliseconds unknownLength{120000};
        // A silent play of a file whose length is unknown.
        std::chrono::milliseconds silentLength{1000};
        // Back ends given up before the device stays silent for good.
        int maxRebuilds = 3;
    };

    ThreadedAudioDevice(Clock& clock, QString name, Backend backend, Probe probe = {},
                        QObject* parent = nullptr);
    ThreadedAudioDevice(Clock& clock, QString name, Backend backend, Probe probe, Limits limits,
                        QObject* parent = nullptr);
    ~ThreadedAudioDevice() override;

    bool open(const QString& path) override;
    void play() override;
    void pause() override;
    void stop() override;
    void prev() override;
    void close() override;
    Mode mode() const override { return m_mode; }
    QString fileName() const override { return m_file; }
    void setVolume(double level) override;

    // Whether a back-end thread runs now; how many were given up; whether plays are only timed.
    bool hasBackend() const { return m_worker != nullptr; }
    int lostBackends() const { return m_lost; }
    bool silent() const { return m_silent; }

private:
    struct Worker;
    struct Channel;

    bool ensureWorker();
    // The command runs on the back end's thread; play is the number of the play it belongs to there.
    void post(std::function<void(AudioDevice&, quint64& play)> command);
    void onBackendDone(quint64 play, bool ok);
    void onAnswered(quint64 command);
    void onNoBackend();
    void giveUp(const QString& why);
    void goSilent(const QString& why);
    void finish(bool ok);
    void armWatchdog();
    void cancelWatchdog();
    void onWatchdog();
    void stopWorker();
    static void askToClose(Worker* w);
    static void leaveBehind(Worker* w);

    Clock& m_clock;
    QString m_name;
    Backend m_backend;
    Probe m_probe;
    Limits m_limits;
    bool m_probed = false;
    bool m_silent = false;
    Worker* m_worker = nullptr;
    std::shared_ptr<Channel> m_channel;
    QString m_file;
    Mode m_mode = Mode::NotOpen;
    bool m_openSent = false;
    double m_volume = 1.0;
    qint64 m_lengthMs = -1;
    qint64 m_playedMs = 0;
    qint64 m_startedAt = 0;
    quint64 m_play = 0;     // the play whose end counts; older ends are dropped
    quint64 m_sent = 0;     // commands posted to the current back end
    quint64 m_answered = 0; // commands it has carried out
    quint64 m_watchdog = 0;
    quint64 m_generation = 0;
    int m_lost = 0;
    bool m_lostReported = false;
};
