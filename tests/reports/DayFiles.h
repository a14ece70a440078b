#pragma once

// Day files for the statistics tests: a day with n entries per table, written as the ledger writes them.
#include "core/DayFile.h"
#include "core/HallState.h"

#include <QDir>
#include <QFile>

#include <memory>

namespace DayFiles {
// Table t gets counts[t - 1] numbers; a few "0000" and blank slots on top, which never count.
inline std::unique_ptr<QueueState> queues(std::array<int, 4> counts)
{
    auto s = std::make_unique<QueueState>();
    s->InitDefault();
    for (int t = 1; t <= 4; ++t) {
        auto& q = s->TableQueue[t];
        for (int n = 1; n <= counts[size_t(t - 1)]; ++n) {
            const int slot = q.append(QByteArray::number(n).rightJustified(4, '0'));
            q.State[slot] = QueueRecord::Done;
            q.setCallTime(slot, "09:15:00    04/12/26");
            q.setServiceSeconds(slot, "0042");
        }
        if (counts[size_t(t - 1)] < 990) {
            q.append("0000");
            q.append("    ");
        }
    }
    return s;
}

inline QByteArray bytes(std::array<int, 4> counts, const QDate& date)
{
    KeyLocks locks;
    return DayFile::serialize(*queues(counts), locks, date);
}

inline bool write(const QString& dir, const QDate& date, std::array<int, 4> counts)
{
    QFile f(QDir(dir).filePath(DayFile::fileName(date)));
    return f.open(QIODevice::WriteOnly) && f.write(bytes(counts, date)) > 0;
}
} // namespace DayFiles
