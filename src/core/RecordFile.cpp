/*
 * Reads and writes the line-per-value record files. The reader loads the content once, splits it
 * on LF, and keeps a view of each unquoted value into its own buffer, handing values out in order.
 * One scanner serves both parseNumber, which needs the whole trimmed text to be a number, and
 * leadingNumber, which takes whatever number begins the text. The writer builds CR LF lines in
 * memory and saves them in one AtomicFile write.
 */
#include "core/RecordFile.h"

#include "core/AtomicFile.h"

#include <QFile>

#include <cmath>

namespace {
// Spaces and tabs go from both ends; a carriage return goes only from the end.
QByteArrayView trimmed(QByteArrayView v)
{
    while (!v.isEmpty() && (v.front() == ' ' || v.front() == '\t'))
        v = v.sliced(1);
    while (!v.isEmpty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r'))
        v.chop(1);
    return v;
}
} // namespace

QByteArrayView RecordText::unquote(QByteArrayView line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    // A quoted text runs to the last quote of the line, so texts that hold a quote survive the round trip.
    const qsizetype first = line.indexOf('"');
    // Only a quote with nothing but blanks before it opens a quoted text; a line such as ab"c
    // stays whole, just trimmed.
    if (first >= 0 && trimmed(line.first(first)).isEmpty()) {
        const qsizetype last = line.lastIndexOf('"');
        if (last > first)
            return line.sliced(first + 1, last - first - 1);
        // With a single quote, as in "abc, the value is everything after it.
        return line.sliced(first + 1);
    }
    return trimmed(line);
}

namespace {
// Parses sign, digits and fraction from text[pos..]; returns the rounded value and where it stopped.
std::optional<qint64> scanNumber(const char* s, qsizetype n, qsizetype& pos)
{
    bool negative = false;
    if (pos < n && (s[pos] == '+' || s[pos] == '-')) {
        negative = s[pos] == '-';
        ++pos;
    }
    const qsizetype digitsStart = pos;
    long double value = 0;
    while (pos < n && s[pos] >= '0' && s[pos] <= '9') {
        value = value * 10 + (s[pos] - '0');
        ++pos;
    }
    bool anyDigit = pos > digitsStart;
    if (pos < n && s[pos] == '.') {
        ++pos;
        long double scale = 0.1L;
        const qsizetype fracStart = pos;
        while (pos < n && s[pos] >= '0' && s[pos] <= '9') {
            value += (s[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        anyDigit = anyDigit || pos > fracStart;
    }
    if (!anyDigit)
        return std::nullopt;
    if (negative)
        value = -value;
    // Values past about 9.2e18 are refused so the conversion stays inside qint64; examples: 2.5
    // rounds to 2, 3.5 to 4.
    if (value > 9.2e18L || value < -9.2e18L)
        return std::nullopt;
    return qint64(std::nearbyint(static_cast<double>(value))); // default rounding mode: half to even
}
} // namespace

RecordReader::RecordReader(QByteArray content) : m_content(std::move(content))
{
    const QByteArrayView all(m_content);
    qsizetype start = 0;
    while (start < all.size()) {
        qsizetype end = all.indexOf('\n', start);
        if (end < 0)
            end = all.size();
        // A final line break ends the last record; it does not start an empty one.
        const QByteArrayView line = all.sliced(start, end - start);
        // A lone CR after the last LF is dropped, not read as an empty value; a plain final LF
        // adds nothing, because the loop stops once start passes the end.
        if (!(end == all.size() && line == "\r"))
            m_values.append(RecordText::unquote(line));
        start = end + 1;
    }
}

RecordReader RecordReader::fromFile(const QString& path, bool* exists)
{
    QByteArray bytes;
    const bool ok = AtomicFile::read(path, &bytes);
    if (exists)
        *exists = ok;
    // A missing and an empty file both give an empty reader; only exists tells them apart.
    return RecordReader(ok ? bytes : QByteArray());
}

bool RecordReader::next(QByteArray& text)
{
    if (atEnd())
        return false;
    text = m_values[m_pos++].toByteArray();
    return true;
}

bool RecordReader::nextView(QByteArrayView& text)
{
    if (atEnd())
        return false;
    text = m_values[m_pos++];
    return true;
}

bool RecordReader::nextInt(qint64& value, qint64 min, qint64 max)
{
    QByteArrayView text;
    if (!nextView(text))
        return false;
    const auto v = RecordText::parseNumber(text);
    // nextView has already taken the value, so a failed parse or range check still moves the
    // reader on.
    if (!v || *v < min || *v > max)
        return false;
    value = *v;
    return true;
}

RecordWriter& RecordWriter::text(const QByteArray& value)
{
    QByteArray clean = value;
    // CR and LF become spaces so the value stays on one line; an inner quote survives, because
    // unquote reads up to the last quote.
    clean.replace('\r', ' ').replace('\n', ' ');
    m_bytes += '"';
    m_bytes += clean;
    m_bytes += "\"\r\n";
    return *this;
}

RecordWriter& RecordWriter::number(qint64 value)
{
    m_bytes += QByteArray::number(value);
    m_bytes += "\r\n";
    return *this;
}

bool RecordWriter::save(const QString& path, QString* error) const
{
    return AtomicFile::write(path, m_bytes, error);
}

std::optional<qint64> RecordText::parseNumber(QByteArrayView text)
{
    const QByteArrayView t = trimmed(text);
    qsizetype pos = 0;
    const auto v = scanNumber(t.constData(), t.size(), pos);
    if (!v || pos != t.size())
        return std::nullopt;
    return v;
}

qint64 RecordText::leadingNumber(const QString& text)
{
    const QByteArray t = text.toLatin1().trimmed();
    qsizetype pos = 0;
    return scanNumber(t.constData(), t.size(), pos).value_or(0);
}

QByteArray RecordText::fourDigits(qint64 value)
{
    // Examples: 42 gives "0042"; 12345 gives "2345".
    QByteArray s = QByteArray::number(value < 0 ? -value : value).rightJustified(4, '0');
    if (value < 0)
        s.prepend('-');
    return s.right(4);
}
