// The day-file loader and the history readers on any bytes.
#include "core/DayFile.h"
#include "reports/ServedHistory.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The queues as the program starts them, made once; every input loads into a fresh copy, since a
    // value the loader cannot read leaves the one before it. The save buffer is kept, as the ledger does.
    static const auto started = [] {
        auto q = std::make_unique<QueueState>();
        q->InitDefault();
        return q;
    }();
    static auto queues = std::make_unique<QueueState>();
    static QByteArray saved;
    *queues = *started;
    const QByteArray content = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    KeyLocks locks;
    DayFile::parse(content, QDate(2026, 12, 4), *queues, locks);
    // What was loaded must save again as a well-formed day file.
    DayFile::serialize(*queues, locks, QDate(2026, 12, 4), saved);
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
