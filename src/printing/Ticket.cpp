/*
 * Builds ticket byte streams for two printers and sends a text to a dispenser's printer in pieces.
 * Both layouts come from lineSlots, which frames the four title lines in a box of the given inner
 * width, and appendLines, which writes each non-empty slot followed by CR LF. The ticket number
 * and the date line go between the top and bottom slots, together with the printer commands each
 * ticket uses. Boxed lines and the date line are padded to two more than the inner width, so their
 * bars line up.
 */
#include "printing/Ticket.h"

#include "core/LinkSink.h"
#include "core/TextCodec.h"
#include "core/Units.h"
#include "platform/Logging.h"

#include <array>

namespace {
const QByteArray kCrLf("\r\n");
const QByteArray kCut("\x1D\x56\x42\x05", 4);
const QByteArray kSecondColour("\x1B\x72\x01", 3);
const QByteArray kNormalMode("\x1B\x21\x00", 3);
constexpr char kTopLeft = char(0xD6);
constexpr char kTopRight = char(0xB7);
constexpr char kBottomLeft = char(0xD3);
constexpr char kBottomRight = char(0xBD);

bool blank(const QByteArray& text)
{
    return text.trimmed().isEmpty();
}

QByteArray numberLine(const QByteArray& str)
{
    return QByteArray("\x1B\x61\x01\x1B\x21\x30", 6) + "STT: " + QByteArray("\x1B\x21\x30", 3) + str;
}

// Left part, right part and the spaces that make the line exactly the box width.
QByteArray dateLine(const QDateTime& now, int lineWidth, const char* margin)
{
    // Example at 40 columns with a two-space margin: the left part is 13 bytes and the right part
    // 11, so 16 spaces go between them. A width too small leaves no spaces rather than a negative
    // count.
    const QByteArray left = QByteArray("|") + margin + now.toString(QStringLiteral("dd/MM/yyyy")).toLatin1();
    const QByteArray right = now.toString(QStringLiteral("HH:mm:ss")).toLatin1() + margin + "|";
    return left + QByteArray(std::max<qsizetype>(0, lineWidth - left.size() - right.size()), ' ') + right;
}

struct Slots
{
    std::array<QByteArray, 4> Top;
    std::array<QByteArray, 4> Bottom;
};

Slots lineSlots(const TicketTitle& t, int width)
{
    const QByteArray edge(width, '=');
    Slots s;
    // Header and bottom1 are always written, even when blank, as a boxed line of spaces. Top[2]
    // and Bottom[2] stay empty for blank second lines, and appendLines skips empty slots, so those
    // lines take no space on paper.
    s.Top[0] = kTopLeft + edge + kTopRight;
    s.Top[1] = Ticket::AlignStr(t.Header, width);
    if (!blank(t.Header2))
        s.Top[2] = Ticket::AlignStr(t.Header2, width);
    s.Top[3] = "|" + edge + "|";
    s.Bottom[0] = "|" + edge + "|";
    s.Bottom[1] = Ticket::AlignStr(t.bottom1, width);
    if (!blank(t.bottom2))
        s.Bottom[2] = Ticket::AlignStr(t.bottom2, width);
    s.Bottom[3] = kBottomLeft + edge + kBottomRight;
    return s;
}

void appendLines(QByteArray& out, const std::array<QByteArray, 4>& lines)
{
    for (const QByteArray& line : lines)
        if (!line.isEmpty())
            out += line + kCrLf;
}
} // namespace

QByteArray Ticket::AlignStr(const QByteArray& text, int width)
{
    const qsizetype room = width - text.size();
    // Half the room on the left, a half rounded to the even neighbour.
    qsizetype left = room >= 0 ? room / 2 : -((-room) / 2);
    // Examples: a room of 7 gives a left of 3, which is odd, so it becomes 4 and the right 3; a
    // room of 5 gives 2 and 3. A text 3 wider than the box gives -2 and -1, both clamped to no
    // spaces, so the text is only framed by the bars.
    if (room % 2 != 0 && left % 2 != 0)
        left += room > 0 ? 1 : -1;
    const qsizetype right = room - left;
    return "|" + QByteArray(std::max<qsizetype>(0, left), ' ') + text +
           QByteArray(std::max<qsizetype>(0, right), ' ') + "|";
}

