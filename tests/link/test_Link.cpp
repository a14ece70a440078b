#include "LinkTestSupport.h"

#include "core/PortSettings.h"
#include "link/ControllerLink.h"
#include "platform/Clock.h"
#include "platform/SerialLine.h"
#include "platform/SettingsStore.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
// At 38400 bits per second a command frame takes 5 ms on the wire; the answer may come 250 ms later.
constexpr auto kAckLimit = 255ms;

struct LinkTest : ::testing::Test
{
    // Just before midnight: every wait below crosses it and must still end on time.
    FakeClock clock{QDateTime(QDate(2026, 12, 4), QTime(23, 59, 59, 950))};
    FakeSerialLine line;
    PortSettings port;
    MemorySettingsStore settings;
    std::unique_ptr<ControllerLink> link;
    size_t seen = 0;

    LinkTest()
    {
        port.PortSpeedIndex = 7;
        link = std::make_unique<ControllerLink>(clock, line, port, settings, QStringLiteral("/dev/fake"));
        link->comm().OpenPort();
    }
    // The frames written since the last call.
    std::vector<QByteArray> sent()
    {
        std::vector<QByteArray> out(line.writes.begin() + std::ptrdiff_t(seen), line.writes.end());
        seen = line.writes.size();
        return out;
    }
    QByteArray sentOne()
    {
        const auto s = sent();
        return s.size() == 1 ? s[0] : QByteArray("<" + QByteArray::number(qulonglong(s.size())) + " frames>");
    }
    void answer(quint8 address, const char* code, const QByteArray& data = "000000000")
    {
        line.deliver(unitFrame(address, code, data));
    }
    static QByteArray poll(quint8 address, const QByteArray& data)
    {
        return FrameCodec::BuildCommandFrame(address, "EE", data);
    }
    // One pass in which the dispensers answer; returns the counter polled (0 if none).
    int pass(bool counterAnswers)
    {
        clock.advance(100ms);
        if (sentOne().mid(1, 4) != "FFEE")
            return -1;
        answer(255, "0B");
        if (sentOne().mid(1, 4) != "AAEE")
            return -1;
        answer(170, "0B");
        const auto s = sent();
        if (s.empty())
            return 0;
        const int unit = s[0].mid(1, 2).toInt(nullptr, 16);
        if (counterAnswers)
            answer(quint8(unit), "00");
        else
            clock.advance(kAckLimit);
        return unit;
    }
};
} // namespace

TEST_F(LinkTest, PassOrderAndAlternatingKeypadCounts)
{
    link->poller().keyWaiting = {0, 5, 123};
    link->poller().keyDone = {0, 12, 7};
    ASSERT_TRUE(link->Start());
    clock.advance(99ms);
    EXPECT_TRUE(sent().empty());
    clock.advance(1ms);
    // Keypad 1: digit 1, 5 waiting as "F5", 12 done as "F12", padded to seven.
    EXPECT_EQ(sentOne(), poll(255, "001F5F120"));
    answer(255, "0B");
    EXPECT_EQ(sentOne(), poll(170, "001F5F120"));
    answer(170, "0B");
    EXPECT_EQ(sentOne(), poll(1, "000000000"));
    answer(1, "00");
    EXPECT_TRUE(sent().empty()) << "the pause comes before the next pass";

    clock.advance(100ms);
    // Keypad 2: 123 waiting travels as its last two digits.
    EXPECT_EQ(sentOne(), poll(255, "00223FF70"));
    answer(255, "0B");
    EXPECT_EQ(sentOne(), poll(170, "00223FF70"));
    answer(170, "0B");
    EXPECT_EQ(sentOne(), poll(2, "000000000"));
    answer(2, "00");
    EXPECT_EQ(pass(true), 3);
    EXPECT_EQ(pass(true), 4);
    EXPECT_EQ(pass(true), 1);
}

