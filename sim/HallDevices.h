#pragma once

#include "SimCodec.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <deque>
#include <functional>
#include <map>
#include <vector>

// What the devices behind the controller make of the host's frames: the dispenser printers assemble
// tickets, the counter displays show their text, the LED boards decode their text. No I/O: the
// simulator feeds it every frame it receives, and tests can feed it frames directly.
class HallDevices
{
public:
    static constexpr int kPrinter1 = 254; // beside dispenser 255
    static constexpr int kPrinter2 = 253; // beside dispenser 170

    struct Ticket
    {
        enum class Kind
        {
            Text, // assembled from "F2" pieces
            Job   // "F5", "F0", "F1": the printer prints its stored layout
        } kind = Kind::Text;
        int printer = 0;
        qint64 atMs = 0;
        QByteArray raw;    // Text: every byte the printer received, printer commands included
        QByteArray number; // "0001"; empty for the closed notice or a text without a number line
        QByteArray date;   // Job: DDMMYY; Text: the date line's dd/mm/yyyy
        QByteArray time;   // Job: HHMMSS; Text: the date line's hh:mm:ss
        bool closedNotice = false;
        bool complete = true; // false: the text stopped without a cut command
        // The printed lines without printer commands, box corners as bytes D6 B7 D3 BD.
        QList<QByteArray> lines() const;
    };

    struct Board
    {
        QByteArray raw;       // the frame's text
        QByteArray codes;     // the characters the board shows, as its own character codes
        QByteArray colours;   // board 4: one colour digit per character; empty for plain boards
        int trailingNuls = 0; // board 4: the NUL characters that end its text
        bool wellFormed = true;
        QString shown() const; // the characters as a person reads them
    };

    // The counter displays' special texts: "waiting" (work waits) and "idle".
    static QString displayShown(const QByteArray& text);
    static QString boardCodesShown(const QByteArray& codes);

    // Feeds one frame from the host; atMs is the simulator's time.
    void onHostFrame(const SimCodec::HostFrame& frame, qint64 atMs);

    const std::deque<Ticket>& tickets() const { return m_tickets; }
    // Keeps only the last n tickets; 0 keeps all.
    void setTicketLimit(size_t n) { m_ticketLimit = n; }
    // Tickets printed since the start, also those no longer kept.
    size_t ticketCount() const { return m_ticketCount; }
    // Bytes a printer holds of a ticket not finished yet.
    QByteArray pendingText(int printer) const;
    // Hands the unfinished text of every printer over as an incomplete ticket.
    void flushPrinters(qint64 atMs);

    QByteArray displayText(int counter) const;
    // The number in the counter's last "E5", or empty.
    QByteArray calledNumber(int counter) const;
    Board board(int board) const;
    int badPieces() const { return m_badPieces; }

    // A line for a person watching the hall, as things happen.
    std::function<void(const QString& event)> onEvent;

private:
    struct Printer
    {
        QByteArray text;
        qint64 lastPieceMs = 0;
        Ticket job;
        bool jobOpen = false;
    };

    void onPiece(int printer, const QByteArray& data, qint64 atMs);
    void onJobFrame(int printer, const QByteArray& code, const QByteArray& data, qint64 atMs);
    void closeText(int printer, qint64 atMs, bool complete);
    void emitEvent(const QString& text);

    std::map<int, Printer> m_printers;
    void keep(Ticket ticket);

    std::deque<Ticket> m_tickets;
    size_t m_ticketLimit = 0;
    size_t m_ticketCount = 0;
    std::map<int, QByteArray> m_display;
    std::map<int, QByteArray> m_called;
    std::map<int, Board> m_boards;
    int m_badPieces = 0;
};
