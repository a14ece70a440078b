/*
 * Produces an endless round of polls for the link: a pause, the first dispenser, the second when
 * allowed, then one counter unit whose poll ends the pass. nextJob walks m_step through these, and
 * each pass moves on to the next counter, wrapping to the first; RunMain restarts the round.
 */
#include "link/Poller.h"

#include "core/HallEvent.h"
#include "link/LinkState.h"
#include "link/mComm.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <utility>

Poller::Poller(LinkState& state, mComm& comm, Link& link) : m_s(state), m_comm(comm), m_link(link) {}

void Poller::RunMain()
{
    // The next pass polls the first counter with keypad digit 1; m_passDone false keeps this
    // address.
    m_s.unitAddress = Units::kFirstCounter;
    pollKey = 1;
    m_step = Step::Pause;
    m_passDone = false;
    m_link.kick();
}

QByteArray Poller::StartUnitText(const QByteArray& text)
{
    // (text + "0000000").left(7), in one allocation: this runs for every poll.
    QByteArray out(7, '0');
    // Copies at most seven characters over the '0' fill: "0000" gives "0000000", and a longer text
    // is cut after its seventh character.
    std::memcpy(out.data(), text.constData(), size_t(std::min<qsizetype>(text.size(), 7)));
    return out;
}

Link::Job Poller::StartUnit(quint8 address, const QByteArray& text) const
{
    static const QByteArray kPoll = QByteArrayLiteral("EE");
    return Link::Job::command(address, kPoll, StartUnitText(text));
}

QByteArray Poller::DispenserPollText() const
{
    const int k = pollKey == 2 ? 2 : 1;
    // The keypad's digit, then the last two characters of "FF" + waiting and the last three of
    // "FFF" + done, written in place: this runs every pass.
    QByteArray out("0FFFFF", 6);
    out[0] = char('0' + k);
    auto putRight = [&out](int value, qsizetype end, int width) {
        char digits[16];
        const auto [last, ec] = std::to_chars(std::begin(digits), std::end(digits), value);
        const qsizetype n = std::min<qsizetype>(last - digits, width);
        std::memcpy(out.data() + end - n, last - n, size_t(n));
    };
    // Trace for k 1, waiting 7, done 42: "1FFFFF" becomes "1F7FFF", then "1F7F42"; a value with
    // more digits than the width keeps only its last digits.
    putRight(keyWaiting[size_t(k)], 3, 2);
    putRight(keyDone[size_t(k)], 6, 3);
    return out;
}

std::optional<Link::Job> Poller::nextJob()
{
    for (;;) {
        switch (m_step) {
        case Step::Pause:
            if (m_passDone) {
                // The counter after the one just polled; past the last counter this is not a
                // counter, and Dispenser1 wraps it to the first.
                m_s.unitAddress = quint8(m_counter + 1);
                m_passDone = false;
            }
            // With the line not running, the link is left idle and the step stays Pause, so the
            // next call tries again.
            if (!m_comm.IsRunning())
                return std::nullopt;
            m_step = Step::Dispenser1;
            return Link::Job::wait(kPassPause);
        case Step::Dispenser1:
            if (logsCleared)
                logsCleared();
            // The operator's query may have left any address here.
            if (!Units::isCounter(m_s.unitAddress))
                m_s.unitAddress = Units::kFirstCounter;
            m_counter = m_s.unitAddress;
            m_pollText = DispenserPollText();
            m_s.unitAddress = Units::kDispenser1;
            if (unitPolled)
                unitPolled(Units::kDispenser1);
            m_step = Step::Dispenser2;
            return StartUnit(Units::kDispenser1, m_pollText);
        case Step::Dispenser2:
            m_s.unitAddress = Units::kDispenser2;
            if (unitPolled)
                unitPolled(Units::kDispenser2);
            // Flips between 1 and 2 each pass, even when the second dispenser is skipped; both
            // dispensers already got this pass's text.
            pollKey = 3 - pollKey;
            m_step = Step::Counter;
            if (!pollSecondDispenser || pollSecondDispenser())
                return StartUnit(Units::kDispenser2, m_pollText);
            break;
        case Step::Counter: {
            const quint8 u = m_counter;
            m_s.unitAddress = u;
            if (unitPolled)
                unitPolled(u);
            m_step = Step::Pause;
            m_passDone = true;
            // A unit past kMaxSilence is held at it, reported silent once and not polled; the loop
            // returns to Pause, so that pass ends without an endsPass poll.
            if (++m_s.unitSilence[u] > kMaxSilence) {
                m_s.unitSilence[u] = kMaxSilence;
                if (!std::exchange(m_s.unitSilentReported[u], true) && m_s.events)
                    m_s.events->onHallEvent(HallEvent::unitSilent(u, true));
                break;
            }
            Link::Job poll = StartUnit(u, "0000");
            poll.endsPass = true;
            return poll;
        }
        }
    }
}

void Poller::readmitSilentUnits()
{
    // Only a unit that has gone silent (two unanswered polls) is set back; one that missed a single poll
    // keeps its count.
    for (int u = Units::kFirstCounter; u <= Units::kLastCounter; ++u) {
        if (m_s.unitSilence[u] >= kMaxSilence)
            m_s.unitSilence[u] = 0;
    }
}

void Poller::setKeypadCounts(const KeypadCounts& counts)
{
    keyWaiting = counts.waiting;
    keyDone = counts.done;
}
