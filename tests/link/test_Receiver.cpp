/*
 * Tests that Receiver, given the characters of a controller line, assembles frames of the polled
 * unit named by state.unitAddress, sets ackReceived for valid ones, passes each valid frame to the
 * handler for its code and reports the answering unit through unitAnswered. Receiver keeps its
 * assembly state in the shared LinkState (rxBuffer, rxInFrame, rxEtxSeen, rxLog, unitSilence), so
 * one frame may arrive over many receive events. The fixture feeds one character per event. The
 * last test checks that cutting the stream differently gives the same frames, calls and buffers.
 */
#include "LinkTestSupport.h"

#include "link/Receiver.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {
// Members are built in declaration order, so state and handlers exist before the receiver that is
// given them.
struct ReceiverTest : ::testing::Test
{
    LinkState state;
    RecordingHandlers handlers;
    Receiver receiver{state, handlers};
    std::vector<quint8> present;

    ReceiverTest()
    {
        // present records every address unitAnswered reports, in order, so tests can check both
        // the units and how many times each was reported.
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
        // Both are reset each round: ackReceived stays true from the previous frame, and without
        // the reset the check below would pass on that earlier frame.
        state.unitAddress = 3;
        state.ackReceived = false;
        feed(unitFrame(3, code, "000001234"));
        ASSERT_FALSE(handlers.calls.empty()) << code;
        EXPECT_EQ(handlers.calls.back().handler, QByteArray(code));
        EXPECT_EQ(handlers.calls.back().rxAddress, 3);
        EXPECT_EQ(handlers.calls.back().frame, unitFrame(3, code, "000001234"));
        EXPECT_TRUE(state.ackReceived) << code;
    }
    // One call per code: no frame was dispatched twice and none was lost.
    EXPECT_EQ(handlers.calls.size(), std::size(codes));
}

TEST_F(ReceiverTest, UnitReportMarksPresenceAndClearsSilence)
{
    state.unitAddress = 1;
    // A nonzero count is set first so the check below shows that the answer reset it to zero.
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
    // The character is set to '1' if it was '0' and to '0' otherwise, so it differs whatever it
    // was.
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
    // Each rejected frame must also leave rxBuffer empty, so none of its bytes carry into the next
    // frame.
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
    // The frame is built with FrameCodec's own checksum, so only its length separates it from the
    // frames the handlers take.
    const QByteArray frame =
        FrameCodec::STX + body + FrameCodec::Hex2(FrameCodec::CommandChecksum(body)) + FrameCodec::ETX;
    ASSERT_EQ(frame.size(), 15);
    feed(frame);
    EXPECT_TRUE(state.ackReceived);
    EXPECT_TRUE(handlers.calls.empty());
    EXPECT_TRUE(present.empty());
}

// "XV" is acknowledged and its unit reported, but the frame stays in rxBuffer. "ZZ" is also
// acknowledged, but it empties the buffer. Neither calls a handler.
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

    // The flag is cleared first so the check shows that "XC" set it.
    state.rxEtxSeen = false;
    feed(unitFrame(2, "XC"));
    EXPECT_TRUE(state.rxEtxSeen);
}

TEST_F(ReceiverTest, StxInMidFrameStartsAgain)
{
    state.unitAddress = 255;
    const QByteArray good = unitFrame(255, "0B", "010000000");
    // The first nine characters begin a frame that is never finished. The STX of the full copy
    // starts assembly over, so the frame is dispatched exactly once.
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
    // After the overflow at most one character is kept and no frame is open, so characters that
    // follow are ignored until the next STX.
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
    // Neither the 100 'Z's nor the two ETX characters open a frame. The rxLog bound shows that the
    // log kept no more than one frame's worth of characters.
    feed(QByteArray(100, 'Z') + QByteArray("\x03\x03") + unitFrame(4, "04", "000000012"));
    ASSERT_EQ(handlers.calls.size(), 1u);
    EXPECT_EQ(handlers.calls[0].handler, QByteArray("04"));
    EXPECT_LE(state.rxLog.size(), 18);
}

