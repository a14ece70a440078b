#pragma once

#include <QByteArray>
#include <QString>

// Reading a file of the data directory or the settings store without ever waiting on it: a FIFO, a device
// or a socket put where a file belongs would block a plain open() (and with it the whole program), so the
// file is opened without blocking and read only if it is a regular file.
namespace RegularFile {
enum class Result
{
    Read,
    Missing,
    // There, but not read: not a regular file, no permission, larger than allowed, an I/O error.
    Unreadable
};

// Reads the whole file, at most maxBytes; why says what stood in the way.
Result read(const QString& path, QByteArray* bytes, qint64 maxBytes, QString* why = nullptr);
// Reads at most maxBytes from the start of a regular file of any size; size is the whole file's.
Result readHead(const QString& path, QByteArray* bytes, qint64 maxBytes, qint64* size,
                QString* why = nullptr);
// Whether the file exists and is something other than a regular file that can be read (why says what).
Result probe(const QString& path, QString* why = nullptr);
} // namespace RegularFile
