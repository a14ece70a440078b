/*
 * Reads files without blocking on a FIFO, device or socket that sits where a file should be.
 * openRegular opens the path with O_NONBLOCK and checks the kind with fstat on that same
 * descriptor, then hands the descriptor to its caller. read refuses files over the limit, readHead
 * reads only the start, and probe just opens and closes. readFrom closes the descriptor on every
 * path, and `why` is filled only when the caller passes it.
 */
#include "platform/RegularFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Returns Unreadable, so callers can write `*result = unreadable(...)` or `return
// unreadable(...)`; the reason is stored only when `why` is not null.
RegularFile::Result unreadable(QString* why, const QString& reason)
{
    if (why)
        *why = reason;
    return RegularFile::Result::Unreadable;
}

QString errnoText(int e)
{
    return QString::fromLocal8Bit(::strerror(e));
}

// Opens without blocking and checks the kind of file; returns the descriptor, or -1 with the result.
int openRegular(const QString& path, qint64* size, RegularFile::Result* result, QString* why)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int e = errno;
        // Only a path that does not resolve counts as Missing. Every other failure, such as EACCES
        // or ELOOP, is Unreadable with the system's text.
        if (e == ENOENT || e == ENOTDIR) {
            if (why)
                *why = QStringLiteral("no such file");
            *result = RegularFile::Result::Missing;
        } else {
            *result = unreadable(why, errnoText(e));
        }
        return -1;
    }
    // fstat looks at the descriptor already opened, so the kind checked is the very file that will
    // be read, not whatever the path names later.
    struct stat st = {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        *result = unreadable(why, errnoText(e));
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        *result = unreadable(why, S_ISDIR(st.st_mode) ? QStringLiteral("a directory, not a file")
                                                      : QStringLiteral("not a regular file"));
        return -1;
    }
    *size = qint64(st.st_size);
    *result = RegularFile::Result::Read;
    return fd;
}

RegularFile::Result readFrom(int fd, QByteArray* bytes, qint64 count, QString* why)
{
    QByteArray& data = *bytes;
    // The size from fstat may be out of date. The loop stops at end of file and truncates to what
    // was read, so a file that shrank gives shorter data, and a file that grew is read only up to
    // `count`.
    data.resize(qsizetype(count));
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::read(fd, data.data() + done, size_t(data.size() - done));
        // A read interrupted by a signal is retried and is not treated as an error.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            data.clear();
            return unreadable(why, errnoText(e));
        }
        if (n == 0)
            break;
        done += n;
    }
    ::close(fd);
    data.truncate(done);
    return RegularFile::Result::Read;
}
} // namespace

RegularFile::Result RegularFile::read(const QString& path, QByteArray* bytes, qint64 maxBytes, QString* why)
{
    qint64 size = 0;
    Result result = Result::Read;
    const int fd = openRegular(path, &size, &result, why);
    if (fd < 0)
        return result;
    // An oversized file is refused, not cut short. For example, 2000 bytes with maxBytes 1024
    // gives Unreadable with "2000 bytes, more than the 1024 ...".
    if (size > maxBytes) {
        ::close(fd);
        return unreadable(why, QStringLiteral("%1 bytes, more than the %2 a file of this kind can have")
                                   .arg(size)
                                   .arg(maxBytes));
    }
    return readFrom(fd, bytes, size, why);
}

RegularFile::Result RegularFile::readHead(const QString& path, QByteArray* bytes, qint64 maxBytes,
                                          qint64* size, QString* why)
{
    qint64 whole = 0;
    Result result = Result::Read;
    const int fd = openRegular(path, &whole, &result, why);
    if (fd < 0)
        return result;
    if (size)
        *size = whole;
    // Clamped rather than refused: with a whole file of 5000 bytes and maxBytes 1024, 1024 bytes
    // are read and *size is 5000.
    return readFrom(fd, bytes, std::min(whole, maxBytes), why);
}

RegularFile::Result RegularFile::probe(const QString& path, QString* why)
{
    qint64 size = 0;
    Result result = Result::Read;
    const int fd = openRegular(path, &size, &result, why);
    // A regular file that could be opened gives Read. The descriptor is closed at once because
    // nothing is read.
    if (fd >= 0)
        ::close(fd);
    return result;
}
