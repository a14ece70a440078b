/*
 * Decodes the frames the host sends to the simulated hall's devices and keeps what each device
 * would now show or has printed. onHostFrame sorts frames by kind: direct text updates a
 * per-counter display, board text becomes a Board (checked for its framing on board 4), E5
 * commands to counters 1 to 4 record the called number, and commands to the two printer addresses
 * build tickets. Printer text arrives in pieces that gather per printer until a GS V cut or a
 * silence longer than kPrinterIdleMs closes them into a Ticket, while stored-layout jobs are
 * assembled from F5, then F0, then F1. Closed tickets pass through keep, which counts them and
 * trims the list; each change is reported through onEvent when it is set.
 */
#include "HallDevices.h"

namespace {
// The two bytes that open printer commands, ESC and GS.
constexpr char kEsc = 0x1B;
constexpr char kGs = 0x1D;
// A printer that hears nothing for this long takes the next piece as the start of a new text.
constexpr qint64 kPrinterIdleMs = 1500;

// The LED boards' own letters beyond ASCII: codes 28 to 31, then 126 to 255.
const QString kBoardLettersLow = QStringLiteral("áàảã");
// Indexed by code minus 126 in boardCodesShown, so each character stands for one board code from
// 126 upward.
const QString kBoardLettersHigh =
    QStringLiteral("ạăắằẳẵặâấầẩẫậéèẻẽẹêếềểễệíìỉĩịóòỏõọôốồổỗộơớờởỡợúùủũụưứừửữựýỳỷỹỵđ"
                   "ÁÀẢÃẠĂẮẰẲẴẶÂẤẦẨẪẬÉÈẺẼẸÊẾỀỂỄỆÍÌỈĨỊÓÒỎÕỌÔỐỒỔỖỘƠỚỜỞỠỢÚÙỦŨỤƯỨỪỬỮỰÝỲỶỸỴĐ");

// Board addresses are hexadecimal text; one that does not parse yields -1, and that board is then
// kept under -1.
int boardNumber(const QByteArray& address)
{
    bool ok = false;
    const int n = address.toInt(&ok, 16);
    return ok ? n : -1;
}

// The printable text of a ticket: ESC commands take three bytes, GS V four.
QByteArray withoutCommands(const QByteArray& raw)
{
    QByteArray out;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == kEsc) {
            i += 2;
            continue;
        }
        if (raw[i] == kGs) {
            i += 3;
            continue;
        }
        out.append(raw[i]);
    }
    return out;
}

QString unitName(int unit)
{
    if (unit == HallDevices::kPrinter1 || unit == HallDevices::kPrinter2)
        return QStringLiteral("printer %1").arg(unit);
    return QStringLiteral("unit %1").arg(unit);
}
} // namespace

// Stored-layout jobs have no raw bytes, so their two lines are built from their fields; text
// tickets lose their commands and carriage returns, and trailing blank lines are dropped while
// leading ones stay.
QList<QByteArray> HallDevices::Ticket::lines() const
{
    if (kind == Kind::Job)
        return {"STT: " + number, date + ' ' + time};
    QList<QByteArray> out = withoutCommands(raw).split('\n');
    for (QByteArray& line : out)
        if (line.endsWith('\r'))
            line.chop(1);
    while (!out.isEmpty() && out.back().trimmed().isEmpty())
        out.removeLast();
    return out;
}

QString HallDevices::Board::shown() const
{
    return boardCodesShown(codes);
}

// Codes 28 to 31 and 126 upward take the board's own letters, 32 to 125 are plain ASCII, CR and LF
// pass through, and every other control code shows as a middle dot.
QString HallDevices::boardCodesShown(const QByteArray& codes)
{
    QString out;
    for (const char ch : codes) {
        const int c = static_cast<unsigned char>(ch);
        if (c >= 28 && c <= 31)
            out += kBoardLettersLow[c - 28];
        else if (c >= 126)
            out += kBoardLettersHigh[c - 126];
        else if (c >= 32)
            out += QChar(c);
        else if (c == '\r' || c == '\n')
            out += QChar(c);
        else
            out += QChar(0x00B7); // a code the board has no picture for
    }
    return out;
}

QString HallDevices::displayShown(const QByteArray& text)
{
    // Two fixed four-byte texts mark the display's waiting and idle states; anything else is shown
    // as Latin-1.
    if (text == QByteArray("\x1A   "))
        return QStringLiteral("[waiting]");
    if (text == QByteArray("\x1B   "))
        return QStringLiteral("[idle]");
    return QString::fromLatin1(text);
}

void HallDevices::emitEvent(const QString& text)
{
    if (onEvent)
        onEvent(text);
}

