// The guide board's running messages over a day on the fake clock: the start-up message, the calls, the
// empty hall, a silent unit coming back, closing time and the operator's own message, each frame checked
// against its golden bytes and decoded back to text and colours by the simulator's own board 4.
#include "FakeHall.h"
#include "Golden.h"

#include "boardtext/GuideBoard.h"
#include "boardtext/MessageFiles.h"
#include "branch/GuideRunner.h"
#include "queue/Displays.h"
#include "schedule/WorkingHours.h"

#include <QFile>

#include <gtest/gtest.h>

#include <vector>

namespace {
constexpr quint32 kRed = 255, kGreen = 65280, kYellow = 65535;

RichText runs(std::initializer_list<std::pair<QString, quint32>> parts)
{
    RichText m;
    for (const auto& [text, colour] : parts)
        for (QChar c : text)
            m.append(c, colour);
    return m;
}

// The messages as the editor writes them (0 to 2), one written by LibreOffice (3), and none for 4.
void writeMessages(const QString& dataDir)
{
    const QDir dir(dataDir);
    ASSERT_TRUE(MessageFiles::save(
        dir.filePath(MessageFiles::fileName(0)),
        runs({{QStringLiteral("Xin chào "), kRed}, {QStringLiteral("Quý khách"), kGreen}})));
    ASSERT_TRUE(MessageFiles::save(dir.filePath(MessageFiles::fileName(1)),
                                   runs({{QStringLiteral("Mời quý khách lấy số"), kYellow}})));
    ASSERT_TRUE(MessageFiles::save(dir.filePath(MessageFiles::fileName(2)),
                                   runs({{QStringLiteral("Quầy 3 tạm nghỉ"), kRed}})));
    ASSERT_TRUE(QFile::copy(QStringLiteral(QC_GOLDEN_DIR "/boardtext/libreoffice_writer.rtf"),
                            dir.filePath(MessageFiles::fileName(3))));
    // Open from 08:00 to 09:30.
    TimeSchedule hours;
    hours.txtBeginTime[1] = "08:00";
    hours.txtBeginTime[2] = "09:30";
    QFile t(dir.filePath(QStringLiteral("time.tmr")));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly | QIODevice::Truncate));
    t.write(hours.toBytes());
}

struct Sent
{
    size_t at; // index in the simulator's record of host frames
    SimCodec::HostFrame frame;
};

// Every board text frame the simulator received for one board, in order.
std::vector<Sent> boardFrames(const HallSimulator& sim, const QByteArray& board)
{
    std::vector<Sent> out;
    const auto& r = sim.received();
    for (size_t i = 0; i < r.size(); ++i)
        if (r[i].frame.kind == SimCodec::HostFrame::Kind::BoardText && r[i].frame.boardAddress == board)
            out.push_back({i, r[i].frame});
    return out;
}

// What board 4 (the board of the coloured stream) makes of one frame, decoded by the simulator alone.
HallDevices::Board decode(const SimCodec::HostFrame& f)
{
    SimCodec::HostFrame asGuide = f;
    asGuide.boardAddress = "0004";
    HallDevices d;
    d.onHostFrame(asGuide, 0);
    return d.board(4);
}

// Whether frame i of the record lies inside a call's batch (its "E5" up to its board 3 line) or a ticket's
// (its first "F2" piece up to the dispenser's "F3").
bool insideABatch(const HallSimulator& sim, size_t i)
{
    const auto& r = sim.received();
    for (size_t j = i; j-- > 0;) {
        const SimCodec::HostFrame& f = r[j].frame;
        if (f.kind == SimCodec::HostFrame::Kind::BoardText && f.boardAddress == "0003")
            return false;
        if (f.kind == SimCodec::HostFrame::Kind::Command && f.code == "E5")
            return true;
        if (f.kind == SimCodec::HostFrame::Kind::Command && f.code == "F3")
            return false;
        if (f.kind == SimCodec::HostFrame::Kind::Command && f.code == "F2")
            return true;
        if (f.kind == SimCodec::HostFrame::Kind::Command && f.code == "EE")
            return false;
    }
    return false;
}

struct Shown : HallEventSink
{
    void onHallEvent(const HallEvent& e) override
    {
        if (e.kind == HallEvent::Kind::MessageShown)
            events.push_back(e);
    }
    std::vector<HallEvent> events;
};
} // namespace

