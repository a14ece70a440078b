#pragma once

#include "core/HallEvent.h"
#include "printing/TitleSettings.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>

class Clock;
class ClockTimer;
class ControllerLink;
class HallControls;
class HallEvents;
class VniTable;
class WaitEstimate;
struct HallState;
struct SendReport;

// What the hall view reads: the running program's objects, handed over by whoever owns them.
struct HallViewSources
{
    Clock* clock = nullptr;
    // The hall's events: tickets, calls, finishes, displays, boards, units and the line.
    HallEvents* events = nullptr;
    // The link reports the fate of each frame it sends: printers' pieces, polls answered or not.
    ControllerLink* link = nullptr;
    const HallState* hall = nullptr;
    // The boards' character set, to read board 4's character stream.
    const VniTable* vni = nullptr;
    // The ticket title as configured now: a dispenser that prints its stored layout prints it.
    std::function<TitleSettings()> title;
    // Only in the demo: the simulated devices can be worked by mouse.
    HallControls* controls = nullptr;
    // The wait to expect per key, shown at the dispensers' keys; null: not shown.
    const WaitEstimate* waits = nullptr;
    // When the program started: a number called before it was served across the restart (invalid: not
    // known).
    QDateTime started{};
};

// The hall as its people see it, made from the hall's events, the link's reports of what it sent and
// the program's own state: each counter's display and the number it serves, the dispensers' waiting
// counts, the printers and the tickets they printed, the LED boards, and whether each unit answers. It
// costs nothing until start() and nothing again after stop(): the hall view starts it when it opens and
// stops it when it closes.
class HallWatch : public QObject, private HallEventSink
{
    Q_OBJECT
public:
    static constexpr int kCounters = 4;
    static constexpr int kFirstBoard = 2;
    static constexpr int kLastBoard = 4;
    static constexpr size_t kSlipsKept = 8;
    // A long print job (the daily report) is counted, not kept.
    static constexpr qsizetype kMaxPrinterText = 16 * 1024;
    static constexpr auto kTick = std::chrono::milliseconds(1000);

    enum class Answer
    {
        Unknown, // not asked since the view opened
        Answers, // its last frame was answered
        Missed,  // the last frame to it went unanswered
        LeftOut, // a counter that missed so many polls that the program stopped polling it for now
    };
    struct UnitWatch
    {
        Answer answer = Answer::Unknown;
        int missed = 0;        // unanswered frames in a row
        QDateTime silentSince; // the first of them
        QDateTime lastAnswerAt;
    };
    struct CounterView
    {
        QByteArray display; // the four characters its display was last sent
        bool displayKnown = false;
        QByteArray serving; // the number the counter was last given, until it finishes or transfers it
        QDateTime servingSince;
        // Called before the program started: the time since the call covers the downtime, and the
        // counter's display came back blank.
        bool servingBeforeRestart = false;
        QByteArray closed; // the number it last finished or sent on
        int waiting = 0;   // numbers waiting in its own queue
        QString lastKey;   // what its staff last asked for
        QDateTime lastKeyAt;
        UnitWatch unit;
    };
    struct DispenserView
    {
        int address = 0;
        std::array<int, 3> waiting{}; // per keypad key 1..2 (index 0 unused)
        int lastKey = 0;
        QDateTime lastPressAt;
        UnitWatch unit;
    };
    struct Slip
    {
        int printer = 0;
        QList<QByteArray> top;    // title lines above the number, as stored (VNI bytes)
        QList<QByteArray> bottom; // and below it
        QByteArray number;        // empty for a notice
        QByteArray date;          // dd/mm/yyyy
        QByteArray time;          // hh:mm:ss
        QList<QByteArray> lines;  // a notice's text lines
        bool fromLayout = false;  // printed by the printer from its stored layout
        QDateTime at;
        bool isTicket() const { return !number.isEmpty(); }
    };
    struct PrinterView
    {
        int address = 0;
        bool printing = false;
        int pieces = 0;        // pieces of the text being printed
        QByteArray pending;    // the text so far (up to kMaxPrinterText)
        QByteArray lastNumber; // of its last ticket
        QDateTime lastPrintAt;
        int printed = 0;      // since the view opened
        QByteArray jobNumber; // of a job being sent ("F5", "F0", "F1")
        QByteArray jobDate;
        UnitWatch unit;
    };
    struct BoardCell
    {
        QString glyph;
        int colour = 0; // 1 red, 2 green, 3 yellow; 0 a plain board's own colour
    };
    struct BoardView
    {
        bool known = false;
        QList<BoardCell> cells;
        QDateTime at;
        QStringList history; // its earlier lines, newest first
        QString text() const;
    };
    struct LinkView
    {
        QString device;
        qint32 speed = 0;
        bool open = false;
        bool polling = false;
        QString lastError;
        QDateTime lastErrorAt;
        QDateTime recoveredAt;
    };

    explicit HallWatch(HallViewSources sources, QObject* parent = nullptr);
    ~HallWatch() override;

    void start();
    void stop();
    bool watching() const { return m_watching; }
    const HallViewSources& sources() const { return m_sources; }
    QDateTime now() const;

    const CounterView& counter(int k) const { return m_counters.at(size_t(k - 1)); }
    const DispenserView& dispenser(int i) const { return m_dispensers.at(size_t(i)); }
    const PrinterView& printer(int i) const { return m_printers.at(size_t(i)); }
    const BoardView& board(int n) const { return m_boards.at(size_t(n - kFirstBoard)); }
    // Newest first.
    const std::deque<Slip>& slips() const { return m_slips; }
    const LinkView& link() const { return m_link; }

    // A printer's text as a slip: commands dropped, the boxed title lines, the number, the date line.
    static Slip readTicket(const QByteArray& text);
    // A board text frame's text: boards 2 and 3 show it as it is, board 4 gets the boards' character
    // stream (a "2", a colour digit and a character code per character).
    static BoardView readBoard(int board, const QByteArray& text, const VniTable& table);
    // A counter display's four characters as a person reads them (the waiting and idle marks too).
    static QString displayShown(const QByteArray& text);

signals:
    // Something that the view shows has changed.
    void changed();
    // A second passed while watching: what runs with the clock (how long a number is served) moves on.
    void ticked();

private:
    void onHallEvent(const HallEvent& event) override;
    void onSendReport(const SendReport& report);
    void onPrinterFrame(PrinterView& p, const QByteArray& code, const QByteArray& data);
    void showBoard(int board, const QByteArray& text);
    void noteKey(int counter, const QString& key);
    // The counter is done with the number: it serves nobody until it is given the next.
    void closeNumber(int counter, const QByteArray& number);
    void notePress(int dispenser, int key);
    void keepSlip(Slip slip);
    void tick();
    void readState();
    void takeProgramState();
    static QDateTime callTimeOf(const QByteArray& stamp);
    UnitWatch* unitAt(int address);
    void unitMissed(int address);
    void unitAnswered(int address);
    void noteChange() { m_changed = true; }
    void flush();

    HallViewSources m_sources;
    QList<QMetaObject::Connection> m_connections;
    std::unique_ptr<ClockTimer> m_tick;
    std::array<CounterView, kCounters> m_counters{};
    std::array<DispenserView, 2> m_dispensers{};
    std::array<PrinterView, 2> m_printers{};
    std::array<BoardView, kLastBoard - kFirstBoard + 1> m_boards{};
    std::deque<Slip> m_slips;
    LinkView m_link;
    bool m_watching = false;
    bool m_changed = false;
};
