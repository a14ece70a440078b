/*
 * Writes and reads the day file, a fixed sequence of quoted lines: the issue counter; then for
 * each key queue its write position, numbers and states; then for each table queue those three
 * plus a line of call and service times; then the day key and the key locks. serialize fills one
 * presized buffer through LineWriter, since fixed line lengths make the size known in advance.
 * parse reads in the same order through RecordReader. damage checks every field strictly, while
 * dayKeyOf, issued and countServed read only the lines they need.
 */
#include "core/DayFile.h"

#include "core/RecordFile.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {
constexpr int kSlots = QueueRecord::kSlots;

// A state's four digits, "0000" to "0255".
constexpr auto kStateTexts = [] {
    // Built at compile time: 37 becomes "0037" and 255 becomes "0255", so writing a state is one
    // four-byte copy.
    std::array<std::array<char, 4>, 256> texts{};
    for (int v = 0; v < 256; ++v)
        texts[size_t(v)] = {'0', char('0' + v / 100), char('0' + v / 10 % 10), char('0' + v % 10)};
    return texts;
}();

// The file is written straight into one buffer: every line but the day key has a fixed length, so each
// field goes to its place without a temporary text. The bytes are those of RecordWriter::text: each value
// quoted, a line break inside a value written as a blank, CR LF after each line.
class LineWriter
{
public:
    // out must have room for every line written; nothing here checks the end of the buffer.
    explicit LineWriter(char* out) : m_p(out) {}
    char* end() const { return m_p; }

    // The last four digits of the value, zero-padded, as RecordText::fourDigits gives them.
    void fourDigitsLine(qint64 value)
    {
        open();
        putFourDigits(value < 0 ? -value : value);
        close();
    }
    void numbersLine(const QueueRecord& q)
    {
        // Each slot's number is exactly kNumberLen bytes with no padding, so slots 1 to kSlots
        // form one run that a single copy writes.
        static_assert(sizeof(q.Number[0]) == QueueRecord::kNumberLen);
        open();
        putText(q.Number[1].data(), size_t(kSlots) * QueueRecord::kNumberLen);
        close();
    }
    void statesLine(const QueueRecord& q)
    {
        open();
        for (int j = 1; j <= kSlots; ++j) {
            std::memcpy(m_p, kStateTexts[q.State[j]].data(), 4);
            m_p += 4;
        }
        close();
    }
    void timesLine(const QueueRecord& q)
    {
        open();
        char* const start = m_p;
        for (int j = 1; j <= kSlots; ++j) {
            std::memcpy(m_p, q.CallTime[j].data(), QueueRecord::kCallTimeLen);
            std::memcpy(m_p + QueueRecord::kCallTimeLen, q.ServiceSeconds[j].data(),
                        QueueRecord::kServiceLen);
            m_p += QueueRecord::kCallTimeLen + QueueRecord::kServiceLen;
        }
        blankLineBreaks(start, m_p);
        close();
    }
    void digitsLine(int value)
    {
        open();
        char digits[12];
        int n = 0;
        // A do-while so that zero still writes "0". Digits come out lowest first and are written
        // back in reverse, so 98 gives "98".
        do {
            digits[n++] = char('0' + value % 10);
            value /= 10;
        } while (value > 0);
        while (n > 0)
            *m_p++ = digits[--n];
        close();
    }
    void locksLine(const KeyLocks& locks)
    {
        open();
        for (int i = 1; i <= KeyLocks::kLocks; ++i)
            *m_p++ = char('0' + locks.chkLock[i] % 10);
        *m_p++ = char('0' + locks.optLock % 10);
        close();
    }

private:
    char* m_p;

    void open() { *m_p++ = '"'; }
    void close()
    {
        std::memcpy(m_p, "\"\r\n", 3);
        m_p += 3;
    }
    void putFourDigits(qint64 v)
    {
        m_p[0] = char('0' + v / 1000 % 10);
        m_p[1] = char('0' + v / 100 % 10);
        m_p[2] = char('0' + v / 10 % 10);
        m_p[3] = char('0' + v % 10);
        m_p += 4;
    }
    void putText(const char* text, size_t n)
    {
        std::memcpy(m_p, text, n);
        blankLineBreaks(m_p, m_p + n);
        m_p += n;
    }
    // Turns every CR and LF in [from, to) into a blank, so a value never splits its quoted line.
    static void blankLineBreaks(char* from, char* to)
    {
        // Line breaks inside a text are rare: memchr finds them without a look at every byte here.
        for (const char lineBreak : {'\r', '\n'}) {
            for (char* c = from;
                 (c = static_cast<char*>(std::memchr(c, lineBreak, size_t(to - c)))) != nullptr;)
                *c++ = ' ';
        }
    }
};