TEST(GuideBoard, ADayOfRunningMessagesBetweenTheCalls)
{
    FakeHall::Setup setup;
    setup.prepare = writeMessages;
    FakeHall h(setup);
    ASSERT_TRUE(h.loaded);
    Shown shown;
    h.events->subscribe(shown);
    auto guide = [&h] { return boardFrames(h.sim, "0004"); };

    // Start-up: message 0 as soon as the line is up.
    ASSERT_TRUE(h.start());
    h.clock.advance(1s);
    ASSERT_EQ(guide().size(), 1u);
    // STX, "0", "0", length 0x45 (12 + 57), board "0004", source "FFFF", "AD", text length 0x39 (57): 18
    // characters of "2", colour, letter (à is board code 29, ý code 234), three NULs, the plain checksum.
    EXPECT_EQ(guide()[0].frame.raw.toHex(' '), goldenFile("guide", "message0.frame").toHex(' '));
    HallDevices::Board b = decode(guide()[0].frame);
    EXPECT_TRUE(b.wellFormed);
    EXPECT_EQ(b.shown(), QStringLiteral("Xin chào Quý khách"));
    EXPECT_EQ(b.colours, "111111111222222222");

    // Three customers called at counters 1 to 3 (the demo's groups: key 1 to counters 1 and 2, key 2 to
    // 3 and 4): the calls take board 4 with the oldest, as ever.
    h.sim.pressDispenserKey(255, 1);
    h.sim.pressDispenserKey(255, 1);
    h.sim.pressDispenserKey(255, 2);
    h.clock.advance(3s);
    for (int k = 1; k <= 3; ++k) {
        h.sim.pressNext(k);
        h.clock.advance(2s);
    }
    ASSERT_EQ(guide().size(), 2u);
    EXPECT_EQ(decode(guide()[1].frame).shown(), QStringLiteral("001 1"));
    EXPECT_EQ(h.branch.guide().shown(), GuideSituation::kCalls);

    // Each counter finishes and asks again: nobody waits. 30 s after the last call, message 1.
    for (int k = 1; k <= 3; ++k)
        h.sim.pressNext(k);
    h.clock.advance(20s);
    EXPECT_EQ(guide().size(), 2u) << "the last call has not stood 30 s yet";
    h.clock.advance(15s);
    ASSERT_EQ(guide().size(), 3u);
    EXPECT_EQ(guide()[2].frame.raw, goldenFile("guide", "message1.frame"));
    EXPECT_EQ(decode(guide()[2].frame).shown(), QStringLiteral("Mời quý khách lấy số"));
    EXPECT_EQ(decode(guide()[2].frame).colours, QByteArray(20, '3'));

    // Counter 4 falls silent and answers again: the hall was away, so the message goes up again, whole.
    // (Left out of polling after two missed polls, it is polled again at the next auto-save.)
    h.sim.silence(4, 2);
    h.clock.advance(60s);
    ASSERT_EQ(guide().size(), 4u);
    EXPECT_EQ(guide()[3].frame.raw, goldenFile("guide", "message1.frame"));

    // A customer takes a ticket: somebody waits, the calls have the board again with the oldest call.
    h.sim.pressDispenserKey(170, 1);
    h.clock.advance(4s);
    ASSERT_EQ(guide().size(), 5u);
    EXPECT_EQ(decode(guide()[4].frame).shown(), QStringLiteral("001 1"));

    // Closing time: message 3, the one LibreOffice wrote, with its line break: CR and LF bare, then the LF
    // read as a character, a space in the colour of LibreOffice's paragraph mark (none, so colour 0).
    h.clock.setNow(QDateTime(QDate(2026, 12, 4), QTime(9, 31)));
    h.clock.advance(3s);
    ASSERT_EQ(guide().size(), 6u);
    EXPECT_EQ(guide()[5].frame.raw.toHex(' '), goldenFile("guide", "message3.frame").toHex(' '));
    b = decode(guide()[5].frame);
    EXPECT_TRUE(b.wellFormed);
    EXPECT_EQ(b.shown(), QStringLiteral("Xin chào Quý Khách\r\n TRÂN TRỌNG ĐÓN TIẾP"));

    // The waiting customer is still called after closing: the board keeps the closed message.
    h.sim.pressNext(1);
    h.clock.advance(3s);
    EXPECT_EQ(guide().size(), 6u);

    // The operator's message 2; message 4 is empty and leaves the board as it is.
    EXPECT_TRUE(h.branch.showMessage(2));
    h.clock.advance(1s);
    ASSERT_EQ(guide().size(), 7u);
    EXPECT_EQ(guide()[6].frame.raw, goldenFile("guide", "message2.frame"));
    EXPECT_TRUE(h.branch.showMessage(4));
    EXPECT_FALSE(h.branch.showMessage(1));
    h.clock.advance(3s);
    EXPECT_EQ(guide().size(), 7u);

    // Every frame of board 4, the sequence as a whole: well formed, never inside a call's or a ticket's
    // batch, and the events name each message shown.
    for (const Sent& s : guide()) {
        EXPECT_TRUE(decode(s.frame).wellFormed) << s.at;
        EXPECT_FALSE(insideABatch(h.sim, s.at)) << s.at;
    }
    std::vector<int> indices;
    for (const HallEvent& e : shown.events) {
        indices.push_back(e.message);
        EXPECT_EQ(e.unit, 4);
    }
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 1, 3, 2}));
    ASSERT_FALSE(shown.events.empty());
    EXPECT_TRUE(shown.events[0].toText().endsWith(
        QStringLiteral("message shown: board 4 message 0 \"Xin chào Quý khách\"")))
        << shown.events[0].toText().toStdString();

    // Boards 2 and 3 have exactly today's lines: the number's last three digits and the counter.
    std::vector<QByteArray> calls;
    for (const auto& r : h.sim.received())
        if (r.frame.kind == SimCodec::HostFrame::Kind::Command && r.frame.code == "E5")
            calls.push_back(Displays::MakeBoardLine(r.frame.data.right(4), r.frame.address));
    ASSERT_EQ(calls.size(), 4u);
    std::vector<QByteArray> board2;
    for (const Sent& s : boardFrames(h.sim, "0002"))
        board2.push_back(s.frame.text);
    EXPECT_EQ(board2, calls);
    std::vector<QByteArray> board3;
    for (const Sent& s : boardFrames(h.sim, "0003"))
        board3.push_back(s.frame.text);
    EXPECT_EQ(board3, std::vector<QByteArray>(calls.begin(), calls.end() - 1));
    h.events->unsubscribe(shown);
}

