// The simulator's counter staff and dispensers on a line without a pseudo-terminal: the host's frames
// go in through receiveFromHost, the answers come out at once, and the staff's time is a fake one.
#include "HallSimulator.h"
#include "link/FrameCodec.h"

#include <gtest/gtest.h>

namespace {
struct Line
{
    Line()
    {
        sim.setTimeSource([this] { return nowMs; });
        sim.attach([this](const QByteArray& bytes) { answer += bytes; });
        QObject::connect(&sim, &HallSimulator::hallEvent, [this](const QString& e) { events << e; });
    }
    // The unit's answer to a poll: its code and data.
    std::pair<QByteArray, QByteArray> poll(quint8 unit)
    {
        answer.clear();
        sim.receiveFromHost(FrameCodec::BuildCommandFrame(unit, "EE", "0000"));
        const SimCodec::HostFrame f = SimCodec::parse(answer);
        EXPECT_EQ(f.kind, SimCodec::HostFrame::Kind::Command) << answer.toHex(' ').constData();
        EXPECT_EQ(f.address, unit);
        return {f.code, f.data};
    }
    void send(const QByteArray& frame) { sim.receiveFromHost(frame); }

    HallSimulator sim;
    qint64 nowMs = 0;
    QByteArray answer;
    QStringList events;
};
} // namespace

// Idle staff ask for the next number when their display shows the waiting mark, serve the number the
// host gives them, then finish it or send it on, and report idle again.
TEST(Staff, AskServeAndFinishOrTransfer)
{
    for (quint32 round = 0; round < 12; ++round) {
        Line line;
        line.sim.setRandomFaults(0, round + 1); // another draw of service times and choices each round
        EXPECT_EQ(line.poll(2).first, QByteArray("00"));
        line.nowMs = 2000;
        line.sim.serveCounters();
        EXPECT_EQ(line.poll(2).first, QByteArray("00")) << "no waiting mark: the staff wait";

        line.send(FrameCodec::BuildDirectTextFrame(2, QByteArray("\x1A   ")));
        line.sim.serveCounters();
        EXPECT_EQ(line.poll(2).first, QByteArray("02"));
        line.send(FrameCodec::BuildCommandFrame(2, "E5", "0007"));
        EXPECT_EQ(line.poll(2).first, QByteArray("XV")) << "serving: nothing to report";

        for (int look = 0; look < 20; ++look) {
            line.nowMs += 700;
            line.sim.serveCounters();
        }
        const auto [code, data] = line.poll(2);
        ASSERT_TRUE(code == "04" || code == "03") << code.constData();
        EXPECT_EQ(data.right(4), QByteArray("0007"));
        if (code == "03") {
            const int target = data.mid(2, 2).toInt(nullptr, 16);
            EXPECT_TRUE(target >= 1 && target <= 4 && target != 2) << target;
        }
        EXPECT_EQ(line.poll(2).first, QByteArray("00"));
        EXPECT_TRUE(line.events.contains(QStringLiteral("counter 2 asks for the next number")));
        EXPECT_TRUE(line.events.contains(QStringLiteral("counter 2 is told to call 0007")));
    }
}

// A key press waits at its dispenser until the dispenser is polled, is reported once, and the printer
// beside it acknowledges the host's frames with the address the host polled.
TEST(Staff, DispenserKeysAndAcknowledgements)
{
    Line line;
    EXPECT_EQ(line.poll(255), std::make_pair(QByteArray("0B"), QByteArray("000000000")));
    line.sim.pressDispenserKey(255, 2);
    line.sim.pressDispenserKey(255, 10);
    EXPECT_EQ(line.poll(255).second, QByteArray("020000000"));
    EXPECT_EQ(line.poll(255).second, QByteArray("000200000"));
    EXPECT_EQ(line.poll(255).second, QByteArray("000000000"));
    EXPECT_TRUE(line.events.contains(QStringLiteral("a customer presses key 10 at dispenser 255")));

    line.answer.clear();
    line.send(FrameCodec::BuildCommandFrame(254, "F2", "8ABCDEFGH"));
    const SimCodec::HostFrame ack = SimCodec::parse(line.answer);
    EXPECT_EQ(ack.kind, SimCodec::HostFrame::Kind::Command);
    EXPECT_EQ(ack.address, 255) << "the acknowledgement carries the address the host expects";
    EXPECT_EQ(line.sim.devices().pendingText(254), QByteArray("ABCDEFGH"));
}