QByteArray Ticket::Build_Print_Char(const QByteArray& str, const QByteArray& Header,
                                    const QByteArray& Header2, const QByteArray& bottom1,
                                    const QByteArray& bottom2, const QDateTime& now)
{
    const Slots s = lineSlots({Header, Header2, bottom1, bottom2}, kControllerWidth);
    QByteArray out;
    appendLines(out, s.Top);
    out += kCrLf;
    // No switch back to the first colour here: the empty line stands where the LPT ticket resets it.
    out += kSecondColour + numberLine(str) + kCrLf;
    out += kCrLf;
    // The date line is two wider than the inner width, so it matches the boxed lines that carry a
    // bar on each side.
    out += kNormalMode + dateLine(now, kControllerWidth + 2, "  ") + kCrLf;
    appendLines(out, s.Bottom);
    out += kCut;
    return out;
}

QByteArray Ticket::BuildLptTicket(const QByteArray& str, const TicketTitle& title, const QDateTime& now)
{
    const Slots s = lineSlots(title, kLptWidth);
    QByteArray out;
    out += QByteArray("\x1B\x4B\xB4", 3) + kCrLf;
    out += QByteArray("\x1B\x72\x30", 3) + kCrLf;
    out += kNormalMode + kCrLf;
    appendLines(out, s.Top);
    out += kSecondColour + numberLine(str) + kCrLf;
    out += QByteArray("\x1B\x72\x00", 3) + kCrLf;
    out += kNormalMode + dateLine(now, kLptWidth + 2, "   ") + "\r" + kCrLf;
    appendLines(out, s.Bottom);
    out += kCut + kCrLf;
    return out;
}

QByteArray Ticket::Print_OutTime(const QDateTime& now, const QLocale& locale)
{
    QByteArray out("\x1B\x21\x1E\x1B\x61\x31", 6);
    out += "DA HET GIO GIAO DICH" + kCrLf;
    out += "OUT OFF TIME" + kCrLf;
    out += QByteArray(25, '-') + kCrLf;
    out += "XIN QUY KHACH VUI LONG QUAY LAI GIAO DICH VAO LUC KHAC!" + kCrLf + kCrLf;
    out += "PLEASE COMBACK IN TIME...!" + kCrLf;
    out += QByteArray("\x1B\x21\x46", 3) + kCrLf;
    out += "Time: " + now.toString(QStringLiteral("HH:mm")).toLatin1() +
           "    Date: " + TextCodec::fromDisplay(locale.toString(now.date(), QLocale::ShortFormat)) + kCrLf;
    out += QByteArray("\x1D\x56\x42\x50", 4) + kCrLf;
    return out;
}

int Ticket::PrintDirect(const QByteArray& num, quint8 dispenser, LinkSink& link)
{
    const quint8 printer = Units::printerOfDispenser(dispenser);
    // For example, a 29-character text gives three full pieces of eight and a rest of five.
    const qsizetype full = num.size() / 8;
    const qsizetype rest = num.size() % 8;
    // Two or fewer full pieces, that is under 24 characters, print nothing; so does a unit for
    // which printerOfDispenser gives 0.
    if (printer == 0 || full <= 2) {
        qCInfo(lcPrint) << "nothing printed:" << num.size() << "characters for sender" << dispenser;
        return 0;
    }
    int pieces = 0;
    // The leading digit tells the printer how many of the eight characters are text.
    auto send = [&](const QByteArray& data) {
        link.SendCommand(printer, "F2", data);
        link.WaitSeconds(kPieceGap);
        ++pieces;
    };
    for (qsizetype k = 0; k < full; ++k)
        send("8" + num.mid(k * 8, 8));
    // The last piece is the rest padded with spaces to eight and led by its true count. For a rest
    // of 5 that is "5", five characters and three spaces, so a 29-character text takes four pieces
    // in all.
    if (rest > 0)
        send(QByteArray::number(int(rest)) + num.right(rest).leftJustified(8, ' '));
    return pieces;
}
