#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// A settings reader on any bytes: no crash, no runaway memory, and what the model writes reads back to
// the same model (the second save equals the first).
template <typename Model> int settingsRoundTrip(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray once = Model::fromBytes(input).toBytes();
    if (Model::fromBytes(once).toBytes() != once)
        std::abort();
    return 0;
}
