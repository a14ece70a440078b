/*
 * Exercises QueueEngine's frame handlers on the fixed day from EngineDay, over a RecordingLinkSink
 * that keeps every job it is handed. Each test feeds a handler a frame built by frame() or
 * press(), then checks the hall's queues and the frames read through sent(). sent() drops pauses
 * and clears the recorded jobs, so each check covers only what was sent since the previous call.
 * announcedSlots reports how far the voice queue has been written. The local LinkState is used
 * only by the Receiver in the first test.
 */
#include "EngineDay.h"
#include "boardtext/VniText.h"
#include "config/Configuration.h"
#include "core/HallState.h"
#include "core/LinkSink.h"
#include "link/Frame.h"
#include "link/FrameCodec.h"
#include "link/LinkState.h"
#include "link/Receiver.h"
#include "platform/AudioDevice.h"
#include "platform/Clock.h"
#include "platform/LinePrinter.h"
#include "printing/Ticket.h"
#include "printing/TicketPrinter.h"
#include "queue/QueueEngine.h"
#include "voice/VoiceSystem.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Job = RecordingLinkSink::Job;

namespace {
class Engine : public EngineDay<RecordingLinkSink>
{
protected:
    // The two-character key mask plus seven zeros fills the nine data characters of a 0B report;
    // per the first test, "03" presses keys 1 and 2.
    void press(quint8 dispenser, const char* mask)
    {
        engine.OnDispenserKeys(frame(dispenser, "0B", QByteArray(mask) + "0000000"));
    }
    // Only the frames, without pauses: (address, code, data) as text.
    std::vector<std::string> sent()
    {
        std::vector<std::string> out;
        for (const Job& j : link.jobs) {
            // Command frames read "address code data", direct counter text is labelled 5A, and
            // board text reads "board address text".
            if (j.kind == Job::Kind::Command)
                out.push_back(std::to_string(j.address) + " " + j.code.toStdString() + " " +
                              j.text.toStdString());
            else if (j.kind == Job::Kind::DirectText)
                out.push_back(std::to_string(j.address) + " 5A " + j.text.toStdString());
            else if (j.kind == Job::Kind::BoardText)
                out.push_back("board " + j.boardAddress.toStdString() + " " + j.text.toStdString());
        }
        // Clearing makes sent() consuming: a second call returns only frames sent after the first.
        link.jobs.clear();
        return out;
    }
    // An empty queue here has WritePos 1, so a result of 0 means nothing was announced.
    int announcedSlots() { return voice.queue().WritePos - 1; }

    LinkState state;
};

// rfind with position 0 matches only at the start of the string, so this is a prefix test.
bool hasCode(const std::vector<std::string>& frames, const std::string& prefix)
{
    for (const auto& f : frames)
        if (f.rfind(prefix, 0) == 0)
            return true;
    return false;
}
} // namespace

TEST_F(Engine, DispenserKeysIssueTicketsAndAnswer)
{
    press(255, "03"); // keys 1 and 2: keypad 1 first
    EXPECT_EQ(hall.queues.KeyQueue[1].number(1), "0001");
    EXPECT_EQ(hall.queues.KeyQueue[2].number(1), "0001");
    EXPECT_EQ(hall.queues.KeyQueue[1].State[1], QueueRecord::Waiting);
    EXPECT_EQ(hall.queues.IssueCounter, 3);
    auto frames = sent();
    ASSERT_FALSE(frames.empty());
    // The dispenser's F3 0000 answer comes last, after the ticket's F2 pieces to address 254.
    EXPECT_EQ(frames.back(), "255 F3 0000");
    EXPECT_TRUE(hasCode(frames, "254 F2 ")); // the ticket went to the dispenser's printer in pieces

    // A locked key issues nothing, leaving WritePos at 2, yet the dispenser is still answered.
    hall.locks.chkLock[1] = 1; // a locked key: nothing issued, still answered
    press(255, "01");
    EXPECT_EQ(sent(), std::vector<std::string>{"255 F3 0000"});
    EXPECT_EQ(hall.queues.KeyQueue[1].WritePos, 2);

    press(170, "00"); // both masks 0: nothing at all
    EXPECT_TRUE(sent().empty());
    // ... and the report is still acknowledged, by the receiver that hands it over.
    Receiver receiver(state, engine);
    // The acknowledgement comes from the Receiver setting ackReceived; the engine itself adds no
    // frame.
    state.unitAddress = 170;
    receiver.OnCommReceive(FrameCodec::BuildCommandFrame(170, "0B", "000000000"));
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(state.ackReceived);
}

