/*
 * Builds hall events, one factory per kind, and renders them as one log line each. Every factory
 * starts from make, which sets only the kind, then fills the fields that kind uses. The rest keep
 * their defaults of 0 or empty, and seq and time stay unset for the stream to stamp. kindName and
 * refusalName give the fixed names that toText puts into the line, and toText picks which fields
 * to print from the kind.
 */
#include "core/HallEvent.h"

namespace {
// Every other field keeps its declared default, so a kind's unused fields read 0, empty or an
// invalid date.
HallEvent make(HallEvent::Kind kind)
{
    HallEvent e;
    e.kind = kind;
    return e;
}
} // namespace

HallEvent HallEvent::ticketIssued(int dispenser, int key, const QByteArray& number, int backlog,
                                  quint64 ticket)
{
    HallEvent e = make(Kind::TicketIssued);
    e.ticket = ticket;
    e.dispenser = dispenser;
    e.key = key;
    e.number = number;
    e.backlog = backlog;
    return e;
}

HallEvent HallEvent::ticketPrinted(int printer, const QByteArray& number, bool whole, quint64 ticket)
{
    // One factory covers both outcomes: whole picks the kind, and the fields are the same either
    // way.
    HallEvent e = make(whole ? Kind::TicketPrinted : Kind::TicketCutShort);
    e.ticket = ticket;
    e.printer = printer;
    e.number = number;
    return e;
}

HallEvent HallEvent::pressRefused(int dispenser, int key, Refusal why)
{
    HallEvent e = make(Kind::PressRefused);
    e.dispenser = dispenser;
    e.key = key;
    e.refusal = why;
    return e;
}

HallEvent HallEvent::counterAsked(int counter)
{
    HallEvent e = make(Kind::CounterAsked);
    e.counter = counter;
    return e;
}

HallEvent HallEvent::numberCalled(int counter, const QByteArray& number, int key, int slot, quint64 ticket)
{
    HallEvent e = make(Kind::NumberCalled);
    e.ticket = ticket;
    e.counter = counter;
    e.number = number;
    // A key of 0 marks a number that came by transfer rather than from a keypad.
    e.key = key;
    e.slot = slot;
    return e;
}

HallEvent HallEvent::callRepeated(int counter, const QByteArray& number, quint64 ticket)
{
    HallEvent e = make(Kind::CallRepeated);
    e.ticket = ticket;
    e.counter = counter;
    e.number = number;
    return e;
}

HallEvent HallEvent::numberFinished(int counter, const QByteArray& number, int serviceSeconds, quint64 ticket)
{
    HallEvent e = make(Kind::NumberFinished);
    e.ticket = ticket;
    e.counter = counter;
    e.number = number;
    e.serviceSeconds = serviceSeconds;
    return e;
}

HallEvent HallEvent::numberTransferred(int from, int to, const QByteArray& number, quint64 ticket)
{
    HallEvent e = make(Kind::NumberTransferred);
    e.ticket = ticket;
    e.from = from;
    e.to = to;
    e.number = number;
    return e;
}

HallEvent HallEvent::unitSilent(int unit, bool silent)
{
    // silent chooses between the two kinds; both carry only the unit, and toText prints them
    // alike.
    HallEvent e = make(silent ? Kind::UnitSilent : Kind::UnitAnswering);
    e.unit = unit;
    return e;
}

HallEvent HallEvent::lineLost(const QString& why)
{
    HallEvent e = make(Kind::LineLost);
    e.text = why;
    return e;
}

HallEvent HallEvent::lineBack(const QString& device)
{
    HallEvent e = make(Kind::LineBack);
    // The device name goes in text, the same field lineLost uses for its reason, so toText prints
    // either as it stands.
    e.text = device;
    return e;
}

HallEvent HallEvent::printerFault(int printer, const QString& text)
{
    HallEvent e = make(Kind::PrinterFault);
    e.printer = printer;
    e.text = text;
    return e;
}

