/*
 * Builds a path to a named file inside the data directory by joining the two with QDir.
 */
#include "platform/DataDir.h"

#include <QDir>

QString DataDir::filePath(const QString& name) const
{
    return QDir(m_path).filePath(name);
}
