/*
 * Finds the make-demo-voices script relative to the program and runs it in a child process with
 * the data directory and the language digits. The outcome comes back once through finished().
 * start() does nothing while a run is going on, and each new run replaces the previous QProcess
 * object.
 */
#include "voice/DemoVoices.h"

#include "platform/Logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

QString DemoVoices::findScript()
{
    const QString app = QCoreApplication::applicationDirPath();
    // build/bin/quvelcall in a checkout, or bin/ beside share/quvelcall/ when installed.
    for (const QString& rel : {QStringLiteral("../../scripts"), QStringLiteral("../scripts"),
                               QStringLiteral("../share/quvelcall/scripts")}) {
        const QString path = QDir(app).filePath(rel + QStringLiteral("/make-demo-voices"));
        // The first of the three places holding an executable file wins. cleanPath folds the "../"
        // steps out of the returned path.
        if (QFileInfo(path).isExecutable())
            return QDir::cleanPath(path);
    }
    return {};
}

bool DemoVoices::running() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

void DemoVoices::start(const QString& dataDir, const QString& languages, bool replace)
{
    if (running())
        return;
    const QString script = findScript();
    if (script.isEmpty()) {
        emit finished(false, QStringLiteral("scripts/make-demo-voices not found next to the program"));
        return;
    }
    // A running process has already returned above, so only a finished one or none is deleted
    // here.
    delete m_process;
    m_process = new QProcess(this);
    // Merged channels let the finished handler collect the script's error and normal output in one
    // readAll().
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        const QString output = QString::fromLocal8Bit(m_process->readAll()).trimmed();
        const bool ok = status == QProcess::NormalExit && code == 0;
        if (ok)
            qCInfo(lcVoice).noquote() << output;
        else
            qCWarning(lcVoice).noquote() << "demo voices failed:" << output;
        emit finished(ok, output);
    });
    // Only the failure to start is reported here, because QProcess emits no finished signal when
    // the program never ran.
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            emit finished(false, QStringLiteral("cannot run ") + m_process->program());
    });
    qCInfo(lcVoice) << "generating demo voices into" << dataDir;
    // The directory goes as one argument: no shell reads it.
    QStringList args{dataDir, QStringLiteral("--languages"), languages};
    if (replace)
        args << QStringLiteral("--force");
    m_process->start(script, args);
}
