/*
 * Converts hall events into the JSON objects the web API sends. toJson writes seq, type and at for
 * every event, then the fields that kind carries. typeName supplies the wire name. timeText and
 * lineText format the time and the line's raw bytes. isPublic decides which kinds a viewer without
 * private access may receive; any kind not listed there stays private.
 */
#include "web/EventJson.h"

#include "core/TextCodec.h"

#include <QJsonArray>
#include <QTimeZone>

namespace EventJson {

// Each kind has its own name, a call being "call" rather than "number_called"; the final return
// serves only a value outside the listed kinds.
QString typeName(HallEvent::Kind kind)
{
    using K = HallEvent::Kind;
    switch (kind) {
    case K::TicketIssued:
        return QStringLiteral("ticket_issued");
    case K::TicketPrinted:
        return QStringLiteral("ticket_printed");
    case K::TicketCutShort:
        return QStringLiteral("ticket_cut_short");
    case K::PressRefused:
        return QStringLiteral("press_refused");
    case K::CounterAsked:
        return QStringLiteral("counter_asked");
    case K::NumberCalled:
        return QStringLiteral("call");
    case K::CallRepeated:
        return QStringLiteral("call_repeated");
    case K::NumberFinished:
        return QStringLiteral("number_finished");
    case K::NumberTransferred:
        return QStringLiteral("number_transferred");
    case K::UnitSilent:
        return QStringLiteral("unit_silent");
    case K::UnitAnswering:
        return QStringLiteral("unit_answering");
    case K::LineLost:
        return QStringLiteral("line_lost");
    case K::LineBack:
        return QStringLiteral("line_back");
    case K::PrinterFault:
        return QStringLiteral("printer_fault");
    case K::DisplayChanged:
        return QStringLiteral("display_changed");
    case K::BoardLinesChanged:
        return QStringLiteral("board_lines_changed");
    case K::DayReset:
        return QStringLiteral("day_reset");
    case K::NewDay:
        return QStringLiteral("new_day");
    case K::DayRestored:
        return QStringLiteral("day_restored");
    case K::ReportPrinted:
        return QStringLiteral("report_printed");
    case K::SettingsChanged:
        return QStringLiteral("settings_changed");
    case K::MessageShown:
        return QStringLiteral("message_shown");
    }
    return QStringLiteral("unknown");
}

bool isPublic(HallEvent::Kind kind)
{
    using K = HallEvent::Kind;
    switch (kind) {
    case K::TicketIssued:
    case K::NumberCalled:
    case K::CallRepeated:
    case K::NumberFinished:
    case K::NumberTransferred:
    case K::DisplayChanged:
    case K::BoardLinesChanged:
    case K::DayReset:
    case K::NewDay:
    case K::DayRestored:
        return true;
    default:
        return false;
    }
}

QString timeText(const QDateTime& time)
{
    // An invalid time gives an empty string, so "at" is then "".
    if (!time.isValid())
        return QString();
    // The offset the branch's clock had at that moment, written out even when it is 0 ("+00:00").
    const int offset = time.offsetFromUtc();
    // The wall time is kept and only the suffix is built by hand: an offset of 25200 s gives 420
    // minutes, so "+07:00"; -12600 s gives 210 minutes and "-03:30".
    const QDateTime local = time.toOffsetFromUtc(offset);
    const QString sign = offset < 0 ? QStringLiteral("-") : QStringLiteral("+");
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + sign +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString lineText(const QByteArray& bytes)
{
    QByteArray printable;
    printable.reserve(bytes.size());
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes below 0x20 and DEL are dropped, while bytes from 0x80 up go on to the codec; e.g.
        // "\x02 12\r" becomes " 12", then "12" once trimmed.
        if (u >= 0x20 && u != 0x7F)
            printable += c;
    }
    return TextCodec::toDisplay(printable).trimmed();
}

QJsonObject toJson(const HallEvent& e)
{
    using K = HallEvent::Kind;
    QJsonObject o;
    o.insert(QStringLiteral("seq"), qint64(e.seq));
    o.insert(QStringLiteral("type"), typeName(e.kind));
    o.insert(QStringLiteral("at"), timeText(e.time));
    // Keeps the kind cases short; a second put with the same name replaces the earlier value.
    auto put = [&o](const char* name, const QJsonValue& value) { o.insert(QLatin1String(name), value); };
    switch (e.kind) {
    case K::TicketIssued:
        put("dispenser", e.dispenser);
        put("key", e.key);
        put("number", lineText(e.number));
        put("waiting", e.backlog);
        break;
    case K::TicketPrinted:
    case K::TicketCutShort:
        put("printer", e.printer);
        put("number", lineText(e.number));
        break;
    case K::PressRefused:
        put("dispenser", e.dispenser);
        put("key", e.key);
        put("refusal", QString::fromLatin1(HallEvent::refusalName(e.refusal)));
        break;
    case K::CounterAsked:
        put("counter", e.counter);
        break;
    case K::NumberCalled:
        put("number", lineText(e.number));
        put("counter", e.counter);
        put("key", e.key);
        put("slot", e.slot);
        break;
    case K::CallRepeated:
        put("number", lineText(e.number));
        put("counter", e.counter);
        break;
    case K::NumberFinished:
        put("number", lineText(e.number));
        put("counter", e.counter);
        put("service_s", e.serviceSeconds);
        break;
    case K::NumberTransferred:
        put("number", lineText(e.number));
        put("from", e.from);
        put("to", e.to);
        break;
    case K::UnitSilent:
    case K::UnitAnswering:
        put("unit", e.unit);
        break;
    case K::LineLost:
    case K::LineBack:
    case K::ReportPrinted:
    case K::SettingsChanged:
        // The four kinds share "text"; only a printed report also names its printer.
        if (e.kind == K::ReportPrinted)
            put("printer", e.printer);
        put("text", e.text);
        break;
    case K::PrinterFault:
        put("printer", e.printer);
        put("text", e.text);
        break;
    case K::DisplayChanged:
        put("counter", e.counter);
        // A display's text travels in the event's number bytes and is written out as "text".
        put("text", lineText(e.number));
        break;
    case K::BoardLinesChanged: {
        QJsonArray lines;
        // The board's lines arrive joined with '|'; an empty value still gives an array with one
        // empty line.
        for (const QByteArray& line : e.number.split('|'))
            lines.append(lineText(line));
        put("lines", lines);
        break;
    }
    case K::DayRestored:
        // Written as YYYY-MM-DD.
        put("day", e.day.toString(Qt::ISODate));
        put("text", e.text);
        break;
    case K::MessageShown:
        put("unit", e.unit);
        put("message", e.message);
        put("text", e.text);
        break;
    case K::DayReset:
    case K::NewDay:
        break;
    }
    // Which ticket, whatever its number: numbers repeat per key and after a reset, ids never.
    if (e.ticket != 0)
        put("ticket", qint64(e.ticket));
    return o;
}

} // namespace EventJson
