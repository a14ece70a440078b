#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// The delimited-record files of the installation: one value per line, CR LF, a text between double
// quotes or a number bare. Values are byte strings kept byte for byte.
class RecordReader
{
public:
    explicit RecordReader(QByteArray content);
    // Reads the file; an empty reader (atEnd) when it is missing or unreadable.
    static RecordReader fromFile(const QString& path, bool* exists = nullptr);

    bool atEnd() const { return m_pos >= m_values.size(); }
    int count() const { return int(m_values.size()); }
    // How many values have been taken so far: the line of the value taken last.
    int position() const { return int(m_pos); }
    // The next value as text, quoted or bare. False at the end.
    bool next(QByteArray& text);
    // The same without a copy; the view lives as long as this reader.
    bool nextView(QByteArrayView& text);
    // The next value as a whole number; the value is consumed even when it is not a number or does
    // not fit, and the target is then left as it was.
    bool nextInt(qint64& value, qint64 min, qint64 max);
    bool nextInt16(qint16& value) { return nextIntT(value); }
    bool nextInt32(qint32& value) { return nextIntT(value); }
    void skip(int n = 1) { m_pos += n; }

private:
    template <typename T> bool nextIntT(T& value)
    {
        qint64 v = 0;
        if (!nextInt(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()))
            return false;
        value = T(v);
        return true;
    }
    QByteArray m_content;
    QList<QByteArrayView> m_values;
    qsizetype m_pos = 0;
};

class RecordWriter
{
public:
    // A text between double quotes; line breaks inside would split the record, so they become spaces.
    RecordWriter& text(const QByteArray& value);
    RecordWriter& number(qint64 value);
    const QByteArray& bytes() const { return m_bytes; }
    bool save(const QString& path, QString* error = nullptr) const;

private:
    QByteArray m_bytes;
};

namespace RecordText {
// A whole value read as a number: optional spaces and sign, digits, an optional fraction, rounded
// half to even. Nothing else may follow.
std::optional<qint64> parseNumber(QByteArrayView text);
// The leading number of a text (text that does not begin with a number gives 0), rounded half to even.
qint64 leadingNumber(const QString& text);
// One line's value (its CR LF already split off or not): the text between the first and the last
// double quote when only blanks come before the first, else the line without its blanks.
QByteArrayView unquote(QByteArrayView line);
// Decimal zero-padded to four characters; a longer text keeps its last four.
QByteArray fourDigits(qint64 value);
} // namespace RecordText
