#pragma once

// Simulated bank days for measuring the wait estimate: customers arrive as a Poisson stream whose rate
// follows the day, are served for log-normal times, and four counters open, take breaks and close on
// shifts. The estimator is fed exactly the events the hall raises (ticket issued with its backlog,
// counter asked, number called with its keypad, number finished, new day), and the estimate given at
// each ticket is compared with that ticket's actual wait.

#include "core/HallEvent.h"
#include "journal/WaitEstimate.h"

#include <QDate>
#include <QDateTime>

#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <queue>
#include <random>
#include <vector>

namespace waitsim {

struct TicketRecord
{
    int key = 0;
    double takenS = 0;            // seconds since the day's start
    double calledS = -1;          // -1: never called
    std::optional<int> estimateS; // what the estimator said when the ticket was taken
    QByteArray number;
};

struct Result
{
    int tickets = 0; // called tickets, the ones measured
    int within = 0;  // estimate within 25 % or 2 minutes of the actual wait
    int unknown = 0; // no estimate given
    double share() const { return tickets > 0 ? double(within) / tickets : 0; }
};

// Within 25 % of the actual wait, or 2 minutes, whichever is wider.
inline bool closeEnough(int estimate, double actual)
{
    return std::abs(double(estimate) - actual) <= std::max(0.25 * actual, 120.0);
}

struct Shift
{
    double openS; // from the day's start (08:00)
    double closeS;
    double breakFromS = -1, breakToS = -1;
    std::array<int, 2> keys; // the keys it pulls from, in order; 0: none
};

// The spread of the service times: the sigma of their logarithm. 0.45 puts a tenth of the customers
// above twice the median.
constexpr double kDefaultSigma = 0.45;

class Day
{
public:
    // The events go to the estimator and, when given, to another subscriber too (a journal).
    Day(std::mt19937_64& rng, WaitEstimate& estimate, QDate date, double sigma, HallEventSink* also = nullptr)
        : m_rng(rng), m_est(estimate), m_also(also), m_date(date), m_sigma(sigma)
    {
    }

    std::vector<TicketRecord> run()
    {
        raise(0, HallEvent::newDay());
        // The counters: two for key 1, one for key 2, one that helps key 1 when key 2 is quiet.
        m_shifts = {
            Shift{0, 9 * 3600, 4 * 3600, 4.75 * 3600, {1, 0}}, Shift{0.5 * 3600, 8 * 3600, -1, -1, {1, 0}},
            Shift{0, 9 * 3600, 5 * 3600, 5.5 * 3600, {2, 0}}, Shift{2 * 3600, 7 * 3600, -1, -1, {2, 1}}};
        for (int c = 0; c < 4; ++c)
            at(m_shifts[size_t(c)].openS, [this, c] { ask(c); });
        scheduleArrival(0);
        while (!m_agenda.empty()) {
            Item item = m_agenda.top();
            m_agenda.pop();
            m_now = item.at;
            item.fn();
        }
        return m_tickets;
    }

private:
    struct Item
    {
        double at;
        quint64 order;
        std::function<void()> fn;
        bool operator<(const Item& o) const { return at != o.at ? at > o.at : order > o.order; }
    };

    // Customers per hour of each key over the day: a morning peak, a lunch peak, a quiet afternoon.
    double rate(int key, double t) const
    {
        static const double key1[] = {20, 34, 26, 22, 36, 30, 18, 20, 16};
        static const double key2[] = {8, 12, 12, 9, 14, 10, 7, 8, 5};
        const int h = std::clamp(int(t / 3600), 0, 8);
        return key == 1 ? key1[h] : key2[h];
    }
    static constexpr double kLastArrivalS = 8.75 * 3600;
    static constexpr double kMaxRate = 36;

    void at(double t, std::function<void()> fn) { m_agenda.push({t, m_order++, std::move(fn)}); }

    QDateTime clock(double t) const
    {
        return QDateTime(m_date, QTime(8, 0)).addMSecs(qint64(std::llround(t * 1000)));
    }
    void raise(double t, HallEvent e)
    {
        e.time = clock(t);
        m_est.onHallEvent(e);
        if (m_also)
            m_also->onHallEvent(e);
    }

    // Poisson arrivals of both keys with a rate that changes by the hour (thinning).
    void scheduleArrival(double from)
    {
        std::exponential_distribution<double> gap(2 * kMaxRate / 3600.0);
        const double t = from + gap(m_rng);
        if (t > kLastArrivalS)
            return;
        at(t, [this, t] {
            std::uniform_real_distribution<double> u(0, 1);
            const double r1 = rate(1, t), r2 = rate(2, t);
            const double pick = u(m_rng) * 2 * kMaxRate;
            if (pick < r1)
                arrive(1);
            else if (pick < r1 + r2)
                arrive(2);
            scheduleArrival(t);
        });
    }