TEST_F(Engine, ClosedNoticeKeepsTheNumberAndTheQueueWraps)
{
    // 18:00 is past the 17:00 close: slot 1 stays Empty and WritePos stays 1, but the press is
    // still answered.
    clock.setNow(QDateTime(QDate(2026, 12, 4), QTime(18, 0)));
    press(255, "01");
    EXPECT_EQ(hall.queues.KeyQueue[1].State[1], QueueRecord::Empty);
    EXPECT_EQ(hall.queues.KeyQueue[1].WritePos, 1);
    EXPECT_EQ(sent().back(), "255 F3 0000");

    clock.setNow(QDateTime(QDate(2026, 12, 4), QTime(10, 0)));
    // With WritePos 999 the first press issues 0999 and the second issues 0001 into slot 1,
    // leaving WritePos at 2.
    hall.queues.KeyQueue[1].WritePos = 999;
    press(255, "01");
    press(255, "01");
    EXPECT_EQ(hall.queues.KeyQueue[1].number(999), "0999");
    EXPECT_EQ(hall.queues.KeyQueue[1].number(1), "0001");
    EXPECT_EQ(hall.queues.KeyQueue[1].WritePos, 2);
}

TEST_F(Engine, PrinterChoices)
{
    config.title().chkPrint = 1; // the dispenser printer prints from its own layout
    press(170, "01");
    auto frames = sent();
    ASSERT_EQ(frames.size(), 4u);
    // The three frames to 253 are built from the clock: F5 with the number, F0 with 041226 for 4
    // December 2026, and F1 with 100000 for 10:00:00.
    EXPECT_EQ(frames[0], "253 F5 0001");
    EXPECT_EQ(frames[1], "253 F0 041226");
    EXPECT_EQ(frames[2], "253 F1 100000");

    config.title().chkLPT = 1; // the parallel port; a printer that is off abandons the ticket
    lpt.state = LinePrinter::Result::Off;
    QString told;
    engine.ticketAbandoned = [&](const QString& m) { told = m; };
    press(255, "01");
    // With the printer off, slot 2 stays Empty and WritePos stays at 2, so the retry after the
    // printer is back reuses slot 2.
    EXPECT_EQ(hall.queues.KeyQueue[1].State[2], QueueRecord::Empty);
    EXPECT_EQ(hall.queues.KeyQueue[1].WritePos, 2);
    EXPECT_FALSE(told.isEmpty());
    lpt.state = LinePrinter::Result::Ok;
    press(255, "01");
    EXPECT_EQ(hall.queues.KeyQueue[1].State[2], QueueRecord::Waiting);
    EXPECT_EQ(lpt.jobs.size(), 1u);
}

TEST_F(Engine, UnitReportAnswersWorkOrIdleAndShowsEachMarkOnce)
{
    engine.OnUnitReport(frame(2, "00", ""));
    // A counter with no waiting work gets E1 and the idle mark. Asking again sends only E1,
    // because the text already shown is not resent.
    EXPECT_EQ(sent(), (std::vector<std::string>{"2 E1 0000", "2 5A \x1B   "}));
    engine.OnUnitReport(frame(2, "00", ""));
    EXPECT_EQ(sent(), std::vector<std::string>{"2 E1 0000"}); // same text: not sent again

    hall.queues.KeyQueue[1].append("0001"); // only the feeding keypad has work
    engine.OnUnitReport(frame(2, "00", ""));
    // Key 1 feeds counters 1 and 2, so one waiting ticket there turns counter 2's answer to E0 and
    // its mark to 0x1A.
    EXPECT_EQ(sent(), (std::vector<std::string>{"2 E0 0000", "2 5A \x1A   "}));
    engine.OnUnitReport(frame(4, "00", "")); // counter 4 is fed by no keypad
    EXPECT_EQ(sent(), (std::vector<std::string>{"4 E1 0000", "4 5A \x1B   "}));
}

TEST_F(Engine, NextNumberCallsShowsAndAnnounces)
{
    engine.OnNextNumber(frame(1, "02", ""));
    EXPECT_EQ(sent(), std::vector<std::string>{"1 E1 0000"}); // nothing waiting

    press(255, "01");
    press(255, "01");
    sent();
    // Counter 2 takes key 1's first ticket: the ticket is copied into TableQueue[2] with the call
    // time, the key's slot turns Done, and the engine sends E5, the direct text and board 0002.
    engine.OnNextNumber(frame(2, "02", ""));
    auto& t2 = hall.queues.TableQueue[2];
    EXPECT_EQ(t2.number(1), "0001");
    EXPECT_EQ(t2.State[1], QueueRecord::CalledByHandler);
    EXPECT_EQ(t2.callTime(1), "10:00:00    04/12/26");
    EXPECT_EQ(hall.queues.KeyQueue[1].State[1], QueueRecord::Done);
    EXPECT_EQ(sent(), (std::vector<std::string>{"2 E5 0001", "2 5A 0001", "board 0002 001 2"}));
    EXPECT_GT(announcedSlots(), 0);
}

