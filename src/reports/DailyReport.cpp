/*
 * Builds the daily report's printer text from the four counter-table queues and keeps the
 * automatic report's time of day in its file. entries turns each occupied slot of a queue into one
 * fixed-layout entry, and tableText wraps one table's entries into a printout that ends with the
 * paper cut. PrintNumberTexts does that for every table, and pieces splits a printout into the
 * counted eight-byte chunks sent to a dispenser. PrintTimeFile reads, checks and writes the stored
 * print time, turning operator text into "hh:mm", and keeps the parsed time until the next save or
 * reload.
 */
#include "reports/DailyReport.h"

#include "core/AtomicFile.h"
#include "core/ClockText.h"
#include "core/RecordCheck.h"
#include "core/RecordFile.h"
#include "platform/Logging.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {
// Printer bytes: GS V 66 5 feeds the paper and cuts it.
const QByteArray kCut("\x1d\x56\x42\x05", 4);

// Copies length bytes and turns every control byte and DEL into a space, or every byte when blank
// is set, so the field keeps its width either way.
QByteArray printable(const char* text, int length, bool blank)
{
    QByteArray out(text, length);
    for (char& c : out)
        if (blank || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    return out;
}
} // namespace

QString DailyReport::isoCallTime(const QByteArray& callTime)
{
    static const QRegularExpression stamp(
        QStringLiteral("^([0-9]{2}):([0-9]{2}):([0-9]{2}) +([0-9]{2})/([0-9]{2})/([0-9]{2})$"));
    // Latin-1 keeps each stored byte as one character, and the trim drops the padding around the
    // stamp.
    const QString text = QString::fromLatin1(callTime).trimmed();
    const QRegularExpressionMatch m = stamp.match(text);
    // A blank slot trims to an empty text, which fails the match and comes back empty.
    if (!m.hasMatch())
        return text.simplified();
    auto n = [&m](int i) { return m.captured(i).toInt(); };
    // The stamps carry two digits of the year, and this program was not written before 2000.
    const QDateTime at(QDate(2000 + n(6), n(5), n(4)), QTime(n(1), n(2), n(3)));
    // An impossible date such as 31/02 makes the QDateTime invalid, and the text then comes back
    // with its runs of spaces folded to one.
    return at.isValid() ? at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) : text.simplified();
}

QList<QByteArray> DailyReport::entries(const QueueRecord& queue)
{
    QList<QByteArray> list;
    for (int j = 1; j <= QueueRecord::kSlots; ++j) {
        const QByteArrayView number(queue.Number[j].data(), QueueRecord::kNumberLen);
        // Slots with no number, blank or "0000", are left out, so the list holds only occupied
        // slots.
        if (number.trimmed().isEmpty() || number == "0000")
            continue;
        const quint8 state = queue.State[j];
        // Only a called, handler-called or done slot has a call time from today, so a waiting
        // number gets a blank time of the same width.
        const bool called = state == QueueRecord::Called || state == QueueRecord::CalledByHandler ||
                            state == QueueRecord::Done;
        QByteArray e;
        e.reserve(kEntryLength);
        e += printable(queue.Number[j].data(), QueueRecord::kNumberLen, false);
        e += "--";
        e += printable(queue.CallTime[j].data(), QueueRecord::kCallTimeLen, !called);
        e += "---";
        // Service seconds are kept only once a number is done; in every other state the field is
        // blanked.
        e += printable(queue.ServiceSeconds[j].data(), QueueRecord::kServiceLen, state != QueueRecord::Done);
        list.append(e);
    }
    return list;
}

QByteArray DailyReport::tableText(int table, const QList<QByteArray>& entries)
{
    // For table 2 with 7 entries the text starts "| Table 2 : 7", then a CR LF and "| ".
    QByteArray text =
        "| Table " + QByteArray::number(table) + " : " + QByteArray::number(entries.size()) + "\r\n| ";
    for (qsizetype k = 1; k <= entries.size(); ++k) {
        text += entries[k - 1];
        text += ';';
        // A new line starts after every sixth entry, so with exactly 6 or 12 entries the last line
        // is an empty "| " followed by the closing " |".
        if (k % kEntriesPerLine == 0)
            text += "\r\n| ";
    }
    text += " |\r\n";
    text += kCut;
    text += "\r\n";
    return text;
}

QList<QByteArray> DailyReport::PrintNumberTexts(const QueueState& queues)
{
    QList<QByteArray> texts;
    // Tables run from 1 to kTables; index 0 of TableQueue is not used.
    for (int t = 1; t <= QueueState::kTables; ++t)
        texts.append(tableText(t, entries(queues.TableQueue[t])));
    return texts;
}

