/*
 * Keeps a live picture of the hall for the web pages: what each counter serves and shows, the last
 * calls, each printer's last ticket and fault, the boards, the guide and the line. Alongside it
 * sit a ring of recent events as JSON and a ready-built snapshot. onHallEvent applies each event
 * to the picture, rebuilds the snapshot and appends to the ring. refresh rebuilds the snapshot
 * when polled facts change without an event. The ring, the latest seq and the snapshot are swapped
 * under m_lock, which since, snapshot and latest also take, so a reader gets a cursor and snapshot
 * that belong together.
 */
#include "web/LiveHall.h"

#include "core/HallState.h"
#include "core/Units.h"
#include "hall/HallWatch.h"
#include "journal/WaitEstimate.h"
#include "platform/Clock.h"
#include "web/EventJson.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

// m_latest starts one below firstSeq, so nothing counts as published yet; seeding from the day
// comes before the first facts and snapshot so the counters and calls are there from the start.
LiveHall::LiveHall(quint64 firstSeq, HallSources sources, QObject* parent)
    : QObject(parent), m_sources(std::move(sources)), m_firstSeq(firstSeq), m_latest(firstSeq - 1)
{
    m_seenSeq = m_latest;
    m_boardLines = {QString(), QString(), QString()};
    seedFromDay();
    m_lastFacts = facts();
    m_lastSample = sampled(m_lastFacts);
    m_snapshot = buildSnapshot(m_lastSample);
}

void LiveHall::seedFromDay()
{
    // After a restart the counters still show their numbers: the day's own record of the calls (number,
    // counter, call time) gives the pages the last calls and who serves what until the next event.
    const HallState* hall = m_sources.hall;
    if (!hall || !m_sources.clock)
        return;
    const QDateTime now = m_sources.clock->now();
    QHash<QByteArray, int> keyOf; // -1: the number is on both keys, which one is not known
    for (int k = 1; k <= QueueState::kKeys; ++k) {
        const QueueRecord& keyQueue = hall->queues.KeyQueue[size_t(k)];
        for (int slot = 1; slot <= QueueRecord::kSlots; ++slot) {
            if (keyQueue.State[size_t(slot)] == QueueRecord::Empty)
                continue;
            int& key = keyOf[keyQueue.number(slot)];
            // The first slot holding a number records its key; the same number under another key
            // turns it to -1, e.g. "012" in keys 1 and 2 gives -1, later listed as key 0.
            key = key == 0 || key == k ? k : -1;
        }
    }
    std::vector<Call> calls;
    for (int c = Units::kFirstCounter; c <= Units::kLastCounter; ++c) {
        const QueueRecord& table = hall->queues.TableQueue[size_t(c)];
        QDateTime servingAt;
        for (int slot = 1; slot <= QueueRecord::kSlots; ++slot) {
            const quint8 state = table.State[size_t(slot)];
            // Only slots that were called, by either route, or finished carry a call time worth
            // reading.
            if (state != QueueRecord::Called && state != QueueRecord::CalledByHandler &&
                state != QueueRecord::Done)
                continue;
            // "HH:mm:ss    dd/MM/yy"; a two-digit year is this century's.
            const QString stamp = QString::fromLatin1(table.callTime(slot));
            // The date follows eight time characters and four spaces, hence mid(12, 8); "yy" is
            // read as a year of the 1900s, so 26 becomes 1926 and the added 100 years make it
            // 2026, in the clock's zone.
            QDateTime at(QDate::fromString(stamp.mid(12, 8), QStringLiteral("dd/MM/yy")).addYears(100),
                         QTime::fromString(stamp.left(8), QStringLiteral("HH:mm:ss")), now.timeZone());
            // Calls stamped on another day, or after now, are left out.
            if (!at.isValid() || at.date() != now.date() || at > now)
                continue;
            const QByteArray number = table.number(slot);
            calls.push_back(Call{0, EventJson::lineText(number), c, std::max(keyOf.value(number), 0),
                                 EventJson::timeText(at)});
            // A counter serves its latest call that is not Done, flagged as seen before the
            // restart until an event replaces it.
            if (state != QueueRecord::Done && (!servingAt.isValid() || at > servingAt)) {
                servingAt = at;
                m_counters[size_t(c)].serving = EventJson::lineText(number);
                m_counters[size_t(c)].servingSince = EventJson::timeText(at);
                m_counters[size_t(c)].servingBeforeRestart = true;
            }
        }
    }
    // Sorted newest first by the time text; the stable sort keeps equal times in counter and slot
    // order, and only the kLastCalls newest are kept.
    std::stable_sort(calls.begin(), calls.end(), [](const Call& a, const Call& b) { return a.at > b.at; });
    for (size_t i = 0; i < calls.size() && i < kLastCalls; ++i)
        m_calls.push_back(calls[i]);
}

