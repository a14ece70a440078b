#pragma once

#include "core/QueueState.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class LinkSink;
class LinePrinter;

// Where the daily report is printed: a dispenser's printer through the controller, or the receipt
// printer at the parallel port. Never "whichever unit spoke last".
enum class ReportOutlet
{
    Printer254,
    Printer253,
    Parallel
};

// Prints the daily report, one printout per counter table, from the queues as they are at that moment.
class DailyReportPrinter : public QObject
{
    Q_OBJECT
public:
    struct Outlets
    {
        LinkSink* link = nullptr;
        // Whether the controller link is running, so that frames handed to it go out.
        std::function<bool()> linkRunning;
        LinePrinter* lpt = nullptr;
    };

    explicit DailyReportPrinter(const QueueState& queues, QObject* parent = nullptr);
    void setOutlets(Outlets outlets) { m_outlets = std::move(outlets); }

    // False, with the reason, when nothing could be sent.
    bool PrintNumber(ReportOutlet outlet, QString* why = nullptr);

    bool underway() const { return m_underway; }
    static quint8 printerAddress(ReportOutlet outlet);
    static QString describe(ReportOutlet outlet);
    // The table (1..4) whose printout the byte at written belongs to.
    static int tableAt(const QList<QByteArray>& texts, qsizetype written);

signals:
    // A line for the operator about the report under way or done.
    void statusChanged(const QString& text);
    // The report went out whole to the printer at this address (0: the parallel port). A report cut
    // short tells so through statusChanged only.
    void printed(int printer, const QString& text);

private:
    bool printOnParallel(const QList<QByteArray>& texts, const std::function<bool(const QString&)>& fail);

    const QueueState& m_queues;
    Outlets m_outlets;
    bool m_underway = false;
};
