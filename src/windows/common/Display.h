#pragma once

#include "core/TextCodec.h"

#include <QString>

// A stored caption (byte string) as the window shows it.
inline QString vni(const char* bytes)
{
    return TextCodec::toDisplay(QByteArray(bytes));
}