// A key queue's three lines: the write position (4 digits plus the quote, quote, CR and LF that
// frame every line), then the numbers line and the states line at four bytes per slot each.
constexpr qsizetype kKeyLinesBytes = 8 + 2 * (kSlots * 4 + 4);
constexpr qsizetype kTimeLineBytes = kSlots * 24 + 4;
// Every line but the day key's, whose value has 2 or 3 digits.
constexpr qsizetype kFixedBytes = 8 + QueueState::kKeys * kKeyLinesBytes +
                                  QueueState::kTables * (kKeyLinesBytes + kTimeLineBytes) +
                                  (KeyLocks::kLocks + 1 + 4) + 4;

void writeKeyLines(LineWriter& w, const QueueRecord& q)
{
    w.fourDigitsLine(q.WritePos);
    w.numbersLine(q);
    w.statesLine(q);
}

// Only a slot that is wholly present in the line is taken; a short line keeps the rest as it was.
void readKeyLines(RecordReader& r, QueueRecord& q)
{
    r.nextInt16(q.WritePos);
    QByteArrayView numbers;
    if (r.nextView(numbers)) {
        // The slots' numbers lie side by side in memory as in the line: one copy of every whole slot.
        static_assert(sizeof(q.Number[0]) == QueueRecord::kNumberLen);
        // Only whole four-byte slots are copied: a 10-byte line fills slots 1 and 2 and drops its
        // last two bytes, leaving slots 3 onward as they were.
        const qsizetype whole = std::min<qsizetype>(numbers.size() / 4, kSlots);
        std::memcpy(q.Number[1].data(), numbers.data(), size_t(whole * 4));
    }
    QByteArrayView states;
    if (r.nextView(states)) {
        for (int j = 1; j <= kSlots && 4 * j <= states.size(); ++j) {
            const char* p = states.data() + 4 * (j - 1);
            const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
            // Four plain digits are decoded inline, the common case; a value over 255 is ignored
            // here and not retried below.
            if (std::all_of(p, p + 4, isDigit)) {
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
    // Slots are 24 bytes each, the call time first and the service seconds after it; a short line
    // stops at its last whole slot.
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
    // March 5 gives 3 * 31 + 5 = 98 and December 31 gives 403, so every valid date fits in three
    // digits and no two dates of a year share a key.
    return date.month() * 31 + date.day();
}

QByteArray DayFile::serialize(const QueueState& queues, const KeyLocks& locks, const QDate& date)
{
    QByteArray out;
    serialize(queues, locks, date, out);
    return out;
}

void DayFile::serialize(const QueueState& queues, const KeyLocks& locks, const QDate& date, QByteArray& out)
{
    const int key = dayKey(date);
    // A day key of an invalid date is 0 (one digit); any other has at most three.
    out.resize(kFixedBytes + 3);
    LineWriter w(out.data());
    w.fourDigitsLine(queues.IssueCounter);
    for (int k = 1; k <= QueueState::kKeys; ++k)
        writeKeyLines(w, queues.KeyQueue[k]);
    for (int t = 1; t <= QueueState::kTables; ++t) {
        writeKeyLines(w, queues.TableQueue[t]);
        w.timesLine(queues.TableQueue[t]);
    }
    w.digitsLine(key);
    w.locksLine(locks);
    // The buffer was sized for a three-digit key; cutting it at the writer's end drops the unused
    // bytes.
    out.truncate(w.end() - out.constData());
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
    // A key that does not read as a number gives Missing; one that reads but belongs to another
    // date gives Differs.
    if (r.nextInt32(key))
        result = key == dayKey(today) ? DayKey::Matches : DayKey::Differs;
    QByteArrayView lockLine;
    if (r.nextView(lockLine)) {
        // Each character maps to one lock: the first kLocks go to chkLock[1..] and the next to
        // optLock. A character other than 0, 1 or 2 leaves its lock unchanged, and a short line
        // leaves the rest.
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

namespace {
// One issue counter line, three per key queue, four per table queue, then the day key and the
// locks.
constexpr int kLines = 1 + 3 * QueueState::kKeys + 4 * QueueState::kTables + 2;

bool isNumber(QByteArrayView text, qint64 min, qint64 max)
{
    const auto v = RecordText::parseNumber(text);
    return v && *v >= min && *v <= max;
}
} // namespace

QString DayFile::damage(const QByteArray& content)
{
    RecordReader r(content);
    // The line count is checked before any field, so a file whose fields all read but has one line
    // too many still counts as damaged.
    if (r.count() != kLines)
        return QStringLiteral("%1 lines instead of %2").arg(r.count()).arg(kLines);
    QByteArrayView v;
    int line = 0;
    const auto bad = [&line](const char* what) { return QStringLiteral("line %1: %2").arg(line).arg(what); };
    const auto next = [&] {
        ++line;
        r.nextView(v);
    };
    next();
    if (!isNumber(v, 0, 32767))
        return bad("the issue counter is no number");
    const auto queueLines = [&](bool times) -> QString {
        next();
        if (!isNumber(v, -32768, 32767))
            return bad("the write position is no number");
        next();
        if (v.size() != kSlots * QueueRecord::kNumberLen)
            return bad("the numbers line is not 999 numbers long");
        next();
        if (v.size() != kSlots * 4)
            return bad("the states line is not 999 states long");
        for (int j = 0; j < kSlots; ++j) {
            if (!isNumber(v.sliced(4 * j, 4), 0, 255))
                return bad("a state is no number from 0 to 255");
        }
        if (times) {
            next();
            if (v.size() != kSlots * (QueueRecord::kCallTimeLen + QueueRecord::kServiceLen))
                return bad("the call times line is not 999 times long");
        }
        return {};
    };
    for (int k = 1; k <= QueueState::kKeys; ++k) {
        if (QString why = queueLines(false); !why.isEmpty())
            return why;
    }
    for (int t = 1; t <= QueueState::kTables; ++t) {
        if (QString why = queueLines(true); !why.isEmpty())
            return why;
    }
    next();
    if (!isNumber(v, 0, 999))
        return bad("the day key is no number");
    next();
    if (v.size() != KeyLocks::kLocks + 1 ||
        !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '2'; }))
        return bad("the key locks are not 19 digits from 0 to 2");
    return {};
}

int DayFile::dayKeyOf(const QByteArray& content)
{
    RecordReader r(content);
    // The day key is the second-to-last line, so skipping kLines - 2 lines lands on it.
    r.skip(kLines - 2);
    QByteArrayView v;
    if (!r.nextView(v))
        return -1;
    const auto key = RecordText::parseNumber(v);
    return key && *key >= 0 && *key <= 999 ? int(*key) : -1;
}

// Merges another file's evidence by keeping the larger value for each key and for the counter;
// index 0 is not used.
void DayFile::Issued::include(const Issued& other)
{
    for (size_t k = 1; k < next.size(); ++k)
        next[k] = std::max(next[k], other.next[k]);
    issueCounter = std::max(issueCounter, other.issueCounter);
}

DayFile::Issued DayFile::issued(const QByteArray& content)
{
    Issued out;
    RecordReader r(content);
    QByteArrayView v;
    if (r.nextView(v)) {
        if (const auto n = RecordText::parseNumber(v); n && *n > 0 && *n <= 32767)
            out.issueCounter = int(*n);
    }
    for (int k = 1; k <= QueueState::kKeys; ++k) {
        int next = 0;
        if (r.nextView(v)) {
            // A write position outside the slots is not evidence of anything: the next number then
            // starts over at slot 1, as the queue itself would take it.
            if (const auto n = RecordText::parseNumber(v); n && *n >= 1 && *n <= kSlots)
                next = int(*n);
        }
        if (r.nextView(v)) {
            // Scans the numbers line from its last whole slot downward and stops at the first slot
            // that holds something: with write position 5 and slot 12 the highest numbered, next
            // becomes 13.
            for (int j = std::min<int>(kSlots, int(v.size() / 4)); j >= 1; --j) {
                const QByteArrayView slot = v.sliced(4 * (j - 1), 4);
                // A slot of blanks, or one that starts with a NUL byte, counts as empty; trimming
                // removes whitespace but not NUL, hence the separate check.
                if (!slot.trimmed().isEmpty() && slot.front() != '\0') {
                    next = std::max(next, j + 1);
                    break;
                }
            }
        }
        out.next[size_t(k)] = next;
        // Skips the states line so the next key starts on its write position; the table queues
        // after the key queues are not read.
        r.skip(1);
    }
    return out;
}

void DayFile::countServed(const QByteArray& content, std::array<qint32, 5>& counts)
{
    RecordReader r(content);
    // Skips the issue counter and every key queue's three lines. Each table then gives its write
    // position (skipped), its numbers line, and its states and times lines (skipped).
    r.skip(1 + 3 * QueueState::kKeys);
    for (int t = 1; t <= QueueState::kTables; ++t) {
        QByteArrayView line;
        r.skip(1);
        if (r.nextView(line)) {
            for (int j = 1; j <= kSlots && 4 * j <= line.size(); ++j) {
                // A slot counts when its trimmed text is neither empty nor "0000", so slots
                // "0012", blanks and "0000" add 1. counts is added to, not reset, so several files
                // can share it.
                const QByteArrayView n = line.sliced(4 * (j - 1), 4).trimmed();
                if (!n.isEmpty() && n != "0000")
                    ++counts[t];
            }
        }
        r.skip(2);
    }
}
