/*
 * Writes batches of hall events into the journal and, in the same transaction, keeps the derived
 * tickets, visits, counter_days and hours tables in step. Every statement is prepared once in
 * Queries. loadState then rebuilds the in-memory State from the tables: the epoch, open tickets by
 * hall id or by number, and the visit open at each counter. write stores each event with INSERT OR
 * IGNORE and passes only newly stored ones to derive, which switches on the event kind to match
 * calls, finishes and transfers to tickets. A failed batch rolls back and restores State from a
 * copy, so memory and file agree again.
 */
#include "journal/JournalWriter.h"

#include <QSqlError>
#include <QVariant>

#include <optional>

namespace {
// Stored in visits.ended_how by endVisit: the visit's number finished, moved to another counter,
// or gave way to the counter's next call.
enum VisitEnd
{
    Finished = 1,
    Transferred = 2,
    NextCalled = 3,
};
// These values must stay equal to the state literals in this file's SQL: called, transferred,
// finished and closeEpoch write 1, 2, 3 and 4, and loadState reads states 0, 1 and 2 back as the
// open tickets.
enum TicketState
{
    Waiting = 0,
    AtCounter = 1,
    WaitingAfterTransfer = 2,
    Done = 3,
    NeverCalled = 4, // its day ended before a call
};

// A column the event kind does not use is bound as NULL rather than the struct's value, so a
// counter of 0 on a TicketIssued row is not read as counter 0.
QVariant orNull(int value, bool used)
{
    return used ? QVariant(value) : QVariant();
}

// Empty text is stored as NULL, so empty and absent look the same in the journal.
QVariant textOrNull(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}
} // namespace

// Every statement run per event, prepared once and reused for each batch; each use binds all of
// its placeholders again, in order, with addBindValue before run.
struct JournalWriter::Queries
{
    explicit Queries(const QSqlDatabase& db)
        : insertEvent(db), insertTicket(db), printed(db), called(db), insertVisit(db), endVisit(db),
          finished(db), transferred(db), closeEpoch(db), counterDay(db), hour(db), meta(db)
    {
    }
    // Stops at the first statement that fails to prepare, because && short-circuits. called uses
    // coalesce so a repeated call keeps the first call's time and counter while calls still counts
    // up. counterDay needs its CASE because SQLite's max returns NULL when an argument is NULL: a
    // stored end of 1000 with a new NULL stays 1000, while a stored NULL with a new 2000 becomes
    // 2000.
    bool prepare()
    {
        return insertEvent.prepare(QStringLiteral(
                   "INSERT OR IGNORE INTO events (seq, at_ms, utc_offset_s, day, kind, dispenser, key, "
                   "printer,"
                   " counter, slot, service_s, from_counter, to_counter, unit, number, refusal, text,"
                   " hall_ticket) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")) &&
               insertTicket.prepare(
                   QStringLiteral("INSERT INTO tickets (epoch, day, hour, key, dispenser, number, taken_seq,"
                                  " taken_ms, hall_ticket) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")) &&
               printed.prepare(QStringLiteral("UPDATE tickets SET printed = ? WHERE id = ?")) &&
               called.prepare(QStringLiteral("UPDATE tickets SET first_call_ms = coalesce(first_call_ms, ?),"
                                             " first_counter = coalesce(first_counter, ?), calls = calls + "
                                             "1, state = 1 WHERE id = ?")) &&
               insertVisit.prepare(
                   QStringLiteral("INSERT INTO visits (ticket, epoch, counter, number, day, hour, called_seq,"
                                  " called_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")) &&
               endVisit.prepare(
                   QStringLiteral("UPDATE visits SET ended_ms = ?, ended_how = ? WHERE id = ?")) &&
               finished.prepare(QStringLiteral("UPDATE tickets SET finish_ms = ?, finish_counter = ?,"
                                               " service_s = ?, state = 3 WHERE id = ?")) &&
               transferred.prepare(
                   QStringLiteral("UPDATE tickets SET transfers = transfers + 1, state = 2 WHERE id = ?")) &&
               closeEpoch.prepare(QStringLiteral(
                   "UPDATE tickets SET closed_ms = ?, state = 4 WHERE epoch = ? AND state = 0")) &&
               counterDay.prepare(QStringLiteral(
                   "INSERT INTO counter_days (day, counter, first_ms, last_end_ms, busy_ms) VALUES (?, ?, ?, "
                   "?, ?)"
                   " ON CONFLICT (day, counter) DO UPDATE SET first_ms = min(first_ms, excluded.first_ms),"
                   " last_end_ms = CASE WHEN excluded.last_end_ms IS NULL THEN last_end_ms"
                   " WHEN last_end_ms IS NULL THEN excluded.last_end_ms"
                   " ELSE max(last_end_ms, excluded.last_end_ms) END,"
                   " busy_ms = busy_ms + excluded.busy_ms")) &&
               hour.prepare(
                   QStringLiteral("INSERT INTO hours (day, hour, arrivals, calls) VALUES (?, ?, ?, ?)"
                                  " ON CONFLICT (day, hour) DO UPDATE SET"
                                  " arrivals = arrivals + excluded.arrivals,"
                                  " calls = calls + excluded.calls")) &&
               meta.prepare(QStringLiteral("INSERT OR REPLACE INTO meta (name, value) VALUES (?, ?)"));
    }
    QSqlQuery insertEvent, insertTicket, printed, called, insertVisit, endVisit, finished, transferred,
        closeEpoch, counterDay, hour, meta;
};

