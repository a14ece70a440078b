/*
 * Plays one sound file at a time through QMediaPlayer and reports the end of each play through
 * done(ok). The mode is the gate: status and error signals, the length update and the watchdog act
 * only while the mode is Playing. finish() leaves Playing for Stopped and emits done, and it is
 * reached from the end-of-media and invalid-media statuses, from errors and from the watchdog. The
 * watchdog is a Clock timer armed on each play from the remaining length, taken from the wave
 * header or from the back end once it reports one. It is cancelled on pause, stop, close, open and
 * destruction.
 */
#include "platform/media/QtAudioDevice.h"

#include "platform/Clock.h"
#include "platform/Logging.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QUrl>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace {
// How long past its own length a play may run before the watchdog ends it.
constexpr auto kWatchdogMargin = 3000ms;
// A file whose length the header does not give (not PCM wave) may play this long.
constexpr auto kUnknownLengthLimit = 120000ms;
} // namespace

QtAudioDevice::QtAudioDevice(Clock& clock, QString name, QObject* parent)
    : AudioDevice(parent), m_clock(clock), m_name(std::move(name))
{
    m_player = new QMediaPlayer(this);
    m_output = new QAudioOutput(this);
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &QtAudioDevice::onStatusChanged);
    connect(m_player, &QMediaPlayer::errorOccurred, this, &QtAudioDevice::onError);
    // Files without a wave header (music) get their length from the back end once it knows it.
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
        // Only a length the header did not give is taken. A play already running re-arms its
        // watchdog for the new remainder.
        if (ms > 0 && m_lengthMs < 0) {
            m_lengthMs = ms;
            if (m_mode == Mode::Playing)
                armWatchdog();
        }
    });
}

QtAudioDevice::~QtAudioDevice()
{
    cancelWatchdog();
}

bool QtAudioDevice::open(const QString& path)
{
    // A watchdog left from the previous file would otherwise end this one.
    cancelWatchdog();
    m_file = path;
    // A missing file never reaches the back end: after a failed load it blocks on the next source.
    if (!QFileInfo(path).isFile()) {
        m_player->stop();
        m_mode = Mode::NotOpen;
        return false;
    }
    // A length of -1 marks it as not yet known; armWatchdog then allows kUnknownLengthLimit.
    m_lengthMs = WavInfo::fileDurationMs(path).value_or(-1);
    m_player->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    m_mode = Mode::Stopped;
    return true;
}

void QtAudioDevice::play()
{
    if (m_mode == Mode::NotOpen) {
        qCWarning(lcVoice) << m_name << "play without an open file";
        // The failure is queued, so done(false) is never emitted inside play() and a caller
        // connected in the same turn still receives it.
        QMetaObject::invokeMethod(
            this, [this] { emit done(false); }, Qt::QueuedConnection);
        return;
    }
    // A second play while playing neither restarts the file nor re-arms the watchdog.
    if (m_mode == Mode::Playing)
        return;
    m_mode = Mode::Playing;
    m_player->play();
    armWatchdog();
}

void QtAudioDevice::pause()
{
    if (m_mode != Mode::Playing)
        return;
    cancelWatchdog();
    m_player->pause();
    m_mode = Mode::Paused;
}

void QtAudioDevice::stop()
{
    cancelWatchdog();
    m_player->stop();
    if (m_mode != Mode::NotOpen)
        m_mode = Mode::Stopped;
}

void QtAudioDevice::prev()
{
    m_player->setPosition(0);
}

void QtAudioDevice::close()
{
    cancelWatchdog();
    // The mode is set first, so any status or error signal raised by stopping and clearing the
    // source is ignored by the mode checks.
    m_mode = Mode::NotOpen;
    m_player->stop();
    m_player->setSource(QUrl());
    m_file.clear();
}

void QtAudioDevice::setVolume(double level)
{
    m_output->setVolume(float(std::clamp(level, 0.0, 1.0)));
}

void QtAudioDevice::onStatusChanged()
{
    if (m_mode != Mode::Playing)
        return;
    switch (m_player->mediaStatus()) {
    case QMediaPlayer::EndOfMedia:
        finish(true);
        break;
    case QMediaPlayer::InvalidMedia:
        qCWarning(lcVoice) << m_name << "cannot play" << m_file;
        finish(false);
        break;
    default:
        break;
    }
}

void QtAudioDevice::onError()
{
    if (m_mode != Mode::Playing)
        return;
    qCWarning(lcVoice) << m_name << "cannot play" << m_file << ":" << m_player->errorString();
    finish(false);
}

void QtAudioDevice::finish(bool ok)
{
    cancelWatchdog();
    m_mode = Mode::Stopped;
    emit done(ok);
}

void QtAudioDevice::armWatchdog()
{
    cancelWatchdog();
    // Example: a header length of 4000 ms at position 1500 gives 2500 + 3000 = 5500 ms, and an
    // unknown length gives 120000 + 3000 = 123000 ms. Because the position is read here, a resume
    // after a pause arms only what is left.
    const auto left = m_lengthMs >= 0
                          ? std::chrono::milliseconds(std::max<qint64>(0, m_lengthMs - m_player->position()))
                          : kUnknownLengthLimit;
    m_watchdog = m_clock.after(left + kWatchdogMargin, [this] {
        // The id is cleared first, so a later cancelWatchdog does not cancel an id that has
        // already fired.
        m_watchdog = 0;
        if (m_mode != Mode::Playing)
            return;
        qCWarning(lcVoice) << m_name << "no end reported for" << m_file << "; taken as played";
        m_player->stop();
        finish(true);
    });
}

void QtAudioDevice::cancelWatchdog()
{
    if (m_watchdog) {
        m_clock.cancel(m_watchdog);
        m_watchdog = 0;
    }
}

QtAudioDevice::Check QtAudioDevice::checkPlayback()
{
    Check check;
    QMediaFormat format;
    // This asks only whether the back end can decode wave files, without trying a play. A missing
    // audio output adds a problem but leaves canPlay true.
    if (!format.supportedFileFormats(QMediaFormat::Decode).contains(QMediaFormat::Wave)) {
        check.canPlay = false;
        check.problems << QStringLiteral("the media back end cannot decode wave files (on Debian install "
                                         "gstreamer1.0-plugins-base and gstreamer1.0-plugins-good)");
    }
    if (QMediaDevices::audioOutputs().isEmpty())
        check.problems << QStringLiteral(
            "no audio output device: announcements keep their timing but are not heard");
    return check;
}