QList<QByteArray> DailyReport::pieces(const QByteArray& text)
{
    QList<QByteArray> list;
    // A 20-byte text gives two full pieces, each "8" plus 8 bytes, then "4" plus the last 4 bytes
    // padded with spaces to 8. An empty text gives no pieces.
    const qsizetype full = text.size() / 8;
    const qsizetype rest = text.size() % 8;
    for (qsizetype k = 0; k < full; ++k)
        list.append("8" + text.mid(k * 8, 8));
    if (rest > 0)
        list.append(QByteArray::number(int(rest)) + text.right(rest).leftJustified(8, ' '));
    return list;
}

std::optional<QByteArray> PrintTimeFile::normalize(const QByteArray& text)
{
    // "5:30 PM" as the working hours read it: files written by the earlier program may hold that form.
    const auto parts = ClockText::parse(text, true);
    // Minutes over 59 fail here; hours are checked below, once the half of the day is applied.
    if (!parts || parts->minutes > 59)
        return std::nullopt;
    int hours = parts->hours;
    if (parts->half) {
        if (hours < 1 || hours > 12)
            return std::nullopt;
        // 12 AM becomes 0 and 12 PM stays 12: "12:15 AM" gives "00:15" and "5:30 PM" gives 17.
        hours = hours % 12 + (parts->half == 'P' ? 12 : 0);
    }
    if (hours > 23)
        return std::nullopt;
    return QTime(hours, parts->minutes).toString(QStringLiteral("HH:mm")).toLatin1();
}

namespace {
// A print time file is one short line; anything larger is not one and is not read at all.
constexpr qint64 kMaxPrintTimeBytes = 1024 * 1024;
} // namespace

QString PrintTimeFile::problem() const
{
    QByteArray bytes;
    QString why;
    // A missing file is no problem, because printTime then falls back to 00:00, meaning no report.
    switch (AtomicFile::readWhole(path(), &bytes, kMaxPrintTimeBytes, &why)) {
    case AtomicFile::ReadResult::Missing:
        return {};
    case AtomicFile::ReadResult::Unreadable:
        return QStringLiteral("%1 cannot be read (%2): no automatic daily report; the file is kept as it is.")
            .arg(path(), why);
    case AtomicFile::ReadResult::Read:
        break;
    }
    RecordReader r(bytes);
    QStringList problems;
    RecordCheck check(&problems);
    // The file must hold exactly one value. For anything else RecordCheck adds a line to problems,
    // as bad() does below.
    check.expectValues(r, 1, 1);
    QByteArray text;
    if (r.next(text) && !normalize(text))
        check.bad(r, QStringLiteral("a time of day as hh:mm"));
    if (problems.isEmpty())
        return {};
    return QStringLiteral(
               "%1 is damaged (%2); it is kept as it is until the print time is saved in the daily "
               "view.")
        .arg(path(), RecordCheck::summary(problems));
}

std::optional<QByteArray> PrintTimeFile::LoadPrintTime() const
{
    QByteArray bytes;
    if (AtomicFile::readWhole(path(), &bytes, kMaxPrintTimeBytes) != AtomicFile::ReadResult::Read)
        return std::nullopt;
    RecordReader r(bytes);
    QByteArray text;
    // Only the first value is taken. A text that is no time is returned as it stands, so the box
    // can show it.
    r.next(text);
    if (auto time = normalize(text))
        return time;
    return text;
}

bool PrintTimeFile::SavePrintTime(const QByteArray& text, QString* error)
{
    RecordWriter w;
    w.text(text);
    const bool ok = w.save(path(), error);
    // Cleared even when the save fails, so the next printTime reads what the file now holds.
    m_loaded = false;
    return ok;
}

std::optional<QTime> PrintTimeFile::printTime()
{
    if (!m_loaded) {
        m_loaded = true;
        const auto text = LoadPrintTime();
        // A missing or unreadable file gives nullopt here and so kNone, 00:00. Only a file whose
        // text is no time leaves m_time empty, and only in that case is text dereferenced below.
        const auto time = normalize(text.value_or(kNone));
        m_time =
            time
                ? std::optional<QTime>(QTime::fromString(QString::fromLatin1(*time), QStringLiteral("HH:mm")))
                : std::nullopt;
        // The warning and the notice come once per load, not on every poll of the clock.
        if (!m_time) {
            const QString problem =
                QStringLiteral("The daily report's print time \"%1\" in %2 is not a time of day: no "
                               "automatic daily report until it is set again in the daily view.")
                    .arg(QString::fromLatin1(*text), path());
            qCWarning(lcReports).noquote() << problem;
            if (m_notice)
                m_notice(problem);
        }
    }
    return m_time;
}
