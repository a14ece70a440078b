#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

// Replaces a file's whole content so that a crash or a full disk leaves either the old file or the new one.
namespace AtomicFile {
// The bytes go to a temporary file beside path, are fsynced, and the temporary file is renamed over path.
// With previous given, the file as it stood is renamed to previous first, so a damaged file can fall back
// on the generation before it. On failure path (and previous) stay as they were.
bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr,
           const QString& previous = {});

// The temporary copies: "<file name>.quvelcall-save-" and six letters or digits.
constexpr char kTemporaryMark[] = ".quvelcall-save-";
constexpr qsizetype kUniqueChars = 6;
QString temporaryName(QStringView fileName, QStringView unique);
// Whether name is such a copy.
bool isTemporary(QStringView name);
// Reads a whole file; false if it does not exist or cannot be read. Reads at most maxBytes.
bool read(const QString& path, QByteArray* bytes, qint64 maxBytes = 64 * 1024 * 1024);

enum class ReadResult
{
    Read,
    Missing,
    // The file is there but could not be read whole: permissions, not a regular file, larger than
    // maxBytes, an I/O error. Its bytes are not to be trusted, nor the file to be replaced unasked.
    Unreadable
};
// The same, telling a missing file from one that exists but cannot be read (why says why).
ReadResult readWhole(const QString& path, QByteArray* bytes, qint64 maxBytes, QString* why = nullptr);

// Removes the temporary copies that an interrupted write left in dir (isTemporary). Returns the names
// removed.
QStringList removeLeftovers(const QString& dir);
} // namespace AtomicFile
