#pragma once

#include <QByteArray>
#include <QString>

// Replaces a file's whole content so that a crash or a full disk leaves either the old file or the new one.
namespace AtomicFile {
bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr);
// Reads a whole file; false if it does not exist or cannot be read. Reads at most maxBytes.
bool read(const QString& path, QByteArray* bytes, qint64 maxBytes = 64 * 1024 * 1024);
} // namespace AtomicFile
