#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

// Replaces a file's whole content so that a crash or a full disk leaves either the old file or the new one.
namespace AtomicFile {
bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr);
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

// Removes the temporary copies that an interrupted write left beside the files of dir whose names owns
// accepts. Returns the names removed.
QStringList removeLeftovers(const QString& dir, const std::function<bool(QStringView)>& owns);
} // namespace AtomicFile
