#pragma once

#include <QString>

// A new control with its objectName, so that the windows' tests and the configuration files find it.
template <typename T> T* named(T* w, const QString& name)
{
    w->setObjectName(name);
    return w;
}