    void arrive(int key)
    {
        TicketRecord ticket;
        ticket.key = key;
        ticket.takenS = m_now;
        ticket.estimateS = m_est.expectedWait(key, clock(m_now));
        m_tickets.push_back(ticket);
        m_waiting[size_t(key)].push_back(m_tickets.size() - 1);
        // Each key numbers its tickets from 1 every day, as the dispensers do.
        ticket.number = QByteArray::number(++m_issued[size_t(key)]).rightJustified(4, '0');
        m_tickets.back().number = ticket.number;
        raise(m_now, HallEvent::ticketIssued(key == 1 ? 255 : 170, key, ticket.number,
                                             int(m_waiting[size_t(key)].size())));
    }

    bool onShift(int c) const
    {
        const Shift& s = m_shifts[size_t(c)];
        if (m_now < s.openS)
            return false;
        if (m_now >= s.breakFromS && m_now < s.breakToS)
            return false;
        if (m_now < s.closeS)
            return true;
        // The last counters of a key stay until its customers are served.
        for (int key : s.keys)
            if (key != 0 && !m_waiting[size_t(key)].empty() && lastOfKey(c, key))
                return true;
        return false;
    }
    bool lastOfKey(int c, int key) const
    {
        for (int o = 0; o < 4; ++o)
            if (o != c && m_now < m_shifts[size_t(o)].closeS &&
                (m_shifts[size_t(o)].keys[0] == key || m_shifts[size_t(o)].keys[1] == key))
                return false;
        return true;
    }

    // A counter's next-number key: the first of its keys with someone waiting, else nobody (it tries
    // again shortly, as a teller does when the board shows someone waiting).
    void ask(int c)
    {
        if (!onShift(c)) {
            const Shift& s = m_shifts[size_t(c)];
            if (m_now >= s.breakFromS && m_now < s.breakToS)
                at(s.breakToS, [this, c] { ask(c); });
            return;
        }
        raise(m_now, HallEvent::counterAsked(c + 1));
        for (int key : m_shifts[size_t(c)].keys) {
            if (key == 0 || m_waiting[size_t(key)].empty())
                continue;
            const size_t i = m_waiting[size_t(key)].front();
            m_waiting[size_t(key)].pop_front();
            m_tickets[i].calledS = m_now;
            const QByteArray number = m_tickets[i].number;
            raise(m_now, HallEvent::numberCalled(c + 1, number, key, 1));
            // Walking up and being served: log-normal, slower for key 2's business.
            std::lognormal_distribution<double> service(std::log(key == 1 ? 200.0 : 330.0), m_sigma);
            const double took = 25 + service(m_rng);
            at(m_now + took, [this, c, took, number] {
                raise(m_now, HallEvent::numberFinished(c + 1, number, int(took)));
                ask(c);
            });
            return;
        }
        at(m_now + 20, [this, c] { ask(c); });
    }

    std::mt19937_64& m_rng;
    WaitEstimate& m_est;
    HallEventSink* m_also;
    std::array<int, 3> m_issued{};
    QDate m_date;
    double m_sigma;
    double m_now = 0;
    quint64 m_order = 0;
    std::priority_queue<Item> m_agenda;
    std::array<Shift, 4> m_shifts;
    std::vector<TicketRecord> m_tickets;
    std::array<std::deque<size_t>, 3> m_waiting;
};

// days simulated days in a row on one estimator, from a fixed seed.
inline Result simulate(int days, std::uint64_t seed, std::vector<TicketRecord>* all = nullptr,
                       double sigma = kDefaultSigma, HallEventSink* also = nullptr,
                       QDate first = QDate(2026, 1, 5))
{
    std::mt19937_64 rng(seed);
    WaitEstimate estimate;
    Result result;
    for (int d = 0; d < days; ++d) {
        Day day(rng, estimate, first.addDays(d), sigma, also);
        for (const TicketRecord& t : day.run()) {
            if (all)
                all->push_back(t);
            if (t.calledS < 0)
                continue;
            ++result.tickets;
            if (!t.estimateS)
                ++result.unknown;
            else if (closeEnough(*t.estimateS, t.calledS - t.takenS))
                ++result.within;
        }
    }
    return result;
}

} // namespace waitsim
