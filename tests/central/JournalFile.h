/*
 * Writes SQLite journal files for tests and fills them with made-up hall traffic. A JournalFile
 * opens its own named Qt connection to the file in its constructor and creates the events and meta
 * tables if they are missing. append and read reach that same connection by name, and the
 * destructor closes and removes it. busyHall builds a repeatable list of JournalEvent values for
 * append to write. read gives rows back in seq order, with NULL columns as empty optionals.
 */
#pragma once

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTimeZone>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

// One row of a journal's events table.
struct JournalEvent
{
    qint64 seq = 0;
    qint64 atMs = 0;
    int utcOffsetS = 0;
    QString day;
    QString kind;
    // Each optional maps to a nullable column: an empty one is written as NULL by append, and a
    // NULL reads back as empty.
    std::optional<int> dispenser, key, printer, counter, slot, serviceS, fromCounter, toCounter, unit;
    std::optional<QString> number, refusal, text;
};

// A branch's journal file as the journal keeps it: the events table and meta of its documented schema
// (version 1), written here so that the head office can be tested against journal files of any shape.
class JournalFile
{
public:
    explicit JournalFile(QString path) : m_path(std::move(path))
    {
        // The unique connection name lets several JournalFile objects, even on one path, sit in
        // Qt's connection registry without replacing each other.
        m_name = QStringLiteral("journal-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(m_path);
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        q.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS events (seq INTEGER PRIMARY KEY, at_ms INTEGER NOT NULL, "
            "utc_offset_s "
            "INTEGER NOT NULL, day TEXT NOT NULL, kind TEXT NOT NULL, dispenser INTEGER, key INTEGER, "
            "printer "
            "INTEGER, counter INTEGER, slot INTEGER, service_s INTEGER, from_counter INTEGER, to_counter "
            "INTEGER, unit INTEGER, number TEXT, refusal TEXT, text TEXT)"));
        q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS meta (name TEXT PRIMARY KEY, value TEXT)"));
        // INSERT OR IGNORE keeps the schema_version and created rows already in an existing file,
        // so opening a journal again does not reset them.
        q.exec(QStringLiteral("INSERT OR IGNORE INTO meta VALUES ('schema_version', '1'), ('created', "
                              "datetime('now'))"));
    }
    ~JournalFile()
    {
        {
            // The handle is confined to this scope so no QSqlDatabase copy is alive when
            // removeDatabase runs; Qt warns and keeps the connection while one is still in use.
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    QString path() const { return m_path; }

    // Appends events in one transaction; false on any failure.
    bool append(const std::vector<JournalEvent>& events)
    {
        QSqlDatabase db = QSqlDatabase::database(m_name);
        db.transaction();
        QSqlQuery q(db);
        // There are 17 placeholders in the column order of CREATE TABLE: five fixed fields, nine
        // integer optionals, then three text optionals. The bind order below must follow that
        // order.
        q.prepare(QStringLiteral("INSERT INTO events VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        // An empty optional becomes a null QVariant, so the column gets NULL.
        auto opt = [](const auto& v) { return v ? QVariant(*v) : QVariant(); };
        for (const JournalEvent& e : events) {
            q.addBindValue(e.seq);
            q.addBindValue(e.atMs);
            q.addBindValue(e.utcOffsetS);
            q.addBindValue(e.day);
            q.addBindValue(e.kind);
            for (const auto* v : {&e.dispenser, &e.key, &e.printer, &e.counter, &e.slot, &e.serviceS,
                                  &e.fromCounter, &e.toCounter, &e.unit})
                q.addBindValue(opt(*v));
            for (const auto* v : {&e.number, &e.refusal, &e.text})
                q.addBindValue(opt(*v));
            // One failing row rolls back the whole batch, so either every event is stored or none
            // is; a seq already in the table fails here on the primary key.
            if (!q.exec()) {
                db.rollback();
                return false;
            }
        }
        return db.commit();
    }

    std::vector<JournalEvent> read() const
    {
        std::vector<JournalEvent> out;
        QSqlQuery q(QSqlDatabase::database(m_name));
        q.exec(QStringLiteral("SELECT * FROM events ORDER BY seq"));
        // Indexes follow the column order of SELECT * on the table as created: 5 to 13 are
        // integers and 14 to 16 are text.
        auto optInt = [&](int i) { return q.value(i).isNull() ? std::optional<int>() : q.value(i).toInt(); };
        auto optText = [&](int i) {
            return q.value(i).isNull() ? std::optional<QString>() : q.value(i).toString();
        };
        while (q.next()) {
            JournalEvent e;
            e.seq = q.value(0).toLongLong();
            e.atMs = q.value(1).toLongLong();
            e.utcOffsetS = q.value(2).toInt();
            e.day = q.value(3).toString();
            e.kind = q.value(4).toString();
            e.dispenser = optInt(5);
            e.key = optInt(6);
            e.printer = optInt(7);
            e.counter = optInt(8);
            e.slot = optInt(9);
            e.serviceS = optInt(10);
            e.fromCounter = optInt(11);
            e.toCounter = optInt(12);
            e.unit = optInt(13);
            e.number = optText(14);
            e.refusal = optText(15);
            e.text = optText(16);
            out.push_back(e);
        }
        return out;
    }

private:
    QString m_path;
    QString m_name;
};

// A busy stretch of a branch's hall, as its journal would hold it: tickets on keys 1 and 2 (numbers from
// the one running counter the two keys share), calls at counters 1 to 4 after a wait of up to 20
// minutes, finishes, some transfers and repeated calls, tickets never called, and the other events of
// a hall in between (displays, refusals). seq goes on from firstSeq in time order.
inline std::vector<JournalEvent> busyHall(QDateTime start, int tickets, qint64 firstSeq, quint32 seed,
                                          int spanSeconds = 3600, int firstNumber = 1)
{
    // The fixed seed makes the stretch repeatable: the same arguments give the same events.
    std::mt19937 rng(seed);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int offset = start.offsetFromUtc();
    const qint64 t0 = start.toMSecsSinceEpoch();
    std::vector<JournalEvent> ev;
    auto base = [&](qint64 atMs, const char* kind) {
        JournalEvent e;
        e.atMs = atMs;
        e.utcOffsetS = offset;
        // day is the local date at the event's own offset. For example, with offset 3600, an event
        // at 23:30 UTC falls on the next day.
        e.day = QDateTime::fromMSecsSinceEpoch(atMs, QTimeZone(offset)).date().toString(Qt::ISODate);
        e.kind = QString::fromLatin1(kind);
        return e;
    };
    for (int i = 0; i < tickets; ++i) {
        const qint64 issued = t0 + qint64(uniform(0, spanSeconds * 1000 - 1));
        // The number is padded to four digits: firstNumber 7 and i = 2 give "0009".
        const QString number = QStringLiteral("%1").arg(firstNumber + i, 4, 10, QLatin1Char('0'));
        const int key = uniform(1, 2);
        JournalEvent t = base(issued, "ticket issued");
        t.dispenser = key == 1 ? 255 : 170;
        t.key = key;
        t.number = number;
        ev.push_back(t);
        JournalEvent p = base(issued + 300, "ticket printed");
        p.printer = key == 1 ? 254 : 253;
        p.number = number;
        ev.push_back(p);
        // A refusal has a 1 in 20 chance per ticket, and uniform(0, 14) below gives a 1 in 15
        // chance that the ticket is never called, leaving only its issue and print events.
        if (uniform(0, 19) == 0) {
            JournalEvent r = base(issued + 500, "press refused");
            r.dispenser = 255;
            r.key = 1;
            r.refusal = QStringLiteral("outside hours");
            ev.push_back(r);
        }
        if (uniform(0, 14) == 0)
            continue; // never called
        const int counter = uniform(1, 4);
        // The wait is 1 to 1200 whole seconds plus up to 999 ms, so it is at most just over 20
        // minutes.
        const qint64 called = issued + qint64(uniform(1, 1200)) * 1000 + uniform(0, 999);
        JournalEvent c = base(called, "number called");
        c.counter = counter;
        c.number = number;
        c.key = key;
        // Slots cycle 1 to 999 with the ticket index.
        c.slot = (i % 999) + 1;
        ev.push_back(c);
        JournalEvent d = base(called + 20, "display changed");
        d.counter = counter;
        d.text = number;
        ev.push_back(d);
        // at follows this ticket's latest event time, so a repeat and a transfer each come after
        // what went before.
        qint64 at = called;
        int finishAt = counter;
        if (uniform(0, 9) == 0) {
            JournalEvent r = base(at += 15000, "call repeated");
            r.counter = counter;
            r.number = number;
            ev.push_back(r);
        }
        if (uniform(0, 9) == 0) {
            // The transfer goes to the next counter round the ring 1 to 4: counter 4 passes to 1.
            finishAt = counter % 4 + 1;
            JournalEvent x = base(at += uniform(30, 120) * 1000, "number transferred");
            x.fromCounter = counter;
            x.toCounter = finishAt;
            x.number = number;
            ev.push_back(x);
            JournalEvent c2 = base(at += uniform(10, 300) * 1000, "number called");
            c2.counter = finishAt;
            c2.number = number;
            // The call after a transfer carries key 0, so refTickets in ReferenceLevels.h (which
            // takes only key > 0) does not treat it as the ticket's first call.
            c2.key = 0;
            c2.slot = 1;
            ev.push_back(c2);
        }
        if (uniform(0, 19) == 0)
            continue; // still being served when the stretch ends
        const int service = uniform(20, 1200);
        // Service time runs from the first call. If a repeat or transfer put at past the drawn
        // finish, the finish is moved to 1 s after at, while serviceS keeps the drawn value.
        JournalEvent f = base(called + qint64(service) * 1000 + uniform(0, 999), "number finished");
        f.counter = finishAt;
        f.number = number;
        f.serviceS = service;
        if (f.atMs <= at)
            f.atMs = at + 1000;
        ev.push_back(f);
    }
    // A stable sort keeps generation order among equal times, so seq then runs in time order with
    // ties in the order the events were made.
    std::stable_sort(ev.begin(), ev.end(),
                     [](const JournalEvent& a, const JournalEvent& b) { return a.atMs < b.atMs; });
    qint64 seq = firstSeq;
    for (JournalEvent& e : ev)
        e.seq = seq++;
    return ev;
}