TEST_F(LinkTest, SilentCountersAreLeftOutUntilTheyAnswerOrAreReadmitted)
{
    ASSERT_TRUE(link->Start());
    std::vector<int> polled;
    for (int i = 0; i < 12; ++i)
        polled.push_back(pass(false));
    // Each counter is polled twice without an answer, then only the dispensers are.
    EXPECT_EQ(polled, (std::vector<int>{1, 2, 3, 4, 1, 2, 3, 4, 0, 0, 0, 0}));

    // Unit 3 answers the operator's query: it is polled again from its next turn on.
    link->AskCPU(3);
    clock.advance(100ms);
    EXPECT_EQ(sentOne(), FrameCodec::BuildCommandFrame(3, "EE", "1234"));
    answer(3, "00");
    EXPECT_EQ(link->state().unitSilence[3], 0);
    EXPECT_EQ(sentOne().mid(1, 4), QByteArray("FFEE"));
    answer(255, "0B");
    EXPECT_EQ(sentOne().mid(1, 4), QByteArray("AAEE"));
    answer(170, "0B");
    // The query also made unit 3 the counter of this pass.
    EXPECT_EQ(sentOne(), poll(3, "000000000"));
    clock.advance(kAckLimit);
    polled.clear();
    for (int i = 0; i < 4; ++i)
        polled.push_back(pass(false));
    EXPECT_EQ(polled, (std::vector<int>{0, 0, 0, 3}));

    // The auto-save tick readmits every counter.
    link->poller().readmitSilentUnits();
    polled.clear();
    for (int i = 0; i < 4; ++i)
        polled.push_back(pass(true));
    std::sort(polled.begin(), polled.end());
    EXPECT_EQ(polled, (std::vector<int>{1, 2, 3, 4}));

    // Only counts that reached 2 are set back; a unit that missed one poll keeps its count.
    link->state().unitSilence = {0, 1, 2, 3, 0};
    link->poller().readmitSilentUnits();
    EXPECT_EQ(link->state().unitSilence[1], 1);
    EXPECT_EQ(link->state().unitSilence[2], 0);
    EXPECT_EQ(link->state().unitSilence[3], 0);
}

TEST_F(LinkTest, AnswerLimitIsAQuarterSecondAfterTheFrame)
{
    std::vector<bool> finished;
    QObject::connect(&link->link(), &Link::sendFinished,
                     [&](const QByteArray&, bool ack) { finished.push_back(ack); });
    ASSERT_TRUE(link->Start());
    clock.advance(100ms);
    EXPECT_EQ(sentOne().mid(1, 2), QByteArray("FF"));
    clock.advance(kAckLimit - 1ms);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(link->link().state(), Link::State::AwaitingAck);
    clock.advance(1ms);
    EXPECT_EQ(sentOne().mid(1, 2), QByteArray("AA"));
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_FALSE(finished[0]);

    // A late answer of the previous unit is not the answer of this one.
    answer(255, "0B");
    EXPECT_EQ(link->link().state(), Link::State::AwaitingAck);
    answer(170, "XV");
    EXPECT_EQ(sentOne().mid(1, 2), QByteArray("01"));
    EXPECT_TRUE(finished[1]);
}

TEST_F(LinkTest, FrameArrivingWhileTheHostWaitsToSendAcknowledgesThatSend)
{
    ASSERT_TRUE(link->Start());
    const QByteArray reply = unitFrame(255, "0B");
    clock.advance(50ms);
    line.deliver(reply.left(5)); // the controller is talking
    clock.advance(50ms);
    EXPECT_EQ(link->link().state(), Link::State::Holding);
    EXPECT_TRUE(sent().empty());
    line.deliver(reply.mid(5));
    clock.advance(199ms);
    EXPECT_TRUE(sent().empty());
    clock.advance(1ms);
    // The poll goes out after the hold and is already answered: the next poll follows at once.
    const auto s = sent();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].mid(1, 4), QByteArray("FFEE"));
    EXPECT_EQ(s[1].mid(1, 4), QByteArray("AAEE"));
}

namespace {
struct AnsweringHandlers : RecordingHandlers
{
    LinkSink* sink = nullptr;
    void OnDispenserKeys(const Frame& f) override
    {
        note("0B", f);
        sink->SendCommand(f.address, "F3", "0000");
        sink->WaitSeconds(200ms);
        sink->SendCommand(254, "F5", "0001");
    }
};
} // namespace

