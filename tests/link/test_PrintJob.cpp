// A long print job on the line: a few frames a turn, other units' batches between its turns, batches
// for its own printer behind it, and an end that is always reported.
#include "LinkTestSupport.h"

#include "core/PortSettings.h"
#include "link/ControllerLink.h"
#include "platform/Clock.h"
#include "platform/SerialLine.h"
#include "platform/SettingsStore.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
struct PrintJobTest : ::testing::Test
{
    FakeClock clock;
    FakeSerialLine line;
    PortSettings port;
    MemorySettingsStore settings;
    std::unique_ptr<ControllerLink> link;
    std::vector<std::tuple<int, int, int, bool>> progress;

    PrintJobTest()
    {
        port.PortSpeedIndex = 7;
        link = std::make_unique<ControllerLink>(clock, line, port, settings, QStringLiteral("/dev/fake"));
        link->comm().OpenPort();
    }
    LinkSink::PrintJob job(int frames)
    {
        LinkSink::PrintJob j;
        j.address = 254;
        j.code = "F2";
        j.gap = 20ms;
        for (int i = 0; i < frames; ++i)
            j.texts.append("8piece" + QByteArray::number(i).rightJustified(3, '0'));
        j.progress = [this](int sent, int total, int acked, bool ended) {
            progress.emplace_back(sent, total, acked, ended);
        };
        return j;
    }
    // Each frame written, as its unit and code: "FEF2", "01E1".
    QStringList written() const
    {
        QStringList l;
        for (const QByteArray& f : line.writes)
            l << QString::fromLatin1(f.mid(1, 4));
        return l;
    }
};
} // namespace

TEST_F(PrintJobTest, OtherUnitsGoBetweenItsTurnsAndItsOwnPrinterWaitsBehindIt)
{
    ASSERT_TRUE(link->sink().SendPrintJob(job(10)));
    EXPECT_FALSE(link->sink().SendPrintJob(job(1))); // one at a time
    link->sink().SendCommand(1, "E1", "0000");       // a counter's answer
    clock.advance(300ms);
    link->sink().SendCommand(254, "F5", "0001"); // a ticket for the same printer, in an event of its own
    EXPECT_EQ(link->sink().batchesWaitingFor(254), 2);
    clock.advance(60s); // nobody answers: every frame waits its limit

    const QString p = QStringLiteral("FEF2");
    EXPECT_EQ(written(), QStringList({p, p, p, p, "01E1", p, p, p, p, p, p, "FEF5"}));
    ASSERT_EQ(progress.size(), 10u);
    EXPECT_EQ(progress.back(), std::make_tuple(10, 10, 0, true));
    EXPECT_EQ(link->sink().batchesWaitingFor(254), 0);
}

TEST_F(PrintJobTest, ADroppedJobStillReportsItsEnd)
{
    ASSERT_TRUE(link->sink().SendPrintJob(job(10)));
    clock.advance(600ms);
    link->link().abort(); // the port went away
    ASSERT_FALSE(progress.empty());
    const auto [sent, total, acked, ended] = progress.back();
    EXPECT_TRUE(ended);
    EXPECT_LT(sent, total);
    EXPECT_FALSE(link->link().printJobUnderway());
    EXPECT_TRUE(link->sink().SendPrintJob(job(1)));
}

TEST_F(PrintJobTest, ItsOwnPrintersBatchesGoBetweenItsPartsWholeAndNeverInsideOne)
{
    // Three parts (a report's tables) of 6, 2 and 5 frames: turns end where a part ends.
    LinkSink::PrintJob j = job(13);
    j.parts = {6, 2, 5};
    ASSERT_TRUE(link->sink().SendPrintJob(std::move(j)));
    clock.advance(300ms); // inside the first part
    // A ticket of two frames for the same printer, handed over in one go.
    link->sink().SendCommand(254, "F5", "0001");
    link->sink().SendCommand(254, "F6", "0001");
    EXPECT_EQ(link->sink().batchesWaitingFor(254), 2);
    clock.advance(60s);

    const QString p = QStringLiteral("FEF2");
    // The first part whole, the ticket whole, then the rest of the job.
    EXPECT_EQ(written(), QStringList({p, p, p, p, p, p, "FEF5", "FEF6", p, p, p, p, p, p, p}));
    ASSERT_EQ(progress.size(), 13u);
    EXPECT_EQ(progress.back(), std::make_tuple(13, 13, 0, true));
}
