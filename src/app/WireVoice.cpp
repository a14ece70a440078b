#include "app/mMain.h"

#include "core/gui/frmMain.h"
#include "platform/Clock.h"
#include "platform/Logging.h"
#include "platform/gui/QtAudioDevice.h"
#include "voice/VoiceSystem.h"
#include "voice/gui/frmSound.h"

#include <QPushButton>

VoiceSystem& mMain::voice()
{
    // Made on first use, so a subsystem wired before the voice can still take its composer.
    if (!m_voice) {
        const QtAudioDevice::Check check = QtAudioDevice::checkPlayback();
        for (const QString& problem : check.problems)
            qCWarning(lcVoice).noquote() << "sound:" << problem;
        if (!check.canPlay)
            qCWarning(lcVoice) << "sound: no media player can be used; announcements are timed silently";
        Clock& clock = m_clock;
        const bool canPlay = check.canPlay;
        m_voice = std::make_unique<VoiceSystem>(
            DataDir(m_options.dataDir), m_hall,
            [&clock, canPlay](const QString& name) -> std::unique_ptr<AudioDevice> {
                if (canPlay)
                    return std::make_unique<QtAudioDevice>(clock, name);
                return std::make_unique<TimedAudioDevice>(clock, name);
            });
    }
    return *m_voice;
}

void mMain::wireVoiceHooks()
{
    VoiceSystem& v = voice();
    AppHooks& hooks = m_ctx->hooks;
    hooks.buildSoundTables = [&v] { v.buildSoundTables(); };
    hooks.sndInit = [&v] { v.Snd_init(); };
    hooks.closeSound = [&v] { v.closeSound(); };
    // Other subsystems close their dialogs through the same hook.
    hooks.unloadDialogs = [this, &v, previous = hooks.unloadDialogs] {
        if (previous)
            previous();
        if (m_frmMain)
            m_frmMain->windows().close(QStringLiteral("frmSound"));
        v.unloadSettings();
    };
}

void mMain::wireVoiceWindow()
{
    VoiceSystem& v = voice();
    m_frmMain->windows().add(QStringLiteral("frmSound"),
                             [this, &v](QWidget* parent) { return new frmSound(v, m_prompter, parent); });
    if (QPushButton* stop = m_frmMain->button(QStringLiteral("cmdStopSnd")))
        QObject::connect(stop, &QPushButton::clicked, &v, &VoiceSystem::stopSound);
    QObject::connect(m_frmMain->tmrACK(), &ClockTimer::timeout, &v, &VoiceSystem::watchTick);
}
