#pragma once

#include "groups/Routing.h"

#include <algorithm>

// The key-queue sort done the plain way: every pair of slots, values read afresh for each pair.
inline void referenceSortKeyQueue(QueueRecord& rec, bool threeDigits)
{
    for (int i = 1; i <= QueueRecord::kSlots - 1; ++i) {
        for (int j = i + 1; j <= QueueRecord::kSlots; ++j) {
            if (rec.State[i] != QueueRecord::Waiting || rec.State[j] != QueueRecord::Waiting)
                continue;
            const qint64 a = Routing::sortValue(rec.number(i), threeDigits);
            const qint64 b = Routing::sortValue(rec.number(j), threeDigits);
            if (a > b && a != 0 && b != 0) {
                std::swap(rec.Number[i], rec.Number[j]);
                std::swap(rec.State[i], rec.State[j]);
                std::swap(rec.CallTime[i], rec.CallTime[j]);
                std::swap(rec.ServiceSeconds[i], rec.ServiceSeconds[j]);
            }
        }
    }
}
