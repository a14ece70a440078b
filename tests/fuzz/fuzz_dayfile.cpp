// The day-file loader and the history readers on any bytes.
#include "core/DayFile.h"
#include "reports/ServedHistory.h"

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
    // The statistics' in-place count must agree with the reader of the ledger.
    const auto inPlace = ServedHistory::countContent(content);
    for (int t = 1; t <= 4; ++t)
        if (inPlace[size_t(t)] != counts[size_t(t)])
            __builtin_trap();
    return 0;
}
