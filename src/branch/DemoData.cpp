#include "branch/DemoData.h"

#include "config/Configuration.h"
#include "core/AtomicFile.h"
#include "core/TextCodec.h"
#include "platform/DataDir.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <functional>
#include <utility>

namespace {
// Writes each file that is missing, in order; stops at the first that cannot be written.
QStringList writeMissing(const QString& dir, const QList<NewBranch::File>& files, QString* error)
{
    const DataDir data(dir);
    QStringList written;
    for (const auto& [name, bytes] : files) {
        const QString path = data.filePath(QLatin1String(name));
        if (QFileInfo::exists(path))
            continue;
        if (!AtomicFile::write(path, bytes, error))
            return written;
        written << QLatin1String(name);
    }
    return written;
}
} // namespace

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

    return writeMissing(dir,
                        {{Configuration::kGroupsFile, groups.toBytes()},
                         {Configuration::kScheduleFile, hours.toBytes()},
                         {Configuration::kTitleFile, title.toBytes()}},
                        error);
}

QList<NewBranch::File> NewBranch::defaults()
{
    GroupConfig groups;
    groups.cboTables[0] = {"01", "02", "03", "04"};
    groups.cboTables[1] = {"01", "02", "03", "04"};

    TimeSchedule hours;
    hours.txtBeginTime[1] = "07:30";
    hours.txtBeginTime[2] = "17:00";
    hours.openDays = "1111110";

    // Stored as the title window stores what the operator types: Windows-1258 bytes.
    TitleSettings title;
    title.txtTitle = {TextCodec::fromDisplay(QStringLiteral("NGÂN HÀNG QUVELCALL")),
                      TextCodec::fromDisplay(QStringLiteral("Chi nhánh QuvelCall")),
                      TextCodec::fromDisplay(QStringLiteral("Xin cảm ơn Quý khách")),
                      QByteArray("Thank you")};

    return {{Configuration::kGroupsFile, groups.toBytes()},
            {Configuration::kScheduleFile, hours.toBytes()},
            {Configuration::kTitleFile, title.toBytes()}};
}

QStringList NewBranch::install(const QString& dir, QString* error)
{
    return writeMissing(dir, defaults(), error);
}

QStringList NewBranch::inUse(const QString& dir)
{
    const DataDir data(dir);
    QStringList same;
    for (const File& file : defaults()) {
        QByteArray content;
        const QString path = data.filePath(QLatin1String(file.name));
        // A defaults file is a few hundred bytes: anything much larger is not one.
        if (AtomicFile::readWhole(path, &content, 64 * 1024) == AtomicFile::ReadResult::Read &&
            content == file.bytes)
            same << QLatin1String(file.name);
    }
    return same;
}