// m_ready stays false when a statement fails to prepare or the stored state cannot be read;
// lastError() then says why.
JournalWriter::JournalWriter(QSqlDatabase db) : m_db(std::move(db)), m_q(std::make_unique<Queries>(m_db))
{
    if (!m_q->prepare()) {
        m_error = m_q->insertEvent.lastError().text();
        return;
    }
    m_ready = loadState();
}

JournalWriter::~JournalWriter() = default;

// Keeps the QSqlError as well as its text, so write and prune can pass it to
// JournalFile::classify.
bool JournalWriter::run(QSqlQuery& q)
{
    if (q.exec())
        return true;
    m_sqlError = q.lastError();
    m_error = m_sqlError.text();
    return false;
}

// Builds into a local State, so m_state is replaced only by a complete read. A missing or zero
// epoch row reads as epoch 1.
bool JournalWriter::loadState()
{
    State s;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT name, value FROM meta WHERE name IN ('epoch', 'epoch_day')")))
        return m_error = q.lastError().text(), false;
    while (q.next()) {
        if (q.value(0).toString() == QLatin1String("epoch"))
            s.epoch = std::max<qint64>(1, q.value(1).toLongLong());
        else
            s.epochDay = q.value(1).toString();
    }
    // Tickets of this epoch with a hall id go to tickets in any open state. Without an id, a
    // transferred ticket is filed under its number, and a waiting one joins its number's list in
    // id order, so takeWaiting later finds the oldest first.
    q.prepare(QStringLiteral("SELECT id, key, number, state, coalesce(hall_ticket, 0) FROM tickets"
                             " WHERE epoch = ? AND state IN (0, 1, 2) ORDER BY id"));
    q.addBindValue(s.epoch);
    if (!q.exec())
        return m_error = q.lastError().text(), false;
    while (q.next()) {
        const QByteArray number = q.value(2).toString().toLatin1();
        const int state = q.value(3).toInt();
        if (const quint64 hallTicket = q.value(4).toULongLong(); hallTicket != 0)
            s.tickets[hallTicket] = q.value(0).toLongLong();
        else if (state == WaitingAfterTransfer)
            s.transferred[number] = q.value(0).toLongLong();
        else if (state == TicketState::Waiting)
            s.waiting[number].push_back({q.value(0).toLongLong(), q.value(1).toInt()});
    }
    // The id a visit's call named is its event's.
    if (!q.exec(QStringLiteral("SELECT v.counter, v.id, coalesce(v.ticket, 0), v.called_ms, v.number,"
                               " coalesce(e.hall_ticket, 0) FROM visits v LEFT JOIN events e ON e.seq ="
                               " v.called_seq WHERE v.ended_ms IS NULL ORDER BY v.id")))
        return m_error = q.lastError().text(), false;
    // One entry per counter; when a counter has several visits without an end, the highest id wins
    // because rows come in id order.
    while (q.next())
        s.serving[q.value(0).toInt()] = {q.value(2).toLongLong(), q.value(1).toLongLong(),
                                         q.value(3).toLongLong(), q.value(4).toString().toLatin1(),
                                         q.value(5).toULongLong()};
    m_state = std::move(s);
    return true;
}

