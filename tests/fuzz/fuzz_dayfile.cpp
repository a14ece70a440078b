// The day-file loader and the history reader on any bytes.
#include "core/DayFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    auto queues = std::make_unique<QueueState>();
    queues->InitDefault();
    KeyLocks locks;
    DayFile::parse(content, QDate(2026, 12, 4), *queues, locks);
    // What was loaded must save again as a well-formed day file.
    const QByteArray saved = DayFile::serialize(*queues, locks, QDate(2026, 12, 4));
    if (saved.size() != 144006)
        __builtin_trap();
    std::array<qint32, 5> counts{};
    DayFile::countServed(content, counts);
    return 0;
}