void LiveHall::apply(const HallEvent& e)
{
    using K = HallEvent::Kind;
    auto counter = [this](int c) -> Counter* {
        return Units::isCounter(c) ? &m_counters[size_t(c)] : nullptr;
    };
    switch (e.kind) {
    case K::NumberCalled:
        // Only a counter in range gets its serving number, but the call is listed either way.
        if (Counter* c = counter(e.counter)) {
            c->serving = EventJson::lineText(e.number);
            c->servingSince = EventJson::timeText(e.time);
            c->servingSeq = e.seq;
            c->servingBeforeRestart = false;
        }
        m_calls.push_front(
            Call{e.seq, EventJson::lineText(e.number), e.counter, e.key, EventJson::timeText(e.time)});
        while (m_calls.size() > kLastCalls)
            m_calls.pop_back();
        break;
    case K::NumberFinished:
        // Finishing clears the counter only when it shows that very number, keeping its display;
        // an older number finishing leaves the current one in place.
        if (Counter* c = counter(e.counter); c && c->serving == EventJson::lineText(e.number))
            *c = Counter{c->display, {}, {}, 0, false};
        break;
    case K::NumberTransferred:
        // A transfer clears the counter the number left, under the same rule.
        if (Counter* c = counter(e.from); c && c->serving == EventJson::lineText(e.number))
            *c = Counter{c->display, {}, {}, 0, false};
        break;
    case K::TicketPrinted:
        if (const int p = printerIndex(e.printer); p >= 0)
            m_printers[size_t(p)].lastTicket =
                QJsonObject{{QStringLiteral("number"), EventJson::lineText(e.number)},
                            {QStringLiteral("at"), EventJson::timeText(e.time)}};
        break;
    case K::TicketCutShort:
    case K::PrinterFault:
        if (const int p = printerIndex(e.printer); p >= 0) {
            // The fault is kept as the event's own JSON without seq and printer, so it keeps type,
            // at, text and, for a cut-short ticket, its number.
            QJsonObject fault = EventJson::toJson(e);
            fault.remove(QStringLiteral("seq"));
            fault.remove(QStringLiteral("printer"));
            m_printers[size_t(p)].lastFault = fault;
        }
        break;
    case K::DisplayChanged:
        if (Counter* c = counter(e.counter))
            c->display = EventJson::lineText(e.number);
        break;
    case K::BoardLinesChanged: {
        m_boardLines.clear();
        for (const QByteArray& line : e.number.split('|'))
            m_boardLines << EventJson::lineText(line);
        break;
    }
    case K::MessageShown:
        m_guide = Guide{e.message, e.text, guideRuns(e.number), EventJson::timeText(e.time)};
        break;
    case K::LineLost:
        m_lineLost = true;
        m_lineText = e.text;
        break;
    case K::LineBack:
        m_lineLost = false;
        m_lineText = e.text;
        break;
    // A new, reset or restored day clears the counters, displays included, and the call list;
    // boards, printers, guide and line stay as they are.
    case K::DayReset:
    case K::NewDay:
    case K::DayRestored:
        for (Counter& c : m_counters)
            c = Counter{};
        m_calls.clear();
        break;
    default:
        break;
    }
}

int LiveHall::printerIndex(int printer)
{
    return printer == Units::kPrinter1 ? 0 : printer == Units::kPrinter2 ? 1 : -1;
}