void HallDevices::onHostFrame(const SimCodec::HostFrame& f, qint64 atMs)
{
    using Kind = SimCodec::HostFrame::Kind;
    // An event is sent only when a counter's text changes; the map entry starts empty, so the
    // first text that is not empty always reports.
    if (f.kind == Kind::DirectText) {
        QByteArray& shown = m_display[f.address];
        if (shown != f.text) {
            shown = f.text;
            emitEvent(QStringLiteral("counter %1 display: %2").arg(f.address).arg(displayShown(f.text)));
        }
        return;
    }
    if (f.kind == Kind::BoardText) {
        const int n = boardNumber(f.boardAddress);
        Board b;
        b.raw = f.text;
        // Board 4 takes units of three bytes: '2', a colour from '0' to '3', then a code. "21A"
        // followed by three NULs gives colour '1' and code 'A' and is well formed; a broken unit
        // stops parsing and marks the text garbled.
        if (n == 4) {
            // Units of "2", a colour digit and a character; line breaks bare; NULs at the end.
            const QByteArray& t = f.text;
            qsizetype i = 0;
            while (i < t.size() && t[i] != '\0') {
                if (t[i] == '\r' || t[i] == '\n') {
                    b.codes.append(t[i++]);
                    continue;
                }
                if (t[i] != '2' || i + 2 >= t.size() || t[i + 1] < '0' || t[i + 1] > '3') {
                    b.wellFormed = false;
                    break;
                }
                b.colours.append(t[i + 1]);
                b.codes.append(t[i + 2]);
                i += 3;
            }
            for (; i < t.size() && t[i] == '\0'; ++i)
                ++b.trailingNuls;
            // Well formed also needs exactly three NULs and nothing after them.
            b.wellFormed = b.wellFormed && i == t.size() && b.trailingNuls == 3;
        } else {
            b.codes = f.text;
        }
        // The board's state is replaced whole and reported on every frame, even when its text has
        // not changed.
        m_boards[n] = b;
        emitEvent(QStringLiteral("board %1 shows \"%2\"%3")
                      .arg(n)
                      .arg(b.shown())
                      .arg(b.wellFormed ? QString() : QStringLiteral(" (garbled)")));
        return;
    }
    if (f.kind != Kind::Command)
        return;
    // Printer frames: F2 carries a text piece, F5, F0 and F1 carry a stored-layout job, and every
    // other code is ignored.
    if (f.address == kPrinter1 || f.address == kPrinter2) {
        if (f.code == "F2")
            onPiece(f.address, f.data, atMs);
        else if (f.code == "F5" || f.code == "F0" || f.code == "F1")
            onJobFrame(f.address, f.code, f.data, atMs);
        return;
    }
    // The number is the last four data bytes with 'F' shown as a blank, so data ending "FF42"
    // gives "  42".
    if (f.address >= 1 && f.address <= 4 && f.code == "E5") {
        QByteArray number = f.data.right(4);
        number.replace('F', ' ');
        m_called[f.address] = number;
        emitEvent(
            QStringLiteral("counter %1 is told to call %2").arg(f.address).arg(QString::fromLatin1(number)));
    }
}

void HallDevices::onPiece(int printer, const QByteArray& data, qint64 atMs)
{
    Printer& p = m_printers[printer];
    // A silence longer than kPrinterIdleMs closes the previous text as incomplete, timed at its
    // own last piece, before this piece is looked at.
    if (!p.text.isEmpty() && atMs - p.lastPieceMs > kPrinterIdleMs)
        closeText(printer, p.lastPieceMs, false);
    const qint64 previousPieceMs = p.lastPieceMs;
    p.lastPieceMs = atMs;
    // A piece is 9 bytes: a digit count from 1 to 8, then eight bytes of which the first count are
    // text, so "5HELLOxxx" gives "HELLO". A bad piece still moves lastPieceMs, so it keeps an open
    // text from timing out.
    const int count = data.isEmpty() ? -1 : data[0] - '0';
    if (data.size() != 9 || count < 1 || count > 8) {
        ++m_badPieces;
        emitEvent(QStringLiteral("%1 got a bad piece of text").arg(unitName(printer)));
        return;
    }
    const QByteArray piece = data.mid(1, count);
    // Line ends right after a cut belong to the ticket just cut, not to the next one.
    if (p.text.isEmpty() && piece.trimmed().isEmpty() && !m_tickets.empty() &&
        m_tickets.back().printer == printer && m_tickets.back().kind == Ticket::Kind::Text &&
        atMs - previousPieceMs <= kPrinterIdleMs) {
        m_tickets.back().raw.append(piece);
        return;
    }
    p.text.append(piece);
    // The cut command ends a ticket; what follows it in the same piece still belongs to it.
    const qsizetype cut = p.text.indexOf(QByteArray{1, kGs} + 'V');
    // The cut needs GS, 'V' and two more bytes; until they have all arrived the text stays open,
    // and anything after the cut in the same piece goes into the closed ticket.
    if (cut >= 0 && p.text.size() >= cut + 4)
        closeText(printer, atMs, true);
}