// max() over an empty table is NULL, which reads as 0; a failed query also gives 0.
quint64 JournalWriter::lastSeq()
{
    QSqlQuery q(m_db);
    if (q.exec(QStringLiteral("SELECT max(seq) FROM events")) && q.next())
        return q.value(0).toULongLong();
    return 0;
}

// m_state is copied first because derive changes it as it goes; fail rolls back the database and
// puts the copy back. ignored is added to *skipped with += and only after commit, so a failed
// batch adds nothing and the caller starts the count.
bool JournalWriter::write(const std::vector<HallEvent>& events, QString* why, JournalFile::Failure* failure,
                          qint64* skipped)
{
    m_sqlError = {};
    const State saved = m_state;
    auto fail = [&] {
        if (why)
            *why = m_error;
        if (failure)
            *failure = JournalFile::classify(m_sqlError);
        m_db.rollback();
        m_state = saved;
        return false;
    };
    if (!m_db.transaction()) {
        m_sqlError = m_db.lastError();
        m_error = m_sqlError.text();
        return fail();
    }
    qint64 ignored = 0;
    for (const HallEvent& e : events) {
        using K = HallEvent::Kind;
        const K k = e.kind;
        // Day and hour come from the event's own local date and time.
        const qint64 atMs = e.time.toMSecsSinceEpoch();
        const QString day = e.time.date().toString(Qt::ISODate);
        QSqlQuery& q = m_q->insertEvent;
        // These flags choose the optional columns each kind fills: a NumberCalled row gets key,
        // counter and slot, and its dispenser and printer columns stay NULL.
        const bool dispenser = k == K::TicketIssued || k == K::PressRefused;
        const bool key = dispenser || k == K::NumberCalled;
        const bool printer =
            k == K::TicketPrinted || k == K::TicketCutShort || k == K::PrinterFault || k == K::ReportPrinted;
        const bool counter = k == K::CounterAsked || k == K::NumberCalled || k == K::CallRepeated ||
                             k == K::NumberFinished || k == K::DisplayChanged;
        q.addBindValue(qint64(e.seq));
        q.addBindValue(atMs);
        q.addBindValue(e.time.offsetFromUtc());
        q.addBindValue(day);
        q.addBindValue(QString::fromLatin1(HallEvent::kindName(k)));
        q.addBindValue(orNull(e.dispenser, dispenser));
        q.addBindValue(orNull(e.key, key));
        q.addBindValue(orNull(e.printer, printer));
        q.addBindValue(orNull(e.counter, counter));
        q.addBindValue(orNull(e.slot, k == K::NumberCalled));
        q.addBindValue(orNull(e.serviceSeconds, k == K::NumberFinished));
        q.addBindValue(orNull(e.from, k == K::NumberTransferred));
        q.addBindValue(orNull(e.to, k == K::NumberTransferred));
        q.addBindValue(orNull(e.unit, k == K::UnitSilent || k == K::UnitAnswering));
        q.addBindValue(e.number.isEmpty() ? QVariant() : QVariant(QString::fromLatin1(e.number)));
        q.addBindValue(e.refusal == HallEvent::Refusal::None
                           ? QVariant()
                           : QVariant(QString::fromLatin1(HallEvent::refusalName(e.refusal))));
        q.addBindValue(textOrNull(e.text));
        q.addBindValue(e.ticket != 0 ? QVariant(qint64(e.ticket)) : QVariant());
        if (!run(q))
            return fail();
        if (q.numRowsAffected() == 0) {
            // The seq is in the journal already: the event is not this one's to derive again.
            ++ignored;
            continue;
        }
        // Only a newly stored event updates the derived tables, so the same batch written twice
        // counts nothing twice.
        if (!derive(e, atMs, day, e.time.time().hour()))
            return fail();
    }
    // A failed commit also goes through fail, which undoes the state changes derive made.
    if (!m_db.commit()) {
        m_sqlError = m_db.lastError();
        m_error = m_sqlError.text();
        return fail();
    }
    if (skipped)
        *skipped += ignored;
    return true;
}

