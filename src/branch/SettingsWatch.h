#pragma once

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

// Notices when settings files in the data directory are changed by another program (the configuration
// windows beside a running service, an administrator's editor). The directory is watched rather than
// the files, because a file written safely is replaced by a new one, which a watch on the old one never
// sees. Changes are gathered for a moment, so a file written in several steps is taken once.
class SettingsWatch : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSettleMs = 700;

    SettingsWatch(const QString& dir, QStringList names, QObject* parent = nullptr);
    // Whether the directory could be watched; without it only a reload (SIGHUP) takes changed files.
    bool watching() const { return m_watching; }
    // The files' signatures as they are now: what changes from here on is reported.
    void rebase();

signals:
    // The settings files (names in the directory) whose size, time or identity changed.
    void changed(const QStringList& names);

private:
    QString signature(const QString& name) const;
    void settle();

    QString m_dir;
    QStringList m_names;
    QHash<QString, QString> m_signatures;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    bool m_watching = false;
};
