/*
 * Reads and writes the guide board's settings as a record file, turns rich-text messages into the
 * board's character stream or a one-line readable text, and decides which message the board shows.
 * GuideSituation keeps the current situation, whether the day has seen a call, and any operator
 * message. Each event judges the hall afresh and moves to the result, and that move clears the
 * operator message only when the situation changes.
 */
#include "boardtext/GuideBoard.h"

#include "boardtext/VniText.h"
#include "core/RecordFile.h"

GuideSettings GuideSettings::fromBytes(const QByteArray& content, QStringList* problems)
{
    GuideSettings s;
    RecordReader r(content);
    auto problem = [problems](const QString& text) {
        if (problems)
            *problems << text;
    };
    QByteArray text;
    if (r.next(text)) {
        if (const auto address = boardAddress(text))
            s.address = *address;
        else
            problem(QStringLiteral("line 1: \"%1\" is not a board address").arg(QString::fromLatin1(text)));
    }
    qint64 n = 0;
    if (!r.atEnd()) {
        // A value that fails to parse keeps its default and adds a problem naming its line, while
        // the later lines are still read.
        if (r.nextInt(n, 0, 1))
            s.showCalls = n == 1;
        else
            problem(QStringLiteral("line 2: not 0 or 1"));
    }
    if (!r.atEnd()) {
        if (r.nextInt(n, 1, kMaxEmptySeconds))
            s.emptySeconds = int(n);
        else
            problem(QStringLiteral("line 3: not a number of seconds from 1 to %1").arg(kMaxEmptySeconds));
    }
    // The two delays are kept as raw bytes, without checking.
    r.next(s.runDelay);
    r.next(s.stepDelay);
    // Anything after the fifth record is reported but otherwise ignored.
    if (!r.atEnd())
        problem(QStringLiteral("more than 5 lines"));
    return s;
}

QByteArray GuideSettings::toBytes() const
{
    RecordWriter w;
    w.text(address).number(showCalls ? 1 : 0).number(emptySeconds).text(runDelay).text(stepDelay);
    return w.bytes();
}

std::optional<QByteArray> GuideSettings::boardAddress(QByteArrayView text)
{
    const QByteArray t = text.trimmed().toByteArray().toUpper();
    if (t.isEmpty() || t.size() > 4)
        return std::nullopt;
    for (const char c : t)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return std::nullopt;
    // Short addresses are padded on the left, so "a" becomes "000A", while "2" becomes "0002" and
    // is refused as a board of the calls.
    const QByteArray address = t.rightJustified(4, '0');
    if (address == "0002" || address == "0003")
        return std::nullopt;
    return address;
}

QByteArray GuideText::stream(const VniTable& table, const RichText& message)
{
    QByteArray bytes;
    QList<quint32> colours;
    // toVni fills both the byte text and its colour list, and ConvertRichText needs the two
    // together.
    message.toVni(bytes, colours);
    return VniText::ConvertRichText(table, bytes, colours);
}

QString GuideText::readable(const RichText& message)
{
    QString out = message.text;
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

GuideSituation::Situation GuideSituation::judge(const Hall& hall) const
{
    // The order matters: closed wins even before the day's first call, and start-up wins over an
    // empty hall.
    if (hall.closed)
        return Situation::Closed;
    if (!m_callSeen)
        return Situation::StartUp;
    // An empty hall needs a known time since the last call of at least m_emptyAfter, so with the
    // default 30 s a gap of 29 s still shows the calls.
    if (hall.nobodyWaits && hall.sinceCall && *hall.sinceCall >= m_emptyAfter)
        return Situation::HallEmpty;
    return Situation::Calls;
}

int GuideSituation::messageOf(Situation s)
{
    switch (s) {
    case Situation::StartUp:
        return 0;
    case Situation::HallEmpty:
        return 1;
    case Situation::Closed:
        return 3;
    case Situation::Calls:
        break;
    }
    return kCalls;
}

int GuideSituation::shown() const
{
    return m_operator != kCalls ? m_operator : messageOf(m_situation);
}

int GuideSituation::moveTo(Situation s)
{
    if (s != m_situation) {
        m_situation = s;
        m_operator = kCalls; // the operator's message stands until the situation changes
    }
    return shown();
}

int GuideSituation::onCall(const Hall& hall)
{
    m_callSeen = true;
    Hall now = hall;
    // Counting the call as just made keeps a call from ever being judged HallEmpty.
    now.sinceCall = std::chrono::milliseconds(0);
    return moveTo(judge(now));
}

int GuideSituation::onTick(const Hall& hall)
{
    return moveTo(judge(hall));
}

int GuideSituation::onOperator(int index)
{
    // Only 2 and 4 are operator messages, so any other index leaves the shown message as it was.
    if (index == 2 || index == 4)
        m_operator = index;
    return shown();
}

int GuideSituation::onNewDay(const Hall& hall)
{
    m_callSeen = false;
    // This is cleared here because moveTo clears it only on a change, and a branch that stays
    // Closed would otherwise keep it.
    m_operator = kCalls; // a new day starts without the operator's message of the last one
    Hall now = hall;
    now.sinceCall.reset();
    return moveTo(judge(now));
}
