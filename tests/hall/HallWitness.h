#pragma once

// What the hall saw, from the simulator's side of the line: the presses in the order the host heard
// them, the numbers waiting (issued or sent on), calls of numbers that were not waiting, and finishes.
#include "HallSimulator.h"
#include "core/RecordFile.h"

#include <QRegularExpression>

#include <array>
#include <map>
#include <set>
#include <vector>

struct Press
{
    int dispenser;
    int key;
};

struct HallWitness
{
    std::vector<Press> presses;
    std::multiset<QByteArray> waiting;
    std::vector<QByteArray> calledNotWaiting;
    struct Finish
    {
        int counter;
        QByteArray number;
    };
    std::vector<Finish> finishes;
    std::array<int, 3> next{0, 1, 1};

    void watch(HallSimulator& sim)
    {
        static const QRegularExpression press(QStringLiteral("presses key (\\d+) at dispenser (\\d+)"));
        static const QRegularExpression sends(QStringLiteral("counter \\d+ sends (\\d{4}) on"));
        static const QRegularExpression finish(QStringLiteral("counter (\\d+) finishes (\\d{4})"));
        QObject::connect(&sim, &HallSimulator::hallEvent, &sim, [this](const QString& event) {
            if (auto m = press.match(event); m.hasMatch()) {
                const int key = m.captured(1).toInt();
                presses.push_back({m.captured(2).toInt(), key});
                waiting.insert(RecordText::fourDigits(next[size_t(key)]++));
            } else if (auto s = sends.match(event); s.hasMatch()) {
                waiting.insert(s.captured(1).toLatin1());
            } else if (auto f = finish.match(event); f.hasMatch()) {
                finishes.push_back({f.captured(1).toInt(), f.captured(2).toLatin1()});
            }
        });
        QObject::connect(&sim, &HallSimulator::frameReceived, &sim, [this](const HallSimulator::Record& r) {
            if (r.frame.kind != SimCodec::HostFrame::Kind::Command || r.frame.code != "E5")
                return;
            const QByteArray number = r.frame.data.right(4);
            auto it = waiting.find(number);
            if (it == waiting.end())
                calledNotWaiting.push_back(number);
            else
                waiting.erase(it);
        });
    }

    // The tickets each printer must have printed, in the order of the presses.
    std::map<int, std::vector<QByteArray>> expectedTickets() const
    {
        std::map<int, std::vector<QByteArray>> out;
        std::array<int, 3> n{0, 1, 1};
        for (const Press& p : presses)
            out[p.dispenser == 255 ? 254 : 253].push_back(RecordText::fourDigits(n[size_t(p.key)]++));
        return out;
    }
};

