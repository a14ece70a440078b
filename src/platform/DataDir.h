#pragma once

#include <QString>

// The directory that holds every file of the installation (default: the program's own directory).
class DataDir
{
public:
    DataDir() = default;
    explicit DataDir(QString path) : m_path(std::move(path)) {}
    const QString& path() const { return m_path; }
    QString filePath(const QString& name) const;

private:
    QString m_path;
};
