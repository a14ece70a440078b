#pragma once

#include "HallSimulator.h"

#include <QString>

#include <algorithm>
#include <map>
#include <vector>

// What the controller saw of the host, from the simulator's records: how long each counter went between
// two of its polls, and how long a counter's "02" took from the press that left it waiting at the
// counter to the host's answer ("E5" with a number, "E1" with nobody waiting). The same figures on the
// fake clock and in real time, since both records and answers carry the simulator's own time.
struct LineFigures
{
    struct Spread
    {
        size_t n = 0;
        qint64 median = -1;
        qint64 p90 = -1;
        qint64 max = -1;
    };
    Spread pollGapMs;
    Spread askToAnswerMs;
    int asks = 0;
    int answeredE5 = 0;
    int answeredE1 = 0;
    int unanswered = 0;
    // Key presses heard, and numbers called ("E5") up to the end given to measure().
    int presses = 0;
    int calls = 0;
    // The share of the time measured that a ticket was printing: from each "F2" piece to the next one
    // when they are less than half a second apart.
    double printingShare = 0;

    static Spread spread(std::vector<qint64> v)
    {
        Spread s;
        if (v.empty())
            return s;
        std::sort(v.begin(), v.end());
        s.n = v.size();
        s.median = v[v.size() / 2];
        s.p90 = v[std::min(v.size() - 1, v.size() * 90 / 100)];
        s.max = v.back();
        return s;
    }

    // Poll gaps that end in [fromMs, toMs] and asks whose press came in [fromMs, toMs]; presses heard in
    // [fromMs, toMs]; calls from fromMs to callsUntilMs.
    static LineFigures measure(const HallSimulator& sim, qint64 fromMs, qint64 toMs, qint64 callsUntilMs)
    {
        LineFigures f;
        std::map<int, qint64> lastPoll;
        std::vector<qint64> gaps;
        qint64 lastPieceMs = -1;
        qint64 printingMs = 0;
        // Each counter's answers from the host to an ask, in order.
        std::map<int, std::vector<std::pair<qint64, bool>>> answers;
        for (const HallSimulator::Record& r : sim.received()) {
            if (r.frame.kind != SimCodec::HostFrame::Kind::Command)
                continue;
            if (r.frame.code == "F2" && r.atMs >= fromMs && r.atMs <= toMs) {
                if (lastPieceMs >= 0 && r.atMs - lastPieceMs < 500)
                    printingMs += r.atMs - lastPieceMs;
                lastPieceMs = r.atMs;
            }
            if (r.frame.address < 1 || r.frame.address > 4)
                continue;
            if (r.frame.code == "EE") {
                auto it = lastPoll.find(r.frame.address);
                if (it != lastPoll.end() && r.atMs >= fromMs && r.atMs <= toMs)
                    gaps.push_back(r.atMs - it->second);
                lastPoll[r.frame.address] = r.atMs;
            } else if (r.frame.code == "E5" || r.frame.code == "E1") {
                answers[r.frame.address].emplace_back(r.atMs, r.frame.code == "E5");
                f.calls += r.frame.code == "E5" && r.atMs >= fromMs && r.atMs <= callsUntilMs;
            }
        }
        std::vector<qint64> waits;
        for (const HallSimulator::Answer& a : sim.answers()) {
            if (a.waitingSinceMs < fromMs || a.waitingSinceMs > toMs)
                continue;
            if (a.code == "0B") {
                const int mask = a.data.left(4).toInt(nullptr, 16);
                for (int bit = 0; bit < 16; ++bit)
                    f.presses += (mask >> bit) & 1;
                continue;
            }
            if (a.code != "02" || a.address < 1 || a.address > 4)
                continue;
            ++f.asks;
            const auto& mine = answers[a.address];
            const auto it = std::lower_bound(mine.begin(), mine.end(), std::make_pair(a.atMs, false));
            if (it == mine.end()) {
                ++f.unanswered;
                continue;
            }
            (it->second ? f.answeredE5 : f.answeredE1) += 1;
            waits.push_back(it->first - a.waitingSinceMs);
        }
        f.printingShare = toMs > fromMs ? double(printingMs) / double(toMs - fromMs) : 0;
        f.pollGapMs = spread(std::move(gaps));
        f.askToAnswerMs = spread(std::move(waits));
        return f;
    }

    QString text() const
    {
        auto line = [](const Spread& s) {
            return QStringLiteral("median %1 p90 %2 max %3 (n %4)")
                .arg(s.median)
                .arg(s.p90)
                .arg(s.max)
                .arg(s.n);
        };
        return QStringLiteral(
                   "counter poll gap ms: %1\nask to answer ms: %2; %3 asks: %4 E5, %5 E1, %6 "
                   "unanswered\n%7 presses heard, %8 numbers called, tickets printing %9% of the time")
            .arg(line(pollGapMs), line(askToAnswerMs))
            .arg(asks)
            .arg(answeredE5)
            .arg(answeredE1)
            .arg(unanswered)
            .arg(presses)
            .arg(calls)
            .arg(qRound(printingShare * 100));
    }
};
