// The secgroups settings reader on any bytes: no crash, no runaway memory, and what it writes reads back
// to the same model (the second save equals the first).
#include "groups/GroupConfig.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray once = SecondaryGroups::fromBytes(input).toBytes();
    if (SecondaryGroups::fromBytes(once).toBytes() != once)
        std::abort();
    return 0;
}
