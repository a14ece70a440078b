#pragma once

#include "core/QueueState.h"
#include "core/Units.h"
#include "link/Link.h"

#include <QByteArray>

#include <array>
#include <functional>
#include <optional>

struct LinkState;
class mComm;

// The polling loop: every pass pauses 0.1 s, then polls dispenser 255, dispenser 170 and one counter
// unit in turn. It hands the link one job at a time, when the link asks, so a handler's answers always
// go out before the next poll.
class Poller
{
public:
    static constexpr auto kPassPause = 100ms;
    // The two dispensers of a pass, under the names the main window's wiring uses.
    static constexpr quint8 kDispenser1 = Units::kDispenser1;
    static constexpr quint8 kDispenser2 = Units::kDispenser2;
    // A counter unit that missed this many polls in a row is left out until it speaks again.
    static constexpr quint8 kMaxSilence = 2;

    Poller(LinkState& state, mComm& comm, Link& link);

    // Before each poll of a unit: its presence mark goes off until it answers.
    std::function<void(quint8 address)> unitPolled;
    // Start of a pass: the send and receive logs are emptied.
    std::function<void()> logsCleared;
    // Whether the second dispenser is installed (its presence box is shown).
    std::function<bool()> pollSecondDispenser;

    // Starts the loop (Start); it runs while the run flag is set.
    void RunMain();
    std::optional<Link::Job> nextJob();

    QByteArray DispenserPollText() const;
    static QByteArray StartUnitText(const QByteArray& text);
    Link::Job StartUnit(quint8 address, const QByteArray& text) const;

    // The auto-save tick lets silent units be polled again.
    void readmitSilentUnits();
    // The watch tick's counts of the keypad queues, which the dispenser polls carry.
    void setKeypadCounts(const KeypadCounts& counts);

    std::array<int, 3> keyWaiting{};
    std::array<int, 3> keyDone{};
    int pollKey = 1;

private:
    enum class Step
    {
        Pause,
        Dispenser1,
        Dispenser2,
        Counter
    };

    LinkState& m_s;
    mComm& m_comm;
    Link& m_link;
    Step m_step = Step::Pause;
    bool m_passDone = false;
    quint8 m_counter = 1;
    QByteArray m_pollText;
};
