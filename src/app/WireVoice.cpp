#include "app/mMain.h"

#include "core/gui/frmMain.h"
#include "platform/Clock.h"
#include "platform/Logging.h"
#include "platform/ThreadedAudioDevice.h"
#include "platform/gui/SinkAudioDevice.h"
#include "voice/VoiceSystem.h"
#include "voice/gui/frmSound.h"

#include <QPushButton>

VoiceSystem& mMain::voice()
{
    // Made on first use, so a subsystem wired before the voice can still take its composer.
    // The players are light until they first play: the back end, its thread and the probe for an
    // audio output are made then, so a hall without sounds never pays for them.
    if (!m_voice) {
        Clock& clock = m_clock;
        m_voice = std::make_unique<VoiceSystem>(
            DataDir(m_options.dataDir), m_hall,
            [&clock](const QString& name) -> std::unique_ptr<AudioDevice> {
                return std::make_unique<ThreadedAudioDevice>(
                    clock, name, [name] { return std::make_unique<SinkAudioDevice>(name); },
                    &SinkAudioDevice::probe);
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
    QObject::connect(
        &v, &VoiceSystem::soundStatusChanged, m_frmMain.get(),
        [w = m_frmMain.get()](const QString& text) { w->setStatus(frmMain::StatusPart::Sound, text); });
}
