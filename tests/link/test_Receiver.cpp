#include "LinkTestSupport.h"

#include "link/Receiver.h"

#include <gtest/gtest.h>

namespace {
struct ReceiverTest : ::testing::Test
{
    LinkState state;
    RecordingHandlers handlers;
    Receiver receiver{state, handlers};
    std::vector<quint8> present;

    ReceiverTest()
    {
        receiver.unitAnswered = [this](quint8 a) { present.push_back(a); };
    }
    void feed(const QByteArray& bytes)
    {
        // One character per receive event, as the port delivers them.
        for (char c : bytes)
            receiver.OnCommReceive(QByteArray(1, c));
    }
};
} // namespace

TEST_F(ReceiverTest, DispatchesEachCodeToItsHandler)
{
    const char* codes[] = {"00", "01", "02", "03", "04", "0B", "CA"};
    for (const char* code : codes) {
        state.unitAddress = 3;
        state.ackReceived = false;
        feed(unitFrame(3, code, "000001234"));
        ASSERT_FALSE(handlers.calls.empty()) << code;
        EXPECT_EQ(handlers.calls.back().handler, QByteArray(code));
        EXPECT_EQ(handlers.calls.back().rxAddress, 3);
        EXPECT_EQ(handlers.calls.back().frame, unitFrame(3, code, "000001234"));
        EXPECT_TRUE(state.ackReceived) << code;
    }
    EXPECT_EQ(handlers.calls.size(), std::size(codes));
}

TEST_F(ReceiverTest, UnitReportMarksPresenceAndClearsSilence)
{
    state.unitAddress = 1;
    state.unitSilence[1] = 2;
    feed(unitFrame(1, "00"));
    ASSERT_EQ(handlers.calls.size(), 1u);
    EXPECT_EQ(handlers.calls[0].rxAddress, 1);
    EXPECT_EQ(present, std::vector<quint8>{1});
    EXPECT_EQ(state.unitSilence[1], 0);
    EXPECT_EQ(state.rxLog, unitFrame(1, "00"));
}

TEST_F(ReceiverTest, DropsWhatIsNotAValidFrameOfThePolledUnit)
{
    state.unitAddress = 1;
    QByteArray badSum = unitFrame(1, "00");
    badSum[14] = badSum[14] == '0' ? '1' : '0';
    QByteArray notHex = unitFrame(1, "00");
    notHex[15] = 'G';
    const QByteArray rejected[] = {
        unitFrame(2, "00"), // another unit's frame
        badSum,
        notHex,
        QByteArray("\x02\x03"),
        QByteArray("\x02"
                   "0\x03"),
    };
    for (const auto& frame : rejected) {
        feed(frame);
        EXPECT_FALSE(state.ackReceived) << frame.toHex().constData();
        EXPECT_TRUE(state.rxBuffer.isEmpty());
    }
    EXPECT_TRUE(handlers.calls.empty());
    EXPECT_TRUE(present.empty());
}

TEST_F(ReceiverTest, ShortValidFrameAcknowledgesButCallsNoHandler)
{
    state.unitAddress = 1;
    // STX, address, code, seven data characters, checksum, ETX: fifteen characters.
    const QByteArray body = "0100"
                            "0000000";
    const QByteArray frame =
        FrameCodec::STX + body + FrameCodec::Hex2(FrameCodec::CommandChecksum(body)) + FrameCodec::ETX;
    ASSERT_EQ(frame.size(), 15);
    feed(frame);
    EXPECT_TRUE(state.ackReceived);
    EXPECT_TRUE(handlers.calls.empty());
    EXPECT_TRUE(present.empty());
}

TEST_F(ReceiverTest, IgnoredCodesKeepTheBufferUnknownCodesEmptyIt)
{
    state.unitAddress = 2;
    feed(unitFrame(2, "XV"));
    EXPECT_TRUE(state.ackReceived);
    EXPECT_EQ(present, std::vector<quint8>{2});
    EXPECT_EQ(state.rxBuffer, unitFrame(2, "XV"));

    state.ackReceived = false;
    feed(unitFrame(2, "ZZ"));
    EXPECT_TRUE(state.ackReceived);
    EXPECT_TRUE(state.rxBuffer.isEmpty());
    EXPECT_TRUE(handlers.calls.empty());

    state.rxEtxSeen = false;
    feed(unitFrame(2, "XC"));
    EXPECT_TRUE(state.rxEtxSeen);
}

TEST_F(ReceiverTest, StxInMidFrameStartsAgain)
{
    state.unitAddress = 255;
    const QByteArray good = unitFrame(255, "0B", "010000000");
    feed(good.left(9) + good);
    ASSERT_EQ(handlers.calls.size(), 1u);
    EXPECT_EQ(handlers.calls[0].frame, good);
    EXPECT_EQ(present, std::vector<quint8>{255});
}

TEST_F(ReceiverTest, EighteenCharactersWithoutEtxDropTheFrameUntilTheNextStx)
{
    state.unitAddress = 1;
    const QByteArray good = unitFrame(1, "02");
    // STX and seventeen more characters: over the limit.
    feed(QByteArray(1, FrameCodec::STX) + QByteArray(17, '0'));
    EXPECT_LE(state.rxBuffer.size(), 1);
    EXPECT_FALSE(state.rxInFrame);
    // The body of a good frame without its STX is not assembled.
    feed(good.mid(1));
    EXPECT_TRUE(handlers.calls.empty());
    EXPECT_FALSE(state.ackReceived);
    // The next STX starts afresh.
    feed(good);
    ASSERT_EQ(handlers.calls.size(), 1u);
    EXPECT_EQ(handlers.calls[0].handler, QByteArray("02"));
}

TEST_F(ReceiverTest, GarbageBeforeAFrameIsHarmless)
{
    state.unitAddress = 4;
    feed(QByteArray(100, 'Z') + QByteArray("\x03\x03") + unitFrame(4, "04", "000000012"));
    ASSERT_EQ(handlers.calls.size(), 1u);
    EXPECT_EQ(handlers.calls[0].handler, QByteArray("04"));
    EXPECT_LE(state.rxLog.size(), 18);
}
