#include "app/DemoData.h"
#include "app/mMain.h"
#include "platform/Logging.h"
#include "voice/DemoVoices.h"
#include "voice/VoiceSystem.h"

#include <QFileInfo>

void mMain::wireDemo()
{
    if (!m_options.demo)
        return;
    QString error;
    const QStringList written = DemoData::prepare(m_options.dataDir, &error);
    if (!written.isEmpty())
        qCInfo(lcCore).noquote() << "demo: wrote" << written.join(QStringLiteral(", ")) << "into"
                                 << m_options.dataDir;
    if (!error.isEmpty())
        qCWarning(lcCore).noquote() << "demo: cannot write its settings:" << error;

    // The voices take a while to make; the hall runs meanwhile and speaks once they are there.
    // A "sound.txt" without the voices beside it was written by a run that ended before they were made.
    const DataDir data(m_options.dataDir);
    const bool settings = QFileInfo::exists(data.filePath(QStringLiteral("sound.txt")));
    // The generator's last file: a run stopped half-way leaves the directory without it.
    const bool voices = QFileInfo::exists(data.filePath(QStringLiteral("voices/zh/50.wav")));
    if (settings && voices)
        return;
    m_demoVoices = std::make_unique<DemoVoices>();
    QObject::connect(
        m_demoVoices.get(), &DemoVoices::finished, this, [this](bool ok, const QString& message) {
            if (!ok) {
                qCWarning(lcVoice).noquote() << "demo: no voices (" << message << "); the calls stay silent";
                return;
            }
            voice().reload();
            qCInfo(lcVoice) << "demo: voices ready";
        });
    m_demoVoices->start(m_options.dataDir, QStringLiteral("110"), settings);
}
