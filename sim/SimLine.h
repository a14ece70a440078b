#pragma once

#include "HallSimulator.h"
#include "platform/Clock.h"
#include "platform/SerialLine.h"

#include <chrono>

// The controller's side of a fake line: what the host writes goes to the simulator, its answers come
// back a moment later on the (fake) clock. Nothing is recorded, so the line itself does not grow.
class SimLine : public FakeSerialLine
{
public:
    SimLine(Clock& clock, HallSimulator& sim, std::chrono::milliseconds answerDelay)
        : m_clock(clock), m_sim(sim), m_delay(answerDelay)
    {
        m_sim.attach([this](const QByteArray& bytes) {
            m_clock.after(m_delay, [this, bytes] {
                if (isOpen())
                    deliver(bytes);
            });
        });
    }
    bool write(const QByteArray& bytes) override
    {
        if (!isOpen())
            return false;
        ++framesWritten;
        m_sim.receiveFromHost(bytes);
        return true;
    }
    size_t framesWritten = 0;

private:
    Clock& m_clock;
    HallSimulator& m_sim;
    std::chrono::milliseconds m_delay;
};