HallEvent HallEvent::displayChanged(int counter, const QByteArray& text)
{
    HallEvent e = make(Kind::DisplayChanged);
    e.counter = counter;
    // The display text goes in number, a byte field, so toText escapes its control characters as
    // it does a ticket number's.
    e.number = text;
    return e;
}

HallEvent HallEvent::boardLinesChanged(const QByteArray& lines)
{
    HallEvent e = make(Kind::BoardLinesChanged);
    // The three board lines, joined by '|', likewise go in number and are escaped in the log.
    e.number = lines;
    return e;
}

HallEvent HallEvent::dayReset()
{
    return make(Kind::DayReset);
}

HallEvent HallEvent::newDay()
{
    return make(Kind::NewDay);
}

HallEvent HallEvent::dayRestored(const QDate& day, const QDateTime& copyTime)
{
    HallEvent e = make(Kind::DayRestored);
    e.day = day;
    // Only the copy's time as ISO text is kept, so toText can print it beside the day without
    // formatting it again.
    e.text = copyTime.toString(Qt::ISODate);
    return e;
}

HallEvent HallEvent::reportPrinted(int printer, const QString& text)
{
    HallEvent e = make(Kind::ReportPrinted);
    e.printer = printer;
    e.text = text;
    return e;
}

HallEvent HallEvent::settingsChanged(const QString& file)
{
    HallEvent e = make(Kind::SettingsChanged);
    e.text = file;
    return e;
}

HallEvent HallEvent::messageShown(int board, int index, const QByteArray& boardText, const QString& readable)
{
    HallEvent e = make(Kind::MessageShown);
    // The board's address is kept in unit and the sent stream in number; toText prints only unit,
    // the index and the readable text.
    e.unit = board;
    e.message = index;
    e.number = boardText;
    e.text = readable;
    return e;
}

// Gives the fixed name that toText writes after the time; every enumerator has its own.
const char* HallEvent::kindName(Kind kind)
{
    switch (kind) {
    case Kind::TicketIssued:
        return "ticket issued";
    case Kind::TicketPrinted:
        return "ticket printed";
    case Kind::TicketCutShort:
        return "ticket cut short";
    case Kind::PressRefused:
        return "press refused";
    case Kind::CounterAsked:
        return "counter asked";
    case Kind::NumberCalled:
        return "number called";
    case Kind::CallRepeated:
        return "call repeated";
    case Kind::NumberFinished:
        return "number finished";
    case Kind::NumberTransferred:
        return "number transferred";
    case Kind::UnitSilent:
        return "unit silent";
    case Kind::UnitAnswering:
        return "unit answering again";
    case Kind::LineLost:
        return "line lost";
    case Kind::LineBack:
        return "line back";
    case Kind::PrinterFault:
        return "printer fault";
    case Kind::DisplayChanged:
        return "display changed";
    case Kind::BoardLinesChanged:
        return "board lines changed";
    case Kind::DayReset:
        return "day reset";
    case Kind::NewDay:
        return "new day";
    case Kind::DayRestored:
        return "day restored";
    case Kind::ReportPrinted:
        return "report printed";
    case Kind::SettingsChanged:
        return "settings changed";
    case Kind::MessageShown:
        return "message shown";
    }
    // Reached only for a value outside the listed enumerators, such as one cast from a stray
    // integer.
    return "?";
}

const char* HallEvent::refusalName(Refusal why)
{
    switch (why) {
    case Refusal::None:
        return "none";
    case Refusal::KeyLocked:
        return "key locked";
    case Refusal::PrinterBacklog:
        return "printer backlog";
    case Refusal::OutsideHours:
        return "outside working hours";
    case Refusal::PrinterFailed:
        return "printer failed";
    case Refusal::NotSaved:
        return "day file not saved";
    }
    // As in kindName, only an unlisted value gets here.
    return "?";
}

