#pragma once

// Golden files: bytes made from the formats' rules, independently of the code, kept under tests/data.
// A test compares what the code writes against them byte for byte.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

// The bytes of a golden file, by its path under tests/data (or an absolute path). A file that cannot be
// read fails the test here, so a missing golden never passes as an empty one.
inline QByteArray goldenFile(const QString& path)
{
    QFile f(QDir::isAbsolutePath(path) ? path : QStringLiteral(QC_GOLDEN_DIR "/") + path);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read golden file " << f.fileName().toStdString();
        return {};
    }
    return f.readAll();
}

// The golden file `name` in one folder of tests/data.
inline QByteArray goldenFile(const char* folder, const char* name)
{
    return goldenFile(QLatin1String(folder) + QLatin1Char('/') + QLatin1String(name));
}