QJsonArray LiveHall::guideRuns(const QByteArray& boardText) const
{
    QJsonArray runs;
    // Without the character table no runs are made.
    if (!m_sources.vni)
        return runs;
    static const char* const kColours[] = {"plain", "red", "green", "yellow"};
    QString text;
    int colour = -1;
    auto flush = [&] {
        if (!text.isEmpty())
            runs.append(QJsonObject{{QStringLiteral("text"), text},
                                    {QStringLiteral("colour"), QLatin1String(kColours[colour])}});
        text.clear();
    };
    // Cells are grouped into runs of one colour, a colour outside 0..3 counting as plain; a blank
    // cell never starts a run, so it joins the one before. E.g. "A" red, "B" red, " " green, "C"
    // green gives "AB " red and "C" green. The first flush finds no text, so the start value -1 is
    // never used as an index.
    for (const HallWatch::BoardCell& cell : HallWatch::readBoard(4, boardText, *m_sources.vni).cells) {
        const int c = cell.colour >= 0 && cell.colour <= 3 ? cell.colour : 0;
        if (c != colour && !cell.glyph.trimmed().isEmpty()) {
            flush();
            colour = c;
        }
        if (colour < 0)
            colour = c;
        text += cell.glyph;
    }
    flush();
    return runs;
}

namespace {
// The units whose answering the pages show, in the order they list them.
struct ShownUnit
{
    int address;
    const char* kind;
};
// This order is the order of the "units" array and of Facts::answering; the four counters match
// the static_assert in sampled().
constexpr std::array<ShownUnit, 8> kShownUnits{{{Units::kDispenser1, "dispenser"},
                                                {Units::kDispenser2, "dispenser"},
                                                {Units::kPrinter1, "printer"},
                                                {Units::kPrinter2, "printer"},
                                                {1, "counter"},
                                                {2, "counter"},
                                                {3, "counter"},
                                                {4, "counter"}}};
} // namespace

LiveHall::Facts LiveHall::facts() const
{
    // The polled facts that refresh() compares to decide whether the snapshot must be rebuilt.
    Facts f;
    if (const HallState* hall = m_sources.hall) {
        const KeypadCounts counts = hall->queues.countKeypads();
        for (int key = 1; key <= QueueState::kKeys; ++key) {
            Facts::Key& k = f.keys[size_t(key)];
            k.waiting = counts.waiting[size_t(key)];
            k.done = counts.done[size_t(key)];
            // In whole minutes, as the hall view says it: the snapshot changes when the figure shown does.
            if (const std::optional<int> s =
                    m_sources.expectedWait ? m_sources.expectedWait(key) : std::nullopt)
                k.expectedMinutes = WaitEstimate::minutesShown(*s);
        }
        for (int c = Units::kFirstCounter; c <= Units::kLastCounter; ++c) {
            const QueueRecord& table = hall->queues.TableQueue[size_t(c)];
            // Per counter: [done, waiting].
            f.served[size_t(c)] = {table.countInState(QueueRecord::Done),
                                   table.countInState(QueueRecord::Waiting)};
        }
        // The guide board goes back to the calls without an event of its own: the message is shown while
        // it stands.
        f.guideShowing = hall->guide.showingMessage;
    }
    for (size_t i = 0; i < kShownUnits.size(); ++i)
        f.answering[i] = m_sources.present && m_sources.present(quint8(kShownUnits[i].address));
    f.polling = m_sources.polling && m_sources.polling();
    if (m_sources.floorOf)
        for (int c = Units::kFirstCounter; c <= Units::kLastCounter; ++c)
            f.floors[size_t(c)] = m_sources.floorOf(c);
    return f;
}

QJsonObject LiveHall::sampled(const Facts& f)
{
    // buildSnapshot() indexes the served and floors arrays by c - kFirstCounter, which this pins
    // to counters 1..4.
    static_assert(Units::kFirstCounter == 1 && Units::kLastCounter == 4, "the units listed above");
    QJsonObject sample;
    QJsonArray waiting;
    for (int key = 1; key <= QueueState::kKeys; ++key) {
        const Facts::Key& k = f.keys[size_t(key)];
        // expected_wait_min is null when the key has no estimate.
        waiting.append(QJsonObject{{QStringLiteral("key"), key},
                                   {QStringLiteral("waiting"), k.waiting},
                                   {QStringLiteral("done"), k.done},
                                   {QStringLiteral("expected_wait_min"),
                                    k.expectedMinutes ? QJsonValue(*k.expectedMinutes) : QJsonValue()}});
    }
    QJsonArray served;
    for (int c = Units::kFirstCounter; c <= Units::kLastCounter; ++c)
        served.append(QJsonArray{f.served[size_t(c)][0], f.served[size_t(c)][1]});
    sample.insert(QStringLiteral("waiting"), waiting);
    sample.insert(QStringLiteral("guide_showing"), f.guideShowing);
    sample.insert(QStringLiteral("served"), served);
    QJsonArray units;
    for (size_t i = 0; i < kShownUnits.size(); ++i)
        units.append(QJsonObject{{QStringLiteral("unit"), kShownUnits[i].address},
                                 {QStringLiteral("kind"), QLatin1String(kShownUnits[i].kind)},
                                 {QStringLiteral("answering"), f.answering[i]}});
    sample.insert(QStringLiteral("units"), units);
    sample.insert(QStringLiteral("polling"), f.polling);
    QJsonArray floors;
    for (int c = Units::kFirstCounter; c <= Units::kLastCounter; ++c)
        floors.append(EventJson::lineText(f.floors[size_t(c)]));
    sample.insert(QStringLiteral("floors"), floors);
    return sample;
}

