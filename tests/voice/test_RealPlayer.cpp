#include "core/HallState.h"
#include "platform/Clock.h"
#include "platform/media/QtAudioDevice.h"
#include "voice/DemoVoices.h"
#include "voice/VoiceSystem.h"

#include <QEventLoop>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {
QStringList g_log;
QtMessageHandler g_previous = nullptr;

void capture(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    if (ctx.category && QByteArray(ctx.category) == "qc.voice")
        g_log << msg;
    if (g_previous)
        g_previous(type, ctx, msg);
}
} // namespace

// The generated demo voices through the real QMediaPlayer, also where no sound server runs: the player
// must reach the end of every file, in the order of the call.
TEST(RealPlayer, ACallFromCounter2ForNumber0017PlaysItsFilesInOrder)
{
    for (const char* tool : {"espeak-ng", "sox"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
    }
    const QtAudioDevice::Check check = QtAudioDevice::checkPlayback();
    if (!check.canPlay)
        GTEST_SKIP() << "no media back end can play wave files here: "
                     << check.problems.join("; ").toStdString();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SystemClock clock;
    HallState hall;
    VoiceSystem voice(DataDir(dir.path()), hall,
                      [&clock](const QString& name) { return std::make_unique<QtAudioDevice>(clock, name); });
    voice.buildSoundTables();
    voice.Snd_init();

    // The demo's way: generate the voices in the background, then read them in.
    ASSERT_FALSE(DemoVoices::findScript().isEmpty());
    DemoVoices demo;
    bool made = false;
    QString message;
    QEventLoop making;
    QObject::connect(&demo, &DemoVoices::finished, [&](bool ok, const QString& text) {
        made = ok;
        message = text;
        making.quit();
    });
    QTimer::singleShot(120000, &making, &QEventLoop::quit);
    demo.start(dir.path(), QStringLiteral("100"));
    making.exec();
    ASSERT_TRUE(made) << message.toStdString();
    voice.reload();
    EXPECT_EQ(voice.settings().languageDigits(), QByteArray("100"));
    ASSERT_EQ(voice.player().mode(), AudioDevice::Mode::Stopped) << "ringin.wav was not opened";

    int endedOk = 0;
    int failed = 0;
    QObject::connect(&voice.device("mci"), &AudioDevice::done, [&](bool ok) { ok ? ++endedOk : ++failed; });
    QEventLoop loop;
    QObject::connect(&voice.player(), &SoundPlayer::idle, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);

    g_log.clear();
    g_previous = qInstallMessageHandler(capture);
    // As the call handling announces it: T1 then T2, in Vietnamese (code 0), no floor.
    voice.announcer().PlayFormatNewNotify(" 20017", 0);
    voice.announcer().PlayCallNewModify(" 20017   ", 0);
    loop.exec();
    qInstallMessageHandler(g_previous);

    const QStringList files = {"voices/chime.wav", "voices/vi/10.wav", "voices/vi/00.wav",
                               "voices/vi/00.wav", "voices/vi/01.wav", "voices/vi/07.wav",
                               "voices/vi/11.wav", "voices/vi/02.wav"};
    const QList<int> entries = {15, 10, 0, 0, 1, 7, 11, 2};
    QStringList announced = g_log.filter(QStringLiteral("announce slot"));
    ASSERT_EQ(announced.size(), files.size()) << g_log.join('\n').toStdString();
    for (int i = 0; i < files.size(); ++i) {
        EXPECT_EQ(announced[i], QStringLiteral("announce slot %1 entry %2 language 0: %3")
                                    .arg(i + 1)
                                    .arg(entries[i])
                                    .arg(files[i]));
    }
    EXPECT_EQ(endedOk, files.size());
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(voice.queue().isIdle());
    // Each file reached its end in the back end: none skipped, failed or ended by the watchdog.
    for (const char* trouble : {"skipped", "cannot play", "no end reported"})
        EXPECT_TRUE(g_log.filter(QLatin1String(trouble)).isEmpty()) << trouble;
    voice.closeSound();
}
