/*
 * Keeps the secret that opens the web pages in one file of the data directory. ensure() reads the
 * file and keeps its token when it reads as one; otherwise renew() makes a new token. A new token
 * is drawn from the system's random source and put in place through a temporary file, so the old
 * token or the new one is always whole. matches() is what a request's token is checked with.
 */
#include "core/WebToken.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
// Hex doubles the length, so a token is 64 characters and looksLikeToken accepts no other length.
constexpr int kTokenBytes = 32;

// Only digits and lowercase a to f pass, as toHex writes them; an uppercase or padded token fails,
// and ensure() then replaces it.
bool looksLikeToken(const QByteArray& text)
{
    if (text.size() != 2 * kTokenBytes)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

QByteArray readToken(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Reads at most 128 bytes, so a huge file is never loaded whole. That is room for the token
    // with its newline and stray blanks, which trimmed() strips. A file that cannot be opened
    // gives an empty text, which fails the check.
    return file.read(4 * kTokenBytes).trimmed();
}

// Written to a temporary file created owner-only, fsynced and renamed over the old one: the token is
// never readable by others, not even for a moment, and a crash leaves the old token or the new one.
bool writeToken(const QString& path, const QByteArray& token, QString* error)
{
    const QByteArray tmp = QFile::encodeName(path) + ".tmp";
    // O_NOFOLLOW makes the open fail when the temporary path is a symbolic link. O_TRUNC empties a
    // temporary file left by an earlier crash.
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Builds "cannot write <path>: <reason>" from errno.
    auto fail = [&](const char* what) {
        if (error)
            *error = QStringLiteral("%1 %2: %3")
                         .arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    };
    if (fd < 0)
        return fail("cannot write");
    const QByteArray bytes = token + '\n';
    // The checks run in order, so nothing is written unless fchmod succeeded. The fchmod also
    // narrows a leftover temporary file, whose mode the open does not change. A short write counts
    // as a failure.
    const bool ok = ::fchmod(fd, 0600) == 0 &&
                    ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        ::unlink(tmp.constData());
        return fail("cannot write");
    }
    // The temporary file sits beside the target, so rename replaces the target in one step.
    if (::rename(tmp.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(tmp.constData());
        return fail("cannot replace");
    }
    return true;
}

QByteArray newToken()
{
    // Eight 32-bit words fill the 32 bytes.
    quint32 words[kTokenBytes / 4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), kTokenBytes).toHex();
}
} // namespace

namespace WebToken {

QByteArray ensure(const QString& dataDir, QString* error)
{
    const QString path = QDir(dataDir).filePath(QLatin1String(kFileName));
    const QByteArray existing = readToken(path);
    if (looksLikeToken(existing)) {
        // A token that others could read is no secret: it is made owner-only again.
        ::chmod(QFile::encodeName(path).constData(), 0600);
        return existing;
    }
    // A missing, unreadable or malformed file is replaced by a new token.
    return renew(dataDir, error);
}

QByteArray renew(const QString& dataDir, QString* error)
{
    const QString path = QDir(dataDir).filePath(QLatin1String(kFileName));
    const QByteArray token = newToken();
    if (!writeToken(path, token, error))
        return {};
    return token;
}

bool matches(const QByteArray& expected, const QByteArray& given)
{
    // An empty expected token never matches, not even an empty one given. A wrong length is
    // rejected at once, which reveals only the length.
    if (expected.isEmpty() || expected.size() != given.size())
        return false;
    // Every byte is compared, even after a difference is found; diff stays zero only when all
    // bytes are equal.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < expected.size(); ++i)
        diff |= static_cast<unsigned char>(expected[i] ^ given[i]);
    return diff == 0;
}

} // namespace WebToken