TEST_F(LinkTest, HandlerFramesGoOutBeforeTheNextPoll)
{
    AnsweringHandlers handlers;
    handlers.sink = &link->sink();
    link->setHandlers(handlers);
    ASSERT_TRUE(link->Start());
    clock.advance(100ms);
    sent();
    answer(255, "0B", "010000000");
    EXPECT_EQ(sentOne(), FrameCodec::BuildCommandFrame(255, "F3", "0000"));
    answer(255, "XC");
    clock.advance(199ms);
    EXPECT_TRUE(sent().empty());
    clock.advance(1ms);
    EXPECT_EQ(sentOne(), FrameCodec::BuildCommandFrame(254, "F5", "0001"));
    answer(255, "XC");
    EXPECT_EQ(sentOne().mid(1, 4), QByteArray("AAEE"));
}

TEST_F(LinkTest, ClosedPortFailsEverySendAtOnce)
{
    std::vector<bool> finished;
    QObject::connect(&link->link(), &Link::sendFinished,
                     [&](const QByteArray&, bool ack) { finished.push_back(ack); });
    link->comm().ClosePort();
    link->sink().SendCommand(1, "E1", "0000");
    link->sink().SendDirectText(1, "0001");
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_FALSE(finished[0]);
    EXPECT_TRUE(line.writes.empty());

    line.openSucceeds = false;
    EXPECT_FALSE(link->Start());
    EXPECT_TRUE(link->comm().IsRunning());
}

TEST_F(LinkTest, VanishedDeviceIsReopenedWhenItComesBack)
{
    int lost = 0;
    std::vector<QString> recovered;
    QObject::connect(link.get(), &ControllerLink::portLost, [&] { ++lost; });
    QObject::connect(link.get(), &ControllerLink::lineRecovered,
                     [&](const QString& device) { recovered.push_back(device); });
    ASSERT_TRUE(link->Start());
    EXPECT_EQ(pass(true), 1);
    clock.advance(100ms);
    line.openSucceeds = false; // the adapter is pulled and stays away
    line.vanish();
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(link->comm().IsRunning());
    EXPECT_FALSE(link->comm().PortOpened);
    sent();
    const int opensBefore = line.opens;
    clock.advance(10s);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(link->link().state(), Link::State::Idle);
    EXPECT_GE(line.opens - opensBefore, 4) << "tried every few seconds";
    EXPECT_TRUE(recovered.empty());

    line.openSucceeds = true; // plugged in again: polling resumes within a few seconds, unasked
    clock.advance(LineRecovery::kRetryInterval);
    ASSERT_EQ(recovered.size(), 1u);
    EXPECT_EQ(recovered[0], QStringLiteral("/dev/fake"));
    EXPECT_TRUE(link->comm().IsRunning());
    EXPECT_GT(pass(true), 0) << "a whole pass: dispensers and a counter";
    EXPECT_FALSE(link->recovery().waiting());
}

TEST_F(LinkTest, LostLineWaitsForStartWhenStoppedOrStartedByHand)
{
    ASSERT_TRUE(link->Start());
    EXPECT_EQ(pass(true), 1);
    // Lost while stopped: nothing was running, so nothing is started behind the operator's back.
    link->Stop();
    clock.advance(1s);
    line.vanish();
    EXPECT_FALSE(link->recovery().waiting());
    clock.advance(10s);
    EXPECT_FALSE(link->comm().IsRunning());

    // Lost while running, then Stop: the retries end.
    ASSERT_TRUE(link->Start());
    line.openSucceeds = false;
    line.vanish();
    EXPECT_TRUE(link->recovery().waiting());
    link->Stop();
    EXPECT_FALSE(link->recovery().waiting());
    line.openSucceeds = true;
    clock.advance(10s);
    EXPECT_FALSE(link->comm().IsRunning());
    EXPECT_EQ(clock.pendingCount(), 0u) << "nothing left ticking";

    // Start still works as before.
    ASSERT_TRUE(link->Start());
    sent();
    EXPECT_GT(pass(true), 0);
}

TEST_F(LinkTest, MaintenanceButtons)
{
    link->AskCPU(7);
    EXPECT_EQ(link->state().unitAddress, 7);
    EXPECT_EQ(sentOne(), FrameCodec::BuildCommandFrame(7, "EE", "1234"));
    clock.advance(kAckLimit);
    EXPECT_EQ(link->state().rxAddress, 12) << "set once the query has been sent";

    link->Emergy();
    const auto s = sent();
    QByteArray joined;
    for (const auto& b : s)
        joined += b;
    EXPECT_EQ(s.size(), 10u) << "one character per write";
    EXPECT_EQ(joined, QByteArray("\x02"
                                 "5A01\x1a"
                                 "234\x03"));
    EXPECT_EQ(link->comm().sendLog(), joined);
}

