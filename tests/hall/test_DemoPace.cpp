// The demo's random hall against its own voices, on the fake clock: at the demo's pace the calls are
// announced as fast as they come and the sound queue never fills; at a rush hour's pace it does, and
// gives way by whole announcements only.
#include "FakeHall.h"
#include "voice/DemoVoices.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {
struct PaceCase
{
    const char* name;
    HallSimulator::Pace pace;
    bool overflows;
};

class DemoPace : public ::testing::TestWithParam<PaceCase>
{
};
} // namespace

TEST_P(DemoPace, TheSoundQueueKeepsUpWithTheCalls)
{
    for (const char* tool : {"espeak-ng", "sox"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed (scripts/setup installs it)";
    }
    FakeHall h;
    // The demo's voices, in the languages the demo announces (Vietnamese and English).
    QProcess make;
    make.setProcessChannelMode(QProcess::MergedChannels);
    make.start(DemoVoices::findScript(), {h.dir.path(), QStringLiteral("--languages"), QStringLiteral("110"),
                                          QStringLiteral("--force")});
    ASSERT_TRUE(make.waitForFinished(240000)) << "the voices take too long";
    ASSERT_EQ(make.exitCode(), 0) << make.readAll().constData();
    h.voice->reload();
    ASSERT_EQ(h.voice->announcer().languageCodes().size(), 2);

    h.sim.setPace(GetParam().pace);
    ClockTimer looks(h.clock);
    looks.setInterval(700ms);
    QObject::connect(&looks, &ClockTimer::timeout, &h.sim, &HallSimulator::lookRound);
    looks.setEnabled(true);
    int calls = 0;
    QObject::connect(&h.sim, &HallSimulator::hallEvent, &h.sim,
                     [&](const QString& e) { calls += e.contains(QLatin1String(" is told to call ")); });
    ASSERT_TRUE(h.start());

    // Ten minutes of the demo, twice the run it must stand.
    int mostPending = 0;
    const SoundQueue& q = h.voice->queue();
    for (int second = 0; second < 600; ++second) {
        h.clock.advance(1s);
        int pending = 0;
        for (int i = 1; i <= SoundQueue::kSlots; ++i)
            pending += q.slot(i).pending != 0;
        mostPending = std::max(mostPending, pending);
    }
    std::printf(
        "%s: %d tickets, %d calls, %llu items queued, at most %d waiting, %llu announcements dropped\n",
        GetParam().name, int(h.sim.devices().ticketCount()), calls,
        static_cast<unsigned long long>(q.appended), mostPending,
        static_cast<unsigned long long>(q.droppedAnnouncements));
    EXPECT_GT(calls, 10);
    if (GetParam().overflows) {
        EXPECT_GT(q.droppedAnnouncements, 0u);
    } else {
        EXPECT_EQ(q.droppedAnnouncements, 0u);
        EXPECT_EQ(q.dropped, 0u);
        EXPECT_LT(mostPending, SoundQueue::kSlots / 2) << "the queue came near to full";
    }
    // Whatever was dropped went whole: every item queued was dropped, played, skipped or still waits.
    const SoundPlayer& p = h.voice->player();
    EXPECT_EQ(p.skipped(), 0u) << "every entry has its voice";
    EXPECT_LE(q.appended - q.dropped - p.started(), quint64(mostPending));
}

INSTANTIATE_TEST_SUITE_P(Paces, DemoPace,
                         ::testing::Values(PaceCase{"Demo", HallSimulator::kDemoPace, false},
                                           PaceCase{"RushHour", HallSimulator::kBusyPace, true}),
                         [](const ::testing::TestParamInfo<PaceCase>& info) {
                             return std::string(info.param.name);
                         });