QString HallEvent::toText() const
{
    // Numbers and display texts are the line's bytes; control characters (the display marks) are shown
    // escaped so the log stays one line.
    auto bytes = [](const QByteArray& b) {
        QString out;
        for (char c : b) {
            // Unsigned, so bytes from 0x80 up compare high and are escaped: byte 0x05 becomes \x05
            // and 0xC3 becomes \xc3 (two lower-case hex digits), while 'A' stays A.
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u >= 0x7F)
                out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
            else
                out += QLatin1Char(c);
        }
        return out;
    };
    // Stays empty for DayReset and NewDay, which carry no fields, so the line then ends at the
    // kind's name.
    QString detail;
    switch (kind) {
    case Kind::TicketIssued:
        detail = QStringLiteral("dispenser %1 key %2 number %3 backlog %4")
                     .arg(dispenser)
                     .arg(key)
                     .arg(bytes(number))
                     .arg(backlog);
        break;
    case Kind::TicketPrinted:
    case Kind::TicketCutShort:
        // Printed and cut-short tickets share one format; only the kind's name tells them apart.
        detail = QStringLiteral("printer %1 number %2").arg(printer).arg(bytes(number));
        break;
    case Kind::PressRefused:
        detail = QStringLiteral("dispenser %1 key %2: %3")
                     .arg(dispenser)
                     .arg(key)
                     .arg(QLatin1String(refusalName(refusal)));
        break;
    case Kind::CounterAsked:
        detail = QStringLiteral("counter %1").arg(counter);
        break;
    case Kind::NumberCalled:
        detail = QStringLiteral("counter %1 number %2 key %3 slot %4")
                     .arg(counter)
                     .arg(bytes(number))
                     .arg(key)
                     .arg(slot);
        break;
    case Kind::CallRepeated:
        detail = QStringLiteral("counter %1 number %2").arg(counter).arg(bytes(number));
        break;
    case Kind::NumberFinished:
        detail = QStringLiteral("counter %1 number %2 after %3 s")
                     .arg(counter)
                     .arg(bytes(number))
                     .arg(serviceSeconds);
        break;
    case Kind::NumberTransferred:
        // The number comes first here, before the two counters it moved between.
        detail = QStringLiteral("number %1 from %2 to %3").arg(bytes(number)).arg(from).arg(to);
        break;
    case Kind::UnitSilent:
    case Kind::UnitAnswering:
        detail = QStringLiteral("unit %1").arg(unit);
        break;
    case Kind::PrinterFault:
    case Kind::ReportPrinted:
        // Fault and report texts are QStrings and go into the line unescaped.
        detail = QStringLiteral("printer %1: %2").arg(printer).arg(text);
        break;
    case Kind::DisplayChanged:
        detail = QStringLiteral("counter %1 shows \"%2\"").arg(counter).arg(bytes(number));
        break;
    case Kind::BoardLinesChanged:
        detail = QStringLiteral("\"%1\"").arg(bytes(number));
        break;
    case Kind::DayRestored:
        // The day in ISO form, then the copy's time as dayRestored stored it.
        detail = QStringLiteral("the day of %1 as it stood at %2").arg(day.toString(Qt::ISODate), text);
        break;
    case Kind::LineLost:
    case Kind::LineBack:
    case Kind::SettingsChanged:
        detail = text;
        break;
    case Kind::MessageShown:
        detail = QStringLiteral("board %1 message %2 \"%3\"").arg(unit).arg(message).arg(text);
        break;
    case Kind::DayReset:
    case Kind::NewDay:
        break;
    }
    // A line reads "#12 yyyy-MM-dd HH:mm:ss number called: counter 3 number 0007 key 1 slot 5",
    // with the wall time the stream stamped.
    QString line = QStringLiteral("#%1 %2 %3")
                       .arg(seq)
                       .arg(time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                       .arg(QLatin1String(kindName(kind)));
    if (!detail.isEmpty())
        line += QStringLiteral(": ") + detail;
    // Ticket 0 means none known, so events without a ticket get no suffix; one with ticket 42 ends
    // in " (ticket 42)".
    if (ticket != 0)
        line += QStringLiteral(" (ticket %1)").arg(ticket);
    return line;
}