namespace {
struct TicketRecorder : RecordingHandlers
{
    std::vector<std::pair<int, quint8>> tickets;
    void IssueTicket(int key, quint8 dispenser) override { tickets.emplace_back(key, dispenser); }
};
} // namespace

TEST_F(LinkTest, TestPrinterIssuesATicketAtEachDispenserAndLeavesTheSecondOnRecord)
{
    TicketRecorder handlers;
    link->setHandlers(handlers);
    link->state().rxAddress = 3;
    link->TestPrinter(2);
    EXPECT_EQ(handlers.tickets, (std::vector<std::pair<int, quint8>>{{2, 255}, {2, 170}}));
    EXPECT_EQ(link->state().rxAddress, 170);
}

TEST_F(LinkTest, DispenserPollsCarryTheKeypadCountsOfTheQueues)
{
    QueueState queues;
    queues.InitDefault();
    for (int i = 0; i < 3; ++i)
        queues.KeyQueue[1].append("000" + QByteArray::number(i + 1));
    queues.KeyQueue[1].State[1] = QueueRecord::Done;
    queues.KeyQueue[2].append("0001");
    link->poller().setKeypadCounts(queues.countKeypads());
    ASSERT_TRUE(link->Start());
    clock.advance(100ms);
    // Keypad 1: two waiting, one done.
    EXPECT_EQ(sentOne(), poll(255, "001F2FF10"));
}

// Each send is reported as a value once it has ended: the unit, what was said as it was handed over, the
// bytes on the line and whether it was answered, never went out or went unanswered.
TEST_F(LinkTest, EachSendIsReportedWithItsUnitWhatItSaidAndHowItEnded)
{
    std::vector<SendReport> reports;
    QObject::connect(&link->link(), &Link::sendReported, [&](const SendReport& r) { reports.push_back(r); });
    link->sink().SendCommand(254, "F2", "8ABCDEFGH");
    answer(0, "XC"); // a printer's piece: the controller answers for it
    link->sink().SendDirectText(2, "0042");
    clock.advance(kAckLimit);
    link->sink().SendBoardText("0003", "AD", "042 2");
    answer(0, "XC");
    link->comm().ClosePort();
    link->sink().SendCommand(1, "E1", "0000");
    const QByteArray pollText = Poller::StartUnitText(link->poller().DispenserPollText());
    ASSERT_TRUE(link->Start());
    clock.advance(100ms);
    answer(255, "XV");

    using K = SendReport::Kind;
    using O = SendReport::Outcome;
    struct Want
    {
        K kind;
        quint8 address;
        int board;
        QByteArray code;
        QByteArray text;
        O outcome;
    };
    const Want want[] = {
        {K::Command, 254, 0, "F2", "8ABCDEFGH", O::Acknowledged},
        {K::DirectText, 2, 0, "5A", "0042", O::Unanswered},
        {K::Board, 0, 3, "AD", "042 2", O::Acknowledged},
        {K::Command, 1, 0, "E1", "0000", O::NotSent},
        {K::Command, 255, 0, "EE", pollText, O::Acknowledged},
    };
    ASSERT_GE(reports.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        const SendReport& r = reports[i];
        EXPECT_EQ(r.kind, want[i].kind) << i;
        EXPECT_EQ(r.address, want[i].address) << i;
        EXPECT_EQ(r.board, want[i].board) << i;
        EXPECT_EQ(r.code, want[i].code) << i;
        EXPECT_EQ(r.text, want[i].text) << i;
        EXPECT_EQ(r.outcome, want[i].outcome) << i;
        EXPECT_EQ(r.acknowledged(), want[i].outcome == O::Acknowledged) << i;
        EXPECT_EQ(r.wentOut(), want[i].outcome != O::NotSent) << i;
    }
    EXPECT_EQ(reports[0].frame, FrameCodec::BuildCommandFrame(254, "F2", "8ABCDEFGH"));
    EXPECT_EQ(reports[1].frame, FrameCodec::BuildDirectTextFrame(2, "0042"));
    EXPECT_EQ(reports[2].frame, line.writes[2]);
}
