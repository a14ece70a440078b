/*
 * Works out service levels from journal events, one event at a time, with no database. refTickets
 * walks the events in vector order and makes one RefTicket per issue. It then attaches the first
 * call and the first finish, so events must come in seq order or a call may find no ticket issued
 * before it. refLevels groups the tickets by one field, and refRow reduces each group to counts,
 * nearest-rank percentiles and the share called within target.
 */
#pragma once

#include "JournalFile.h"

#include <QDateTime>
#include <QString>

#include <cmath>
#include <map>
#include <optional>
#include <vector>

// The service levels of journal events worked out here, one event at a time, as a branch would from its
// own journal: the yardstick that the head office's figures must equal.
struct RefTicket
{
    QString branch;
    QString day;
    qint64 issueSeq = 0;
    int key = 0;
    QString number;
    qint64 issuedMs = 0;
    int hour = 0;
    std::optional<qint64> callSeq, calledMs, finishedMs;
    std::optional<int> counter;
};

struct RefRow
{
    qint64 tickets = 0, called = 0, finished = 0, neverCalled = 0;
    std::optional<double> waitP50, waitP90, waitP95, waitMax, withinTargetPct, serviceP50, serviceP90;
};

inline std::vector<RefTicket> refTickets(const QString& branch, const std::vector<JournalEvent>& events)
{
    std::vector<RefTicket> tickets;
    for (const JournalEvent& e : events) {
        if (e.kind == QLatin1String("ticket issued") && e.key && e.number) {
            RefTicket t;
            t.branch = branch;
            t.day = e.day;
            t.issueSeq = e.seq;
            t.key = *e.key;
            t.number = *e.number;
            t.issuedMs = e.atMs;
            const qint64 local = e.atMs / 1000 + e.utcOffsetS;
            // The double modulo keeps the local second in 0 to 86399 for times before the epoch.
            // For example, at second 1000 with offset -3600 the local second is -2600, which
            // becomes 83800, hour 23.
            t.hour = int(((local % 86400 + 86400) % 86400) / 3600);
            tickets.push_back(t);
        } else if (e.kind == QLatin1String("number called") && e.key && *e.key > 0 && e.number) {
            // The latest issue of this key and number decides; a call of an already called ticket is not
            // its first.
            RefTicket* latest = nullptr;
            // The loop keeps the last match, which is the latest issue of this day, key and number
            // before the call.
            for (RefTicket& t : tickets)
                if (t.day == e.day && t.key == *e.key && t.number == *e.number && t.issueSeq < e.seq)
                    latest = &t;
            // Only the first call sets callSeq; repeated calls, and key-0 calls excluded above,
            // leave the call time unchanged.
            if (latest && !latest->callSeq) {
                latest->callSeq = e.seq;
                latest->calledMs = e.atMs;
                latest->counter = e.counter;
            }
        } else if (e.kind == QLatin1String("number finished") && e.number) {
            RefTicket* latest = nullptr;
            // A finish matches on day and number only, picking the called ticket with the latest
            // callSeq before it; only the first finish counts.
            for (RefTicket& t : tickets)
                if (t.day == e.day && t.number == *e.number && t.callSeq && *t.callSeq < e.seq &&
                    (!latest || *t.callSeq > *latest->callSeq))
                    latest = &t;
            if (latest && !latest->finishedMs)
                latest->finishedMs = e.atMs;
        }
    }
    return tickets;
}

// Nearest rank: the smallest value with at least p of the values at or below it.
inline std::optional<double> nearestRank(std::vector<double> v, double p)
{
    if (v.empty())
        return std::nullopt;
    std::sort(v.begin(), v.end());
    // For example, with 10 values, p 0.9 gives rank 9 (the ninth smallest) and p 0.95 gives
    // ceil(9.5) = 10. The max with 1 keeps p = 0 on the smallest value.
    const size_t rank = size_t(std::ceil(p * double(v.size())));
    return v[std::max<size_t>(rank, 1) - 1];
}

inline RefRow refRow(const std::vector<const RefTicket*>& tickets, int targetS, qint64 nowMs)
{
    RefRow r;
    std::vector<double> waits, services;
    qint64 within = 0, counted = 0;
    for (const RefTicket* t : tickets) {
        ++r.tickets;
        if (t->calledMs) {
            ++r.called;
            const double w = double(*t->calledMs - t->issuedMs) / 1000.0;
            waits.push_back(w);
            // The denominator counts every called ticket, plus uncalled ones that have waited past
            // target by nowMs. For example, 3 called with 2 within target, plus 1 overdue uncalled
            // ticket, gives 2 / 4 = 50%.
            ++counted;
            if (w <= targetS)
                ++within;
            if (t->finishedMs) {
                ++r.finished;
                services.push_back(double(*t->finishedMs - *t->calledMs) / 1000.0);
            }
        } else {
            ++r.neverCalled;
            if (nowMs - t->issuedMs > qint64(targetS) * 1000)
                ++counted;
        }
    }
    r.waitP50 = nearestRank(waits, 0.5);
    r.waitP90 = nearestRank(waits, 0.9);
    r.waitP95 = nearestRank(waits, 0.95);
    if (!waits.empty())
        r.waitMax = *std::max_element(waits.begin(), waits.end());
    if (counted > 0)
        r.withinTargetPct = 100.0 * double(within) / double(counted);
    r.serviceP50 = nearestRank(services, 0.5);
    r.serviceP90 = nearestRank(services, 0.9);
    return r;
}

// Rows by grouping value ("branch", "day", "hour", "key", "counter"), and "total".
inline std::map<QString, RefRow> refLevels(const std::vector<RefTicket>& tickets, const QString& by,
                                           int targetS = 600)
{
    std::map<QString, std::vector<const RefTicket*>> groups;
    std::vector<const RefTicket*> all;
    for (const RefTicket& t : tickets) {
        all.push_back(&t);
        QString g;
        if (by == QLatin1String("branch"))
            g = t.branch;
        else if (by == QLatin1String("day"))
            g = t.day;
        else if (by == QLatin1String("hour"))
            g = QStringLiteral("%1").arg(t.hour, 2, 10, QLatin1Char('0'));
        else if (by == QLatin1String("key"))
            g = QString::number(t.key);
        else if (t.counter)
            g = QString::number(*t.counter);
        if (!g.isEmpty())
            groups[g].push_back(&t);
    }
    // One now is shared by every row, so the groups and total use the same cut-off for overdue
    // uncalled tickets.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    std::map<QString, RefRow> out;
    for (const auto& [g, list] : groups)
        out[g] = refRow(list, targetS, now);
    out[QStringLiteral("total")] = refRow(all, targetS, now);
    return out;
}
