#include "core/AtomicFile.h"

#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
void syncDirectory(const QString& filePath)
{
    // The rename is only durable once the directory entry is on disk.
    const QByteArray dir = QFile::encodeName(QFileInfo(filePath).absolutePath());
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
} // namespace

QString AtomicFile::temporaryName(QStringView fileName, QStringView unique)
{
    QString name = fileName.toString();
    name += QLatin1String(kTemporaryMark);
    name += unique;
    return name;
}

bool AtomicFile::isTemporary(QStringView name)
{
    const QLatin1String mark(kTemporaryMark);
    const qsizetype at = name.size() - kUniqueChars - mark.size();
    if (at <= 0 || name.sliced(at, mark.size()) != mark)
        return false;
    for (const QChar c : name.sliced(at + mark.size())) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')))
            return false;
    }
    return true;
}

bool AtomicFile::write(const QString& path, const QByteArray& bytes, QString* error, const QString& previous)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const auto errnoText = [] { return QString::fromLocal8Bit(::strerror(errno)); };
    const QFileInfo info(path);
    const QByteArray target = QFile::encodeName(path);
    struct stat old = {};
    const bool exists = ::stat(target.constData(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return fail(QStringLiteral("%1 is not a regular file").arg(path));

    // The copy is written under a name no operator would give a file, so that start-up can tell what an
    // interrupted save left from a copy someone keeps on purpose.
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        QString unique(kUniqueChars, QLatin1Char('x'));
        for (QChar& c : unique)
            c = QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))]);
        temporary = QFile::encodeName(info.absolutePath() + QLatin1Char('/') +
                                      temporaryName(info.fileName(), unique));
        // 0666 less the umask, as a new file gets; a replaced file keeps its own mode below.
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return fail(errnoText());
    }
    if (fd < 0)
        return fail(QStringLiteral("no free temporary name beside %1").arg(path));
    const auto abandon = [&](const QString& why) {
        ::close(fd);
        ::unlink(temporary.constData());
        return fail(why);
    };
    if (exists)
        ::fchmod(fd, old.st_mode & 07777);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return abandon(n < 0 ? errnoText() : QStringLiteral("nothing written"));
        done += n;
    }
    // A full disk may only show here, when the file system allocates what write() accepted.
    if (::fsync(fd) != 0)
        return abandon(errnoText());
    if (::close(fd) != 0) {
        const QString why = errnoText();
        ::unlink(temporary.constData());
        return fail(why);
    }
    // The file as it stood becomes the previous generation, as a second name of the same file: the file
    // itself is never missing, and the directory's one fsync below makes both names durable. Where the
    // file system has no hard links it is renamed instead; a kill in the moment before the new copy is
    // renamed in then leaves only the previous generation, which the ledger's start takes.
    if (exists && !previous.isEmpty()) {
        const QByteArray keep = QFile::encodeName(previous);
        ::unlink(keep.constData());
        if (::link(target.constData(), keep.constData()) != 0 &&
            ::rename(target.constData(), keep.constData()) != 0) {
            const QString why = errnoText();
            ::unlink(temporary.constData());
            return fail(why);
        }
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const QString why = errnoText();
        ::unlink(temporary.constData());
        return fail(why);
    }
    syncDirectory(path);
    return true;
}

bool AtomicFile::read(const QString& path, QByteArray* bytes, qint64 maxBytes)
{
    return readWhole(path, bytes, maxBytes) == ReadResult::Read;
}

AtomicFile::ReadResult AtomicFile::readWhole(const QString& path, QByteArray* bytes, qint64 maxBytes,
                                             QString* why)
{
    // Never waits on the file: a FIFO or a device in a file's place is unreadable, not read.
    switch (RegularFile::read(path, bytes, maxBytes, why)) {
    case RegularFile::Result::Read:
        return ReadResult::Read;
    case RegularFile::Result::Missing:
        return ReadResult::Missing;
    case RegularFile::Result::Unreadable:
        break;
    }
    return ReadResult::Unreadable;
}

QStringList AtomicFile::removeLeftovers(const QString& dir)
{
    // Only the exact names this writer gives its copies: anything else that looks like a copy of one of
    // our files may be the operator's own ("groups.txt.backup") and stays.
    QStringList removed;
    const QDir d(dir);
    for (const QString& name : d.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!isTemporary(name))
            continue;
        if (QFile::remove(d.filePath(name)))
            removed << name;
    }
    return removed;
}
