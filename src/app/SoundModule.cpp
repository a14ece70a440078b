// The sound back end as a module: a branch without windows loads it at its first sound, so a hall that
// never plays one never loads Qt Multimedia (nor the window-system libraries it brings).
#include "platform/media/SinkAudioDevice.h"

extern "C" {
Q_DECL_EXPORT AudioDevice* qcCreateSoundDevice(const QString& name)
{
    return new SinkAudioDevice(name);
}

Q_DECL_EXPORT void qcProbeSound(QString* why)
{
    *why = SinkAudioDevice::probe();
}
}