// However the port cuts the stream into receive events, the same frames reach the same handlers and the
// buffers stand the same after every piece: a healthy line delivers whole frames in one event, a slow one a
// character at a time, and a noisy one anything between.
TEST(ReceiverChunks, HowTheStreamIsCutChangesNothing)
{
    // A fixed seed makes the pieces and cut points the same on every run, so a failing piece index
    // can be reproduced.
    QRandomGenerator rng(20261214);
    const quint8 polled = 2;
    auto piece = [&rng]() -> QByteArray {
        switch (rng.bounded(6)) {
        case 0:
            return unitFrame(polled, "02");
        case 1:
            return unitFrame(polled, "04", "000000012");
        case 2:
            return unitFrame(3, "00"); // another unit's
        case 3: // a frame cut short; whatever follows goes on from there
            // The frame keeps between 1 and 15 of its leading characters, so the next piece lands
            // in the middle of an open frame.
            return unitFrame(polled, "01").left(int(rng.bounded(1, 16)));
        case 4: { // noise, frame marks included, up to well past a frame's length
            QByteArray noise;
            const int n = int(rng.bounded(60));
            for (int i = 0; i < n; ++i) {
                const quint32 r = rng.bounded(20);
                // STX and ETX each come up about one time in twenty; the rest are characters from
                // '0' to 'W'.
                noise += r == 0 ? char(FrameCodec::STX) : r == 1 ? char(FrameCodec::ETX) : char('0' + rng.bounded(40));
            }
            return noise;
        }
        default: // a frame that runs on past the limit
            // Between 10 and 39 characters follow the STX, which goes past the 18-character limit
            // tested above.
            return QByteArray(1, FrameCodec::STX) + QByteArray(int(rng.bounded(10, 40)), 'A');
        }
    };

    struct Run
    {
        LinkState state;
        RecordingHandlers handlers;
        Receiver receiver{state, handlers};
        std::vector<quint8> present;
        explicit Run(quint8 unit)
        {
            state.unitAddress = unit;
            receiver.unitAnswered = [this](quint8 a) { present.push_back(a); };
        }
    };
    // All three runs get the same bytes: whole holds each piece in one event, single gets one
    // character per event, and chunked gets random slices of 1 to 29 characters.
    Run whole(polled), single(polled), chunked(polled);
    for (int i = 0; i < 400; ++i) {
        const QByteArray bytes = piece();
        whole.receiver.OnCommReceive(bytes);
        for (char c : bytes)
            single.receiver.OnCommReceive(QByteArray(1, c));
        // Slice lengths come from the same generator as the pieces, so they are also fixed by the
        // seed.
        for (qsizetype at = 0; at < bytes.size();) {
            const qsizetype n = qsizetype(rng.bounded(1, 30));
            chunked.receiver.OnCommReceive(bytes.mid(at, n));
            at += n;
        }
        // The states are compared after every piece, so a difference is pinned to the piece that
        // caused it and is not hidden by a later reset.
        for (const Run* r : {&whole, &chunked}) {
            ASSERT_EQ(r->state.rxLog, single.state.rxLog) << "piece " << i;
            ASSERT_EQ(r->state.rxBuffer, single.state.rxBuffer) << "piece " << i;
            ASSERT_EQ(r->state.rxInFrame, single.state.rxInFrame) << "piece " << i;
            ASSERT_EQ(r->handlers.calls.size(), single.handlers.calls.size()) << "piece " << i;
        }
    }

    // Requiring more than 50 calls keeps the call-by-call comparison from passing on only a few
    // frames.
    ASSERT_GT(single.handlers.calls.size(), 50u);
    for (const Run* r : {&whole, &chunked}) {
        for (size_t i = 0; i < single.handlers.calls.size(); ++i) {
            EXPECT_EQ(r->handlers.calls[i].handler, single.handlers.calls[i].handler) << i;
            EXPECT_EQ(r->handlers.calls[i].frame, single.handlers.calls[i].frame) << i;
        }
        EXPECT_EQ(r->present, single.present);
    }
}
