#pragma once

#include "core/QueueState.h"
#include "platform/DataDir.h"

#include <QByteArray>
#include <QList>
#include <QTime>

#include <functional>
#include <optional>

// The daily report: every number that entered a counter table's queue today, with its call time and
// service seconds, as the daily view lists it and the ticket printer prints it.
namespace DailyReport {
constexpr int kEntryLength = 33;
constexpr int kEntriesPerLine = 6;

// The entries of one table queue in slot order: Number "--" CallTime "---" ServiceSeconds. A time that
// the slot has not been given today (a waiting number, or seconds of a number still being served) is
// blank, and so is every control byte: the slots keep texts from earlier days and NUL characters.
QList<QByteArray> entries(const QueueRecord& queue);

// A call time as an entry holds it ("hh:mm:ss    DD/MM/YY") in ISO 8601 ("2026-12-04T09:01:00"), as the
// exports write every date; empty for a blank time, and the text as it stands when it is no time.
QString isoCallTime(const QByteArray& callTime);

// The printout of one table: its header line, the entries six to a line, and the paper cut.
QByteArray tableText(int table, const QList<QByteArray>& entries);
// The printouts of tables 1..4 from the queues as they are now.
QList<QByteArray> PrintNumberTexts(const QueueState& queues);
// A printout as the "F2" pieces of a dispenser's printer: eight characters each, led by how many of them
// are text, as a ticket is sent.
QList<QByteArray> pieces(const QByteArray& text);
} // namespace DailyReport

// The time of day of the automatic daily report, kept in "time1.tmr" as one quoted "hh:mm"; 00:00
// means no report.
class PrintTimeFile
{
public:
    static constexpr const char* kFileName = "time1.tmr";
    static constexpr const char* kNone = "00:00";

    explicit PrintTimeFile(DataDir dir) : m_dir(std::move(dir)) {}
    QString path() const { return m_dir.filePath(QLatin1String(kFileName)); }

    // The stored text as the print-time box shows it: "hh:mm" when it is a time, otherwise as it
    // stands; nullopt without the file, or when it cannot be read (not a regular file, over 1 MB).
    std::optional<QByteArray> LoadPrintTime() const;
    // What is wrong with the file as it is now, for the start's report: it cannot be read, or it holds
    // anything but one time of day. Empty when it is sound or missing.
    QString problem() const;
    bool SavePrintTime(const QByteArray& text, QString* error = nullptr);

    // An entry of the operator as "hh:mm" ("7:5" gives "07:05", "5:30 PM" gives "17:30"); nullopt when
    // it is not a time of day.
    static std::optional<QByteArray> normalize(const QByteArray& text);

    // The time the clock looks for: 00:00 without the file, nullopt when the stored text is not a time.
    // Read once and kept until the next save or reload.
    std::optional<QTime> printTime();
    void reload() { m_loaded = false; }
    // Told, once per read, when the stored print time is no time of day (the clock then prints nothing).
    void setNotice(std::function<void(const QString&)> notice) { m_notice = std::move(notice); }

private:
    DataDir m_dir;
    std::function<void(const QString&)> m_notice;
    bool m_loaded = false;
    std::optional<QTime> m_time;
};
