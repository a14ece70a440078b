#include "core/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

bool AtomicFile::write(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    // Unbuffered, so that every short write shows at write() and not in a flush that commit() may hide.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            if (error)
                *error = file.errorString();
            file.cancelWriting();
            return false;
        }
        done += n;
    }
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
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
    auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return ReadResult::Unreadable;
    };
    // Plain POSIX calls: the day file is read whole at every start and by every report, day by day.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            if (why)
                *why = QStringLiteral("no such file");
            return ReadResult::Missing;
        }
        return fail(QString::fromLocal8Bit(::strerror(errno)));
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return fail(QString::fromLocal8Bit(::strerror(e)));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(S_ISDIR(st.st_mode) ? QStringLiteral("a directory, not a file")
                                        : QStringLiteral("not a regular file"));
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        return fail(QStringLiteral("%1 bytes, more than the %2 a file of this kind can have")
                        .arg(qint64(st.st_size))
                        .arg(maxBytes));
    }
    // Reuses the caller's buffer when it can, so a reader called again does not fault in fresh pages.
    QByteArray& data = *bytes;
    data.resize(qsizetype(st.st_size));
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::read(fd, data.data() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            data.clear();
            return fail(QString::fromLocal8Bit(::strerror(e)));
        }
        if (n == 0)
            break;
        done += n;
    }
    ::close(fd);
    data.truncate(done); // a file that shrank while being read gives what was there
    return ReadResult::Read;
}

QStringList AtomicFile::removeLeftovers(const QString& dir, const std::function<bool(QStringView)>& owns)
{
    // A write goes to an unnamed file that is linked as "<name>.XXXXXX" and renamed over the file; a kill
    // between the two (or a file system without unnamed files) leaves that name behind.
    constexpr qsizetype kSuffix = 7; // the dot and six letters or digits
    const auto isLeftover = [&owns](const QString& name) {
        if (name.size() <= kSuffix || name[name.size() - kSuffix] != QLatin1Char('.'))
            return false;
        for (qsizetype i = name.size() - kSuffix + 1; i < name.size(); ++i) {
            const char16_t c = name[i].unicode();
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
                return false;
        }
        return owns(QStringView(name).first(name.size() - kSuffix));
    };
    QStringList removed;
    const QDir d(dir);
    for (const QString& name : d.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!isLeftover(name))
            continue;
        if (QFile::remove(d.filePath(name)))
            removed << name;
    }
    return removed;
}
