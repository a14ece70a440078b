#pragma once

#include "core/RecordFile.h"

#include <QString>
#include <QStringList>

// Notes what is wrong with a settings file while its model reads it. The readers still take what they
// can and keep the default of a value they cannot use; the notes tell the caller that the file is
// damaged, so that it is named to the operator and not replaced by what could be made of it.
class RecordCheck
{
public:
    // problems may be null: then nothing is noted.
    explicit RecordCheck(QStringList* problems) : m_problems(problems) {}

    // The file holds between min and max values (one per line).
    void expectValues(const RecordReader& r, int min, int max);
    // The value taken last is not what the format has there.
    void bad(const RecordReader& r, const QString& expected);
    // RecordReader::nextInt that notes a value that is there but is no whole number in min..max.
    bool nextInt(RecordReader& r, qint64& value, qint64 min, qint64 max);
    // A check state: 0, 1 or 2. The target keeps its value when the line is no such number.
    bool nextCheck(RecordReader& r, quint8& state);
    // Notes a text value that holds control bytes, which no text of a settings file has.
    void plainText(const RecordReader& r, const QByteArray& text);

    void note(const QString& problem);

    // The problems in one line for the log and the status line: the first few and how many more.
    static QString summary(const QStringList& problems);

private:
    QStringList* m_problems;
};