void HallDevices::closeText(int printer, qint64 atMs, bool complete)
{
    Printer& p = m_printers[printer];
    Ticket t;
    t.kind = Ticket::Kind::Text;
    t.printer = printer;
    t.atMs = atMs;
    t.raw = p.text;
    t.complete = complete;
    p.text.clear();
    t.closedNotice = t.raw.contains("OUT OFF TIME");
    // The number line: "STT: ", a print-mode command, then the number.
    const qsizetype stt = t.raw.indexOf("STT: ");
    if (stt >= 0) {
        // ESC commands of three bytes after "STT: " are skipped, and the next four bytes are taken
        // as the number.
        qsizetype at = stt + 5;
        while (at < t.raw.size() && t.raw[at] == kEsc)
            at += 3;
        t.number = t.raw.mid(at, 4);
    }
    // The date line: "dd/mm/yyyy", blanks, "hh:mm:ss".
    const QByteArray plain = withoutCommands(t.raw);
    // The date is the first spot where bytes 2 and 5 are '/' and the first two parse to a positive
    // number; the time is the 8 bytes that start two before the next colon, so "04/12/2026
    // 09:15:30" gives "09:15:30". A missing colon gives -1 and no time.
    for (qsizetype i = 0; i + 10 <= plain.size(); ++i) {
        if (plain[i + 2] == '/' && plain[i + 5] == '/' && plain.mid(i, 2).toInt() > 0) {
            t.date = plain.mid(i, 10);
            const qsizetype colon = plain.indexOf(':', i + 10);
            if (colon >= 2)
                t.time = plain.mid(colon - 2, 8);
            break;
        }
    }
    if (t.closedNotice)
        emitEvent(QStringLiteral("%1 printed the closed notice").arg(unitName(printer)));
    else if (!t.number.isEmpty())
        emitEvent(QStringLiteral("%1 printed ticket %2 (%3 %4, %5 lines)")
                      .arg(unitName(printer), QString::fromLatin1(t.number), QString::fromLatin1(t.date),
                           QString::fromLatin1(t.time))
                      .arg(t.lines().size()));
    else
        emitEvent(QStringLiteral("%1 printed %2 characters of text%3")
                      .arg(unitName(printer))
                      .arg(t.raw.size())
                      .arg(complete ? QString() : QStringLiteral(" without a cut")));
    keep(std::move(t));
}

void HallDevices::onJobFrame(int printer, const QByteArray& code, const QByteArray& data, qint64 atMs)
{
    Printer& p = m_printers[printer];
    // F5 opens a new job and drops any job left unfinished; F0 sets its date, and F1, the only
    // other code that reaches here, sets its time and closes it.
    if (code == "F5") {
        p.job = Ticket();
        p.job.kind = Ticket::Kind::Job;
        p.job.printer = printer;
        p.job.number = data.right(4);
        p.jobOpen = true;
        return;
    }
    if (!p.jobOpen) {
        ++m_badPieces;
        emitEvent(QStringLiteral("%1 got %2 without a ticket number")
                      .arg(unitName(printer), QString::fromLatin1(code)));
        return;
    }
    if (code == "F0") {
        p.job.date = data.right(6);
        return;
    }
    p.job.time = data.right(6);
    p.job.atMs = atMs;
    p.jobOpen = false;
    emitEvent(QStringLiteral("%1 printed ticket %2 from its stored layout (%3 %4)")
                  .arg(unitName(printer), QString::fromLatin1(p.job.number), QString::fromLatin1(p.job.date),
                       QString::fromLatin1(p.job.time)));
    // keep takes its argument by value, so this passes a copy, and p.job stays as it is until the
    // next F5.
    keep(p.job);
}

// m_ticketCount counts every ticket ever kept, while m_tickets holds only the newest m_ticketLimit
// of them when that limit is positive.
void HallDevices::keep(Ticket ticket)
{
    ++m_ticketCount;
    m_tickets.push_back(std::move(ticket));
    if (m_ticketLimit > 0 && m_tickets.size() > m_ticketLimit)
        m_tickets.pop_front();
}

QByteArray HallDevices::pendingText(int printer) const
{
    auto it = m_printers.find(printer);
    return it == m_printers.end() ? QByteArray() : it->second.text;
}

// Closes any printer text still waiting for a cut or a silence as incomplete, stamped with atMs.
void HallDevices::flushPrinters(qint64 atMs)
{
    for (auto& [printer, p] : m_printers)
        if (!p.text.isEmpty())
            closeText(printer, atMs, false);
}

// This accessor and the two after it look up with find, so they stay const, add no entry, and
// return an empty value for a unit never heard from.
QByteArray HallDevices::displayText(int counter) const
{
    auto it = m_display.find(counter);
    return it == m_display.end() ? QByteArray() : it->second;
}

QByteArray HallDevices::calledNumber(int counter) const
{
    auto it = m_called.find(counter);
    return it == m_called.end() ? QByteArray() : it->second;
}

HallDevices::Board HallDevices::board(int board) const
{
    auto it = m_boards.find(board);
    return it == m_boards.end() ? Board{} : it->second;
}
