#pragma once

#include <QObject>
#include <QString>

class QProcess;

// Fills a demo data directory with generated announcement voices and their "sound.txt" by running
// scripts/make-demo-voices (espeak-ng and sox) in the background. An existing sound.txt is kept.
class DemoVoices : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The script next to the program (build tree or installed), or empty when there is none.
    static QString findScript();

    // Starts the script; finished() reports the outcome. languages: the three announcement boxes
    // Vietnamese, English, Chinese as digits.
    // replace: an existing "sound.txt" is replaced (it was written before the voices were made).
    void start(const QString& dataDir, const QString& languages = QStringLiteral("110"), bool replace = false);
    bool running() const;

signals:
    void finished(bool ok, const QString& message);

private:
    QProcess* m_process = nullptr;
};
