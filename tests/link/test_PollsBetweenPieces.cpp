// While a ticket prints, the counters are polled between its pieces and what their answers ask for goes
// out there too; nothing else comes between the pieces, and every piece is still acknowledged.
#include "LinkTestSupport.h"

#include "core/PortSettings.h"
#include "link/ControllerLink.h"
#include "platform/Clock.h"
#include "platform/SerialLine.h"
#include "platform/SettingsStore.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>

using namespace std::chrono_literals;

namespace {
constexpr int kPieces = 40;

// A controller that answers 1 ms after each frame: a poll with the unit's next scripted event or a plain
// report, any other frame with an acknowledgement in the name of the unit polled last.
class AnsweringLine : public FakeSerialLine
{
public:
    explicit AnsweringLine(Clock& clock) : m_clock(clock) {}
    bool write(const QByteArray& bytes) override
    {
        if (!FakeSerialLine::write(bytes))
            return false;
        written.push_back({m_clock.elapsedMs(), bytes});
        QByteArray answer;
        if (bytes.size() == Frame::kLength && bytes.mid(3, 2) == "EE") {
            m_lastPolled = quint8(bytes.mid(1, 2).toInt(nullptr, 16));
            if (silent.count(m_lastPolled))
                return true;
            auto& events = pending[m_lastPolled];
            const bool dispenser = m_lastPolled == 255 || m_lastPolled == 170;
            answer = unitFrame(m_lastPolled, dispenser ? "0B" : "00");
            if (!events.empty()) {
                answer = events.front();
                events.pop_front();
            }
        } else {
            answer = unitFrame(m_lastPolled, "XC");
        }
        m_clock.after(1ms, [this, answer] { deliver(answer); });
        return true;
    }

    struct Written
    {
        qint64 atMs;
        QByteArray frame;
        quint8 unit() const { return quint8(frame.mid(1, 2).toInt(nullptr, 16)); }
        QByteArray code() const { return frame.mid(3, 2); }
        bool isPoll() const { return frame.size() == Frame::kLength && code() == "EE"; }
        bool forCounter() const { return frame.mid(1, 2) == "5A" || (unit() >= 1 && unit() <= 4); }
    };
    std::vector<Written> written;
    std::map<quint8, std::deque<QByteArray>> pending;
    std::set<quint8> silent;

private:
    Clock& m_clock;
    quint8 m_lastPolled = 0;
};

// A press prints a ticket of kPieces pieces with their pauses, then the dispenser's "F3"; a counter's
// next number gets "E5" and its display, a counter's report "E1".
struct TicketHandlers : FrameHandlers
{
    LinkSink* sink = nullptr;
    std::vector<std::pair<int, int>> printed; // frames, acknowledged
    void OnDispenserKeys(const Frame& f) override
    {
        if (f.keyMaskLow() == 0)
            return;
        printTicket(f.address == 255 ? 254 : 253, "A");
        sink->SendCommand(f.address, "F3", "0000");
    }
    void printTicket(quint8 printer, const QByteArray& mark)
    {
        sink->SendTracked(
            [&] {
                for (int i = 0; i < kPieces; ++i) {
                    sink->SendCommand(printer, "F2",
                                      "8" + mark + QByteArray::number(i).rightJustified(7, '0'));
                    sink->WaitSeconds(20ms);
                }
            },
            [this](int frames, int acked) { printed.emplace_back(frames, acked); });
    }
    void OnNextNumber(const Frame& f) override
    {
        sink->SendCommand(f.address, "E5", "0007");
        sink->SendDirectText(f.address, "0007");
    }
    void OnUnitReport(const Frame& f) override { sink->SendCommand(f.address, "E1", "0000"); }
};

struct PollsBetweenPiecesTest : ::testing::Test
{
    FakeClock clock;
    AnsweringLine line{clock};
    PortSettings port;
    MemorySettingsStore settings;
    TicketHandlers handlers;
    std::unique_ptr<ControllerLink> link;

    PollsBetweenPiecesTest()
    {
        port.PortSpeedIndex = 7;
        link = std::make_unique<ControllerLink>(clock, line, port, settings, QStringLiteral("/dev/fake"));
        link->comm().OpenPort();
        handlers.sink = &link->sink();
        link->setHandlers(handlers);
    }
    // Where the ticket's pieces to this printer went out, by their index in line.written.
    std::vector<size_t> pieces(quint8 printer) const
    {
        std::vector<size_t> out;
        for (size_t i = 0; i < line.written.size(); ++i)
            if (line.written[i].unit() == printer && line.written[i].code() == "F2")
                out.push_back(i);
        return out;
    }
};
} // namespace