TEST_F(Engine, EveryOtherCallIsAnnouncedUnlessVersionTwoAndTickingItLaterKeepsAnnouncing)
{
    // With chkVersion 0 the first call only raises nextPressCount to 1. Ticking chkVersion while
    // the count is 1 makes both following calls announce.
    voice.settings().chkVersion = 0;
    for (int i = 0; i < 3; ++i)
        hall.queues.TableQueue[1].append(QByteArray::number(i + 1).rightJustified(4, '0'));
    engine.OnNextNumber(frame(1, "02", ""));
    EXPECT_EQ(announcedSlots(), 0);
    EXPECT_EQ(sent(), std::vector<std::string>{"1 E5 0001"}); // called, but neither shown nor announced
    EXPECT_EQ(hall.queues.nextPressCount, 1);

    voice.settings().chkVersion = 1; // ticked while the count stands at 1
    hall.queues.TableQueue[1].State[1] = QueueRecord::Done;
    engine.OnNextNumber(frame(1, "02", ""));
    const int afterSecond = announcedSlots();
    EXPECT_GT(afterSecond, 0);
    hall.queues.TableQueue[1].State[2] = QueueRecord::Done;
    engine.OnNextNumber(frame(1, "02", ""));
    EXPECT_GT(announcedSlots(), afterSecond); // and the one after too
}

TEST_F(Engine, BlankInANumberTravelsAsF)
{
    hall.queues.TableQueue[3].append("0 12");
    engine.OnNextNumber(frame(3, "02", ""));
    // The blank in "0 12" goes out as F, so the E5 data reads 0F12.
    EXPECT_EQ(sent().front(), "3 E5 0F12");
}

TEST_F(Engine, CallAndRepeatReports)
{
    hall.queues.TableQueue[2].append("0007");
    // Data starting with anything but CA marks the number called without an answer. With CA the
    // engine answers E4 and announces, and a repeat answers F3 with the number and announces
    // again.
    engine.OnCallReport(frame(2, "01", "XX0000007"));
    EXPECT_TRUE(sent().empty()); // not "CA": no answer, the number marked called
    EXPECT_EQ(hall.queues.TableQueue[2].State[1], QueueRecord::CalledByHandler);
    engine.OnCallReport(frame(2, "01", "CA0000007"));
    EXPECT_EQ(sent(), std::vector<std::string>{"2 E4 0000"});
    const int afterCall = announcedSlots();
    EXPECT_GT(afterCall, 0);
    engine.OnRepeatCall(frame(2, "CA", "000000007"));
    EXPECT_EQ(sent(), std::vector<std::string>{"2 F3 0007"});
    EXPECT_GT(announcedSlots(), afterCall);
}

TEST_F(Engine, FinishStoresTheServiceTime)
{
    auto& t1 = hall.queues.TableQueue[1];
    t1.append("0005");
    engine.OnNextNumber(frame(1, "02", ""));
    sent();
    // 125 s after the call, serviceSeconds is "0125". The idle mark goes out before the E3 answer.
    clock.advance(125s);
    engine.OnFinish(frame(1, "04", "000000005"));
    EXPECT_EQ(t1.State[1], QueueRecord::Done);
    EXPECT_EQ(t1.serviceSeconds(1), "0125");
    EXPECT_EQ(t1.callTime(1), "10:00:00    04/12/26");
    EXPECT_EQ(sent(), (std::vector<std::string>{"1 5A \x1B   ", "1 E3 0000"}));

    // For an unknown number the idle mark is already shown, so only E3 is sent.
    engine.OnFinish(frame(1, "04", "000000099")); // not in the queue: idle mark already shown, answered
    EXPECT_EQ(sent(), std::vector<std::string>{"1 E3 0000"});
}

TEST_F(Engine, TransferWithAndWithoutDirectRouting)
{
    auto& q = hall.queues;
    q.TableQueue[1].append("0005");
    q.TableQueue[1].State[1] = QueueRecord::CalledByHandler;
    // The call time of 09:59:00 against the 10:00 clock gives 60 s of service. Number 0005 moves
    // to counter 3 as Waiting.
    q.TableQueue[1].setCallTime(1, "09:59:00    04/12/26");
    engine.OnTransfer(frame(1, "03", "000300005"));
    EXPECT_EQ(q.TableQueue[1].State[1], QueueRecord::Done);
    EXPECT_EQ(q.TableQueue[1].serviceSeconds(1), "0060");
    EXPECT_EQ(q.TableQueue[3].number(1), "0005");
    EXPECT_EQ(q.TableQueue[3].State[1], QueueRecord::Waiting);
    EXPECT_EQ(sent(), std::vector<std::string>{"1 E3 0000"});

    // Direct routing: target 2 means group 2's first counter (box "04"), whose group feeds keypad 2.
    auto& groups = config.groups();
    // With chkDirect and chkSort set, the number goes to keypad 2's queue and is sorted there, not
    // put into TableQueue[4].
    groups.chkDirect = 1;
    groups.chkSort = 1;
    groups.txtTable[1] = "4";
    groups.cboDirect[0] = {"04"};
    groups.txtKeyMap[0] = "2";
    q.KeyQueue[2].append("0009");
    q.TableQueue[3].State[1] = QueueRecord::CalledByHandler;
    engine.OnTransfer(frame(3, "03", "000200005"));
    EXPECT_EQ(q.TableQueue[3].State[1], QueueRecord::Done);
    EXPECT_EQ(q.KeyQueue[2].number(1), "0005"); // appended, then sorted before 0009
    EXPECT_EQ(q.KeyQueue[2].number(2), "0009");
    EXPECT_EQ(q.TableQueue[4].State[1], QueueRecord::Empty);
}