TEST(GuideBoard, AMessageSavedOrABoardMovedTakesEffectAtOnce)
{
    FakeHall::Setup setup;
    setup.prepare = writeMessages;
    FakeHall h(setup);
    ASSERT_TRUE(h.start());
    h.clock.advance(1s);
    ASSERT_EQ(boardFrames(h.sim, "0004").size(), 1u);
    const QDir dir(h.dir.path());

    // The start-up message edited and saved: the new one goes up, without a restart.
    ASSERT_TRUE(MessageFiles::save(dir.filePath(MessageFiles::fileName(0)),
                                   runs({{QStringLiteral("Chào"), kGreen}})));
    h.branch.reloadSettings({MessageFiles::fileName(0)});
    h.clock.advance(1s);
    ASSERT_EQ(boardFrames(h.sim, "0004").size(), 2u);
    EXPECT_EQ(decode(boardFrames(h.sim, "0004")[1].frame).shown(), QStringLiteral("Chào"));
    EXPECT_EQ(decode(boardFrames(h.sim, "0004")[1].frame).colours, "2222");

    // Another message saved: nothing to send, message 0 still stands.
    ASSERT_TRUE(
        MessageFiles::save(dir.filePath(MessageFiles::fileName(2)), runs({{QStringLiteral("x"), kRed}})));
    h.branch.reloadSettings({MessageFiles::fileName(2)});
    h.clock.advance(1s);
    EXPECT_EQ(boardFrames(h.sim, "0004").size(), 2u);

    // The guide board moved to address 0005: the message goes there, and so do the calls.
    GuideSettings g;
    g.address = "0005";
    QFile f(dir.filePath(QLatin1String(GuideSettings::kFileName)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(g.toBytes());
    f.close();
    h.branch.reloadSettings({QLatin1String(GuideSettings::kFileName)});
    h.clock.advance(1s);
    ASSERT_EQ(boardFrames(h.sim, "0005").size(), 1u);
    EXPECT_EQ(decode(boardFrames(h.sim, "0005")[0].frame).shown(), QStringLiteral("Chào"));
    for (int k = 0; k < 3; ++k)
        h.sim.pressDispenserKey(255, 1);
    h.clock.advance(3s);
    for (int k : {1, 2, 1}) {
        h.sim.pressNext(k);
        h.clock.advance(3s);
    }
    ASSERT_EQ(boardFrames(h.sim, "0005").size(), 2u);
    EXPECT_EQ(boardFrames(h.sim, "0005")[1].frame.text,
              Displays::BoardFourText(h.hall.queues.boardLines[2], h.vni));
    EXPECT_EQ(boardFrames(h.sim, "0004").size(), 2u) << "board 4 is no longer the guide board";
}
