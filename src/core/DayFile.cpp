#include "core/DayFile.h"

#include "core/RecordFile.h"

#include <cstring>

namespace {
constexpr int kSlots = QueueRecord::kSlots;

void appendKeyLines(RecordWriter& w, const QueueRecord& q)
{
    w.text(RecordText::fourDigits(q.WritePos));
    QByteArray numbers;
    numbers.reserve(kSlots * 4);
    QByteArray states;
    states.reserve(kSlots * 4);
    for (int j = 1; j <= kSlots; ++j) {
        numbers.append(q.Number[j].data(), QueueRecord::kNumberLen);
        const int v = q.State[j];
        const char digits[4] = {'0', char('0' + v / 100), char('0' + v / 10 % 10), char('0' + v % 10)};
        states.append(digits, 4);
    }
    w.text(numbers);
    w.text(states);
}

void appendTimeLine(RecordWriter& w, const QueueRecord& q)
{
    QByteArray times;
    times.reserve(kSlots * 24);
    for (int j = 1; j <= kSlots; ++j) {
        times.append(q.CallTime[j].data(), QueueRecord::kCallTimeLen);
        times.append(q.ServiceSeconds[j].data(), QueueRecord::kServiceLen);
    }
    w.text(times);
}

// Only a slot that is wholly present in the line is taken; a short line keeps the rest as it was.
void readKeyLines(RecordReader& r, QueueRecord& q)
{
    r.nextInt16(q.WritePos);
    QByteArrayView numbers;
    if (r.nextView(numbers)) {
        // The slots' numbers lie side by side in memory as in the line: one copy of every whole slot.
        static_assert(sizeof(q.Number) == (kSlots + 1) * QueueRecord::kNumberLen);
        const qsizetype whole = std::min<qsizetype>(numbers.size() / 4, kSlots);
        std::memcpy(q.Number[1].data(), numbers.data(), size_t(whole * 4));
    }
    QByteArrayView states;
    if (r.nextView(states)) {
        for (int j = 1; j <= kSlots && 4 * j <= states.size(); ++j) {
            const char* p = states.data() + 4 * (j - 1);
            // The usual "0001": four digits checked at once (a byte outside '0'..'9' sets a top bit).
            quint32 w;
            std::memcpy(&w, p, 4);
            const quint32 x = w - 0x30303030u;
            if (((x | (x + 0x76767676u)) & 0x80808080u) == 0) {
                const int v = (p[0] - '0') * 1000 + (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0');
                if (v <= 255)
                    q.State[j] = quint8(v);
                continue;
            }
            const auto v = RecordText::parseNumber(QByteArrayView(p, 4));
            if (v && *v >= 0 && *v <= 255)
                q.State[j] = quint8(*v);
        }
    }
}

void readTimeLine(RecordReader& r, QueueRecord& q)
{
    QByteArrayView times;
    if (!r.nextView(times))
        return;
    for (int j = 1; j <= kSlots && 24 * j <= times.size(); ++j) {
        const char* p = times.constData() + 24 * (j - 1);
        std::memcpy(q.CallTime[j].data(), p, QueueRecord::kCallTimeLen);
        std::memcpy(q.ServiceSeconds[j].data(), p + QueueRecord::kCallTimeLen, QueueRecord::kServiceLen);
    }
}
} // namespace

QString DayFile::fileName(const QDate& date)
{
    return date.toString(QStringLiteral("yyMMdd")) + QStringLiteral("num.txt");
}

int DayFile::dayKey(const QDate& date)
{
    return date.month() * 31 + date.day();
}

QByteArray DayFile::serialize(const QueueState& queues, const KeyLocks& locks, const QDate& date)
{
    RecordWriter w;
    w.text(RecordText::fourDigits(queues.IssueCounter));
    for (int k = 1; k <= QueueState::kKeys; ++k)
        appendKeyLines(w, queues.KeyQueue[k]);
    for (int t = 1; t <= QueueState::kTables; ++t) {
        appendKeyLines(w, queues.TableQueue[t]);
        appendTimeLine(w, queues.TableQueue[t]);
    }
    w.text(QByteArray::number(dayKey(date)));
    QByteArray lockLine;
    for (int i = 1; i <= KeyLocks::kLocks; ++i)
        lockLine += char('0' + locks.chkLock[i] % 10);
    lockLine += char('0' + locks.optLock % 10);
    w.text(lockLine);
    return w.bytes();
}

DayFile::DayKey DayFile::parse(const QByteArray& content, const QDate& today, QueueState& queues,
                               KeyLocks& locks)
{
    RecordReader r(content);
    r.nextInt16(queues.IssueCounter);
    for (int k = 1; k <= QueueState::kKeys; ++k)
        readKeyLines(r, queues.KeyQueue[k]);
    for (int t = 1; t <= QueueState::kTables; ++t) {
        readKeyLines(r, queues.TableQueue[t]);
        readTimeLine(r, queues.TableQueue[t]);
    }
    qint32 key = 0;
    DayKey result = DayKey::Missing;
    if (r.nextInt32(key))
        result = key == dayKey(today) ? DayKey::Matches : DayKey::Differs;
    QByteArrayView lockLine;
    if (r.nextView(lockLine)) {
        for (int i = 1; i <= KeyLocks::kLocks + 1 && i <= lockLine.size(); ++i) {
            const char c = lockLine[i - 1];
            if (c < '0' || c > '2')
                continue;
            if (i <= KeyLocks::kLocks)
                locks.chkLock[i] = quint8(c - '0');
            else
                locks.optLock = quint8(c - '0');
        }
    }
    return result;
}

void DayFile::countServed(const QByteArray& content, std::array<qint32, 5>& counts)
{
    RecordReader r(content);
    r.skip(1 + 3 * QueueState::kKeys);
    for (int t = 1; t <= QueueState::kTables; ++t) {
        QByteArrayView line;
        r.skip(1);
        if (r.nextView(line)) {
            for (int j = 1; j <= kSlots && 4 * j <= line.size(); ++j) {
                const QByteArrayView n = line.sliced(4 * (j - 1), 4).trimmed();
                if (!n.isEmpty() && n != "0000")
                    ++counts[t];
            }
        }
        r.skip(2);
    }
}