// On a journal that never had an epoch (epochDay empty), the number is kept and nothing is closed.
// Otherwise the tickets still waiting are set to state 4 at atMs and the number goes up: epoch 3
// closes its waiting tickets and becomes 4. Tickets at a counter or transferred are not closed,
// but the maps that find them are emptied.
bool JournalWriter::nextEpoch(qint64 atMs, const QString& day)
{
    State& s = m_state;
    if (!s.epochDay.isEmpty()) {
        QSqlQuery& close = m_q->closeEpoch;
        close.addBindValue(atMs);
        close.addBindValue(s.epoch);
        if (!run(close))
            return false;
        ++s.epoch;
    }
    s.epochDay = day;
    s.tickets.clear();
    s.waiting.clear();
    s.transferred.clear();
    s.unprinted.clear();
    // A number being served across midnight is still finished at its counter: serving stays.
    QSqlQuery& meta = m_q->meta;
    // Both meta rows are written inside the batch's transaction, so a rolled-back batch leaves the
    // old epoch on disk, as in memory.
    const std::pair<QString, QString> rows[] = {{QStringLiteral("epoch"), QString::number(s.epoch)},
                                                {QStringLiteral("epoch_day"), day}};
    for (const auto& [name, value] : rows) {
        meta.addBindValue(name);
        meta.addBindValue(value);
        if (!run(meta))
            return false;
    }
    return true;
}

// With no endMs, NULL is bound, which the upsert's CASE keeps from replacing an earlier end; a
// busyMs of 0 leaves the busy total unchanged.
bool JournalWriter::touchCounter(int counter, const QString& day, qint64 atMs, std::optional<qint64> endMs,
                                 qint64 busyMs)
{
    QSqlQuery& q = m_q->counterDay;
    q.addBindValue(day);
    q.addBindValue(counter);
    q.addBindValue(atMs);
    q.addBindValue(endMs ? QVariant(*endMs) : QVariant());
    q.addBindValue(busyMs);
    return run(q);
}

bool JournalWriter::countHour(const QString& day, int hour, int arrivals, int calls)
{
    QSqlQuery& q = m_q->hour;
    q.addBindValue(day);
    q.addBindValue(hour);
    q.addBindValue(arrivals);
    q.addBindValue(calls);
    return run(q);
}

// A counter with no open visit is not an error. Example: called at 1,000,000 ms and ended at
// 1,450,000 ms adds 450,000 ms of busy time and sets the last end to 1,450,000; the max with 0
// keeps a clock that went back from subtracting time.
bool JournalWriter::endVisit(int counter, qint64 atMs, const QString& day, int how)
{
    const auto it = m_state.serving.find(counter);
    if (it == m_state.serving.end())
        return true;
    // Copied before erase, which invalidates it; if the update below fails, write's fail restores
    // the entry.
    const Serving serving = it->second;
    m_state.serving.erase(it);
    QSqlQuery& q = m_q->endVisit;
    q.addBindValue(atMs);
    q.addBindValue(how);
    q.addBindValue(serving.visit);
    if (!run(q))
        return false;
    return touchCounter(counter, day, atMs, atMs, std::max<qint64>(0, atMs - serving.calledMs));
}

