#include "branch/SettingsWatch.h"

#include <QDir>

#include <sys/stat.h>

SettingsWatch::SettingsWatch(const QString& dir, QStringList names, QObject* parent)
    : QObject(parent), m_dir(dir), m_names(std::move(names))
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &SettingsWatch::settle);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { m_settle.start(); });
    m_watching = m_watcher.addPath(dir);
    rebase();
}

void SettingsWatch::rebase()
{
    for (const QString& name : std::as_const(m_names))
        m_signatures[name] = signature(name);
}

QString SettingsWatch::signature(const QString& name) const
{
    // The inode tells a replaced file from the same one; size and nanosecond time an edit in place.
    struct stat st
    {
    };
    const QByteArray path = QFile::encodeName(QDir(m_dir).filePath(name));
    if (::stat(path.constData(), &st) != 0)
        return QString();
    return QStringLiteral("%1 %2 %3.%4")
        .arg(st.st_ino)
        .arg(st.st_size)
        .arg(st.st_mtim.tv_sec)
        .arg(st.st_mtim.tv_nsec);
}

void SettingsWatch::settle()
{
    QStringList changedNames;
    for (const QString& name : std::as_const(m_names)) {
        const QString now = signature(name);
        if (now != m_signatures.value(name)) {
            m_signatures[name] = now;
            // A file removed is not a setting to take: the settings in use stay.
            if (!now.isEmpty())
                changedNames << name;
        }
    }
    if (!changedNames.isEmpty())
        emit changed(changedNames);
}
