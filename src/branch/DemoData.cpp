#include "branch/DemoData.h"

#include "config/Configuration.h"
#include "core/AtomicFile.h"
#include "platform/DataDir.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <functional>
#include <utility>

QString DemoData::defaultDir(const QString& programDir)
{
    // Tried, not judged from the permission bits, which say yes to root everywhere.
    const QString beside = QDir(programDir).filePath(QStringLiteral("demo-data"));
    if (QDir().mkpath(beside) && QFileInfo(beside).isWritable())
        return beside;
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (base.isEmpty())
        base = QDir::temp().filePath(QStringLiteral("quvelcall"));
    return QDir(base).filePath(QStringLiteral("demo-data"));
}

QStringList DemoData::prepare(const QString& dir, QString* error)
{
    GroupConfig groups;
    groups.cboTables[0] = {"01", "02"};
    groups.cboTables[1] = {"03", "04"};

    // No break, no opening time (so not even midnight's first minute is closed), closing at the day's
    // last minute.
    TimeSchedule hours;
    hours.txtBeginTime[2] = "23:59";

    TitleSettings title;
    title.txtTitle = {"NGAN HANG QUVEL", "CHI NHANH TRUNG TAM", "XIN CAM ON QUY KHACH", "THANK YOU"};

    const std::pair<const char*, std::function<QByteArray()>> files[] = {
        {Configuration::kGroupsFile, [&] { return groups.toBytes(); }},
        {Configuration::kScheduleFile, [&] { return hours.toBytes(); }},
        {Configuration::kTitleFile, [&] { return title.toBytes(); }},
    };
    const DataDir data(dir);
    QStringList written;
    for (const auto& [name, bytes] : files) {
        const QString path = data.filePath(QLatin1String(name));
        if (QFileInfo::exists(path))
            continue;
        if (!AtomicFile::write(path, bytes(), error))
            return written;
        written << QLatin1String(name);
    }
    return written;
}