TEST_F(PollsBetweenPiecesTest, CountersArePolledAndAnsweredBetweenPiecesAndNothingElseComesBetween)
{
    line.pending[255].push_back(unitFrame(255, "0B", "010000000"));
    line.pending[3].push_back(unitFrame(3, "02"));
    ASSERT_TRUE(link->Start());
    clock.advance(130ms); // the pass's pause, the press heard: the ticket starts
    // A second ticket, queued while the first prints, waits for its end.
    handlers.printTicket(253, "B");
    clock.advance(5000ms);

    const auto first = pieces(254);
    const auto second = pieces(253);
    ASSERT_EQ(first.size(), size_t(kPieces));
    ASSERT_EQ(second.size(), size_t(kPieces));
    for (int i = 0; i < kPieces; ++i)
        EXPECT_EQ(line.written[first[size_t(i)]].frame.mid(6, 8),
                  "A" + QByteArray::number(i).rightJustified(7, '0'));
    // Between the first and the last piece only polls of the counters and their answers.
    std::map<quint8, std::vector<qint64>> polls;
    bool calledThree = false;
    for (size_t i = first.front() + 1; i < first.back(); ++i) {
        const auto& w = line.written[i];
        if (w.unit() == 254)
            continue;
        ASSERT_TRUE(w.forCounter()) << "frame " << w.frame.toStdString() << " between two pieces";
        if (w.isPoll()) {
            polls[w.unit()].push_back(w.atMs);
            // After a piece and its whole pause.
            const auto& before = line.written[i - 1];
            if (before.unit() == 254) {
                EXPECT_GE(w.atMs - before.atMs, 20);
            }
        }
        calledThree = calledThree || (w.unit() == 3 && w.code() == "E5");
    }
    EXPECT_TRUE(calledThree) << "the counter's answer waited for the ticket's end";
    for (quint8 u = 1; u <= 4; ++u) {
        ASSERT_GE(polls[u].size(), 2u) << "counter " << int(u);
        for (size_t k = 1; k < polls[u].size(); ++k)
            EXPECT_LE(polls[u][k] - polls[u][k - 1], 500) << "counter " << int(u);
    }
    // The first ticket's "F3", then the second ticket, whole.
    EXPECT_EQ(line.written[first.back() + 1].frame, FrameCodec::BuildCommandFrame(255, "F3", "0000"));
    EXPECT_GT(second.front(), first.back() + 1);
    for (size_t i = second.front(); i < second.back(); ++i)
        EXPECT_TRUE(line.written[i].unit() == 253 || line.written[i].forCounter());
    // Every piece was acknowledged, in the name of whichever unit was polled last.
    EXPECT_EQ(handlers.printed, (std::vector<std::pair<int, int>>{{kPieces, kPieces}, {kPieces, kPieces}}));
}

TEST_F(PollsBetweenPiecesTest, ACounterThatMissesAPollBetweenPiecesIsLeftToThePassesAndTheTicketGoesOn)
{
    line.pending[255].push_back(unitFrame(255, "0B", "010000000"));
    line.silent = {2, 4};
    ASSERT_TRUE(link->Start());
    clock.advance(3000ms);

    const auto first = pieces(254);
    ASSERT_EQ(first.size(), size_t(kPieces));
    std::map<quint8, int> polls;
    for (size_t i = first.front(); i < first.back(); ++i)
        if (line.written[i].isPoll())
            ++polls[line.written[i].unit()];
    // One unanswered poll each; the others are asked on.
    EXPECT_EQ(polls[2], 1);
    EXPECT_EQ(polls[4], 1);
    EXPECT_GE(polls[1], 3);
    EXPECT_GE(polls[3], 3);

    // With no counter answering, the ticket waits for them no longer than the limit and one poll.
    line.silent = {1, 2, 3, 4};
    line.pending[255].push_back(unitFrame(255, "0B", "010000000"));
    const size_t before = line.written.size();
    clock.advance(5000ms);
    std::vector<qint64> at;
    for (size_t i = before; i < line.written.size(); ++i)
        if (line.written[i].unit() == 254)
            at.push_back(line.written[i].atMs);
    ASSERT_EQ(at.size(), size_t(kPieces));
    for (size_t k = 1; k < at.size(); ++k)
        EXPECT_LE(at[k] - at[k - 1], (Link::kMostBetweenPieces + 260ms + 25ms).count()) << "piece " << k;
    // Every piece was acknowledged, in the name of whichever unit was polled last.
    EXPECT_EQ(handlers.printed, (std::vector<std::pair<int, int>>{{kPieces, kPieces}, {kPieces, kPieces}}));
}