// Applies one newly stored event to the derived tables and to m_state. An event matching no known
// ticket or visit returns true and changes nothing, so one odd event does not abort the batch;
// false means a statement failed.
bool JournalWriter::derive(const HallEvent& e, qint64 atMs, const QString& day, int hour)
{
    using K = HallEvent::Kind;
    State& s = m_state;
    switch (e.kind) {
    case K::TicketIssued: {
        // A ticket on another day than the epoch's: the program was not running at midnight.
        if (s.epochDay != day && !nextEpoch(atMs, day))
            return false;
        QSqlQuery& q = m_q->insertTicket;
        q.addBindValue(s.epoch);
        q.addBindValue(day);
        q.addBindValue(hour);
        q.addBindValue(e.key);
        q.addBindValue(e.dispenser);
        q.addBindValue(QString::fromLatin1(e.number));
        q.addBindValue(qint64(e.seq));
        q.addBindValue(atMs);
        q.addBindValue(e.ticket != 0 ? QVariant(qint64(e.ticket)) : QVariant());
        if (!run(q))
            return false;
        const qint64 id = q.lastInsertId().toLongLong();
        // A ticket with a hall id is found by that id alone. One without an id goes to the back of
        // its number's waiting list and becomes the number's unprinted ticket, replacing any
        // earlier one.
        if (e.ticket != 0) {
            s.tickets[e.ticket] = id;
        } else {
            s.waiting[e.number].push_back({id, e.key});
            s.unprinted[e.number] = id;
        }
        return countHour(day, hour, 1, 0);
    }
    // printed becomes 1 for a full print, 0 when cut short. A ticket without an id leaves
    // unprinted, so a second print event for its number matches nothing.
    case K::TicketPrinted:
    case K::TicketCutShort: {
        qint64 ticket = 0;
        if (e.ticket != 0) {
            const auto it = s.tickets.find(e.ticket);
            if (it == s.tickets.end())
                return true;
            ticket = it->second;
        } else {
            const auto it = s.unprinted.find(e.number);
            if (it == s.unprinted.end())
                return true;
            ticket = it->second;
            s.unprinted.erase(it);
        }
        QSqlQuery& q = m_q->printed;
        q.addBindValue(e.kind == K::TicketPrinted ? 1 : 0);
        q.addBindValue(ticket);
        return run(q);
    }
    // Marks the counter as in use at atMs without ending anything or adding busy time.
    case K::CounterAsked:
        return touchCounter(e.counter, day, atMs, std::nullopt, 0);
    // The counter's previous visit, if still open, ends as NextCalled before the new one opens.
    case K::NumberCalled: {
        if (!endVisit(e.counter, atMs, day, NextCalled))
            return false;
        qint64 ticket = 0;
        // Takes the first entry whose key is the call's; lists are oldest first. Example: the list
        // for "A12" is [{7, key 2}, {9, key 1}]; a call from key 1 takes 9, and a call with key 0
        // skips the key test and takes 7. With sameKeyOnly a miss fails; otherwise it falls back
        // to the oldest. An emptied list is removed.
        auto takeWaiting = [&](bool sameKeyOnly) {
            const auto w = s.waiting.find(e.number);
            if (w == s.waiting.end())
                return false;
            auto& list = w->second;
            auto pick = list.begin();
            while (pick != list.end() && e.key > 0 && pick->key != e.key)
                ++pick;
            if (pick == list.end()) {
                if (sameKeyOnly)
                    return false;
                pick = list.begin();
            }
            ticket = pick->id;
            list.erase(pick);
            if (list.empty())
                s.waiting.erase(w);
            return true;
        };
        auto takeTransferred = [&] {
            const auto t = s.transferred.find(e.number);
            if (t == s.transferred.end())
                return false;
            ticket = t->second;
            s.transferred.erase(t);
            return true;
        };
        // A known hall id wins; the number search runs only when the id is unknown or absent.
        const auto byId = e.ticket != 0 ? s.tickets.find(e.ticket) : s.tickets.end();
        if (byId != s.tickets.end()) {
            ticket = byId->second;
        } else if (e.key > 0) {
            // A call from a keypad's queue is most likely that key's own ticket; one from a counter's
            // own queue (key 0) most likely a transferred one.
            takeWaiting(true) || takeTransferred() || takeWaiting(false);
        } else {
            takeTransferred() || takeWaiting(false);
        }
        // A ticket of an older journal matched by its number: from now on its id finds it.
        if (byId == s.tickets.end() && ticket != 0 && e.ticket != 0)
            s.tickets[e.ticket] = ticket;
        // An unmatched call still records a visit, with a NULL ticket, so it counts toward the
        // counter's busy time.
        if (ticket != 0) {
            QSqlQuery& q = m_q->called;
            q.addBindValue(atMs);
            q.addBindValue(e.counter);
            q.addBindValue(ticket);
            if (!run(q))
                return false;
        }
        QSqlQuery& v = m_q->insertVisit;
        v.addBindValue(ticket != 0 ? QVariant(ticket) : QVariant());
        v.addBindValue(s.epoch);
        v.addBindValue(e.counter);
        v.addBindValue(QString::fromLatin1(e.number));
        v.addBindValue(day);
        v.addBindValue(hour);
        v.addBindValue(qint64(e.seq));
        v.addBindValue(atMs);
        if (!run(v))
            return false;
        // Keeps the call's hall id and number, so isOf can check a later finish or transfer
        // against this visit.
        s.serving[e.counter] = {ticket, v.lastInsertId().toLongLong(), atMs, e.number, e.ticket};
        return countHour(day, hour, 0, 1) && touchCounter(e.counter, day, atMs, std::nullopt, 0);
    }
    // A finish counts only when a visit is open at its counter for the same ticket, by id or else
    // by number. service_s comes from the event's serviceSeconds, not from the visit's length.
    case K::NumberFinished: {
        const auto it = s.serving.find(e.counter);
        if (it == s.serving.end() || !it->second.isOf(e))
            return true;
        const qint64 ticket = it->second.ticket;
        if (!endVisit(e.counter, atMs, day, Finished))
            return false;
        if (ticket == 0)
            return true;
        if (e.ticket != 0)
            s.tickets.erase(e.ticket);
        QSqlQuery& q = m_q->finished;
        q.addBindValue(atMs);
        q.addBindValue(e.counter);
        q.addBindValue(e.serviceSeconds);
        q.addBindValue(ticket);
        return run(q);
    }
    // A transfer is read at the counter it left (from); to is not used here. The ticket gets state
    // 2 and is filed where the next call looks: under its hall id, or under its number in
    // transferred, replacing an earlier one.
    case K::NumberTransferred: {
        const auto it = s.serving.find(e.from);
        if (it == s.serving.end() || !it->second.isOf(e))
            return true;
        const qint64 ticket = it->second.ticket;
        if (!endVisit(e.from, atMs, day, Transferred))
            return false;
        if (ticket == 0)
            return true;
        QSqlQuery& q = m_q->transferred;
        q.addBindValue(ticket);
        if (!run(q))
            return false;
        if (e.ticket != 0)
            s.tickets[e.ticket] = ticket;
        else
            s.transferred[e.number] = ticket;
        return true;
    }
    // Each of these starts a new epoch even on the same day, so a Reset closes the tickets still
    // waiting.
    case K::DayReset:
    case K::NewDay:
    case K::DayRestored:
        return nextEpoch(atMs, day);
    // Other kinds are kept only as event rows.
    default:
        return true;
    }
}

// ISO dates compare as text in date order, so day < before drops earlier days. The first failed
// DELETE stops the loop; any failure rolls everything back and is reported as in write. m_state is
// left unchanged.
bool JournalWriter::prune(const QDate& before, QString* why, JournalFile::Failure* failure)
{
    m_sqlError = {};
    if (!m_db.transaction()) {
        m_sqlError = m_db.lastError();
    } else {
        const QString day = before.toString(Qt::ISODate);
        bool ok = true;
        for (const char* table : {"events", "tickets", "visits", "counter_days", "hours"}) {
            QSqlQuery q(m_db);
            // A table name cannot be a bound parameter, so it goes into the SQL text.
            q.prepare(QStringLiteral("DELETE FROM %1 WHERE day < ?").arg(QLatin1String(table)));
            q.addBindValue(day);
            if (!(ok = run(q)))
                break;
        }
        if (ok && m_db.commit())
            return true;
        // Reached when every DELETE succeeded but commit failed, so the error comes from the
        // connection.
        if (ok)
            m_sqlError = m_db.lastError();
    }
    m_error = m_sqlError.text();
    m_db.rollback();
    if (why)
        *why = m_error;
    if (failure)
        *failure = JournalFile::classify(m_sqlError);
    return false;
}