QByteArray LiveHall::buildSnapshot(const QJsonObject& sample) const
{
    QJsonObject o;
    // seq names the last event applied, so the snapshot lines up with the events after it.
    o.insert(QStringLiteral("seq"), qint64(m_seenSeq));
    if (m_sources.clock)
        o.insert(QStringLiteral("at"), EventJson::timeText(m_sources.clock->now()));
    const QJsonArray served = sample.value(QStringLiteral("served")).toArray();
    const QJsonArray floors = sample.value(QStringLiteral("floors")).toArray();
    QJsonArray counters;
    for (int c = Units::kFirstCounter; c <= Units::kLastCounter; ++c) {
        const Counter& counter = m_counters[size_t(c)];
        const QJsonArray counts = served.at(c - Units::kFirstCounter).toArray();
        QJsonObject entry{{QStringLiteral("counter"), c},
                          {QStringLiteral("floor"), floors.at(c - Units::kFirstCounter).toString()},
                          {QStringLiteral("display"), counter.display},
                          {QStringLiteral("serving"),
                           counter.serving.isEmpty() ? QJsonValue() : QJsonValue(counter.serving)},
                          {QStringLiteral("since"),
                           counter.servingSince.isEmpty() ? QJsonValue() : QJsonValue(counter.servingSince)},
                          {QStringLiteral("before_restart"), counter.servingBeforeRestart},
                          {QStringLiteral("served_today"), counts.at(0).toInt()},
                          {QStringLiteral("waiting"), counts.at(1).toInt()}};
        counters.append(entry);
    }
    o.insert(QStringLiteral("counters"), counters);
    o.insert(QStringLiteral("waiting"), sample.value(QStringLiteral("waiting")));
    QJsonArray calls;
    for (const Call& call : m_calls)
        calls.append(QJsonObject{
            {QStringLiteral("seq"), qint64(call.seq)},
            {QStringLiteral("number"), call.number},
            {QStringLiteral("counter"), call.counter},
            {QStringLiteral("key"), call.key},
            {QStringLiteral("floor"), Units::isCounter(call.counter)
                                          ? floors.at(call.counter - Units::kFirstCounter).toString()
                                          : QString()},
            {QStringLiteral("at"), call.at}});
    o.insert(QStringLiteral("last_calls"), calls);
    o.insert(QStringLiteral("boards"),
             QJsonObject{{QStringLiteral("lines"), QJsonArray::fromStringList(m_boardLines)}});
    // The guide appears only when m_guide holds a message number of 0 or more and the hall still
    // reports a message showing; otherwise "guide" is null.
    const bool guideShown = m_guide.message >= 0 && sample.value(QStringLiteral("guide_showing")).toBool();
    o.insert(QStringLiteral("guide"), !guideShown ? QJsonValue()
                                                  : QJsonObject{{QStringLiteral("message"), m_guide.message},
                                                                {QStringLiteral("text"), m_guide.text},
                                                                {QStringLiteral("runs"), m_guide.runs},
                                                                {QStringLiteral("at"), m_guide.at}});
    QJsonArray units = sample.value(QStringLiteral("units")).toArray();
    for (qsizetype i = 0; i < units.size(); ++i) {
        QJsonObject unit = units.at(i).toObject();
        // Only the two printers gain last_ticket and last_fault; other units pass through as
        // sampled.
        const int p = printerIndex(unit.value(QStringLiteral("unit")).toInt());
        if (p < 0)
            continue;
        unit.insert(QStringLiteral("last_ticket"), m_printers[size_t(p)].lastTicket);
        unit.insert(QStringLiteral("last_fault"), m_printers[size_t(p)].lastFault);
        units[i] = unit;
    }
    o.insert(QStringLiteral("units"), units);
    o.insert(QStringLiteral("line"),
             QJsonObject{{QStringLiteral("polling"), sample.value(QStringLiteral("polling"))},
                         {QStringLiteral("lost"), m_lineLost},
                         {QStringLiteral("text"), m_lineText}});
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void LiveHall::onHallEvent(const HallEvent& event)
{
    apply(event);
    m_seenSeq = event.seq;
    // The event JSON and the snapshot are built before the lock is taken, so it is held only to
    // swap them in; published() is emitted after it is released.
    m_lastFacts = facts();
    m_lastSample = sampled(m_lastFacts);
    const QByteArray json = QJsonDocument(EventJson::toJson(event)).toJson(QJsonDocument::Compact);
    const QByteArray snapshot = buildSnapshot(m_lastSample);
    {
        QMutexLocker locker(&m_lock);
        // The ring is found by distance from its front: a gap in the numbers (never expected) starts it
        // afresh, and clients from before it take a snapshot.
        if (!m_ring.empty() && event.seq != m_ring.back().seq + 1) {
            m_ring.clear();
            m_firstSeq = event.seq;
        }
        m_ring.push_back(Entry{event.seq, EventJson::isPublic(event.kind), json});
        // The ring keeps the newest kRingSize events; a client behind the oldest one is told to
        // resync.
        while (m_ring.size() > kRingSize)
            m_ring.pop_front();
        m_latest = event.seq;
        m_snapshot = snapshot;
    }
    emit published();
}

void LiveHall::refresh()
{
    Facts now = facts();
    // Covers changes that come without an event, such as waits and presence; an unchanged picture
    // rebuilds nothing and emits nothing.
    if (now == m_lastFacts)
        return;
    m_lastFacts = std::move(now);
    m_lastSample = sampled(m_lastFacts);
    const QByteArray snapshot = buildSnapshot(m_lastSample);
    {
        QMutexLocker locker(&m_lock);
        m_snapshot = snapshot;
    }
    emit published();
}

LiveHall::Catchup LiveHall::since(quint64 seq, bool withPrivate, size_t limit) const
{
    QMutexLocker locker(&m_lock);
    Catchup out;
    out.latest = m_latest;
    out.oldest = m_ring.empty() ? 0 : m_ring.front().seq;
    out.last = seq;
    out.snapshot = m_snapshot;
    // With an empty ring, the first seq still to come counts as the oldest one available.
    const quint64 availableFrom = m_ring.empty() ? std::max(m_firstSeq, m_latest + 1) : m_ring.front().seq;
    // Example: ring 100..149, latest 149. since(120) starts at 121, index 21; since(99) starts at
    // 100; since(98) lies before the ring and since(150) after the latest, and both ask for a
    // resync, which still carries the snapshot.
    if (seq > m_latest || seq + 1 < availableFrom) {
        out.resync = true;
        return out;
    }
    // The ring's seqs follow each other without a gap: the first wanted one is found by its distance.
    size_t i = m_ring.empty() ? 0 : size_t(seq + 1 - m_ring.front().seq);
    qsizetype bytes = 0;
    for (; i < m_ring.size(); ++i) {
        // Stops at limit events or at kMaxAnswerBytes, but the first event returned goes out
        // whatever its size.
        if (out.events.size() >= limit || (bytes > 0 && bytes + m_ring[i].json.size() > kMaxAnswerBytes)) {
            out.more = true;
            break;
        }
        const Entry& e = m_ring[i];
        // last advances over private events too, so the next request starts past them even when
        // none were sent.
        out.last = e.seq;
        if (withPrivate || e.isPublic) {
            out.events.push_back(e.json);
            bytes += e.json.size();
        }
    }
    return out;
}

QByteArray LiveHall::snapshot() const
{
    QMutexLocker locker(&m_lock);
    // A copy taken under the lock.
    return m_snapshot;
}

quint64 LiveHall::latest() const
{
    QMutexLocker locker(&m_lock);
    return m_latest;
}
