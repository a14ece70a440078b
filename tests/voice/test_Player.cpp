#include "VoiceFixture.h"

#include <QSignalSpy>

namespace {
QStringList files(int table, std::initializer_list<int> entries)
{
    QStringList out;
    for (int e : entries)
        out << QStringLiteral("t%1/%2.wav").arg(table).arg(e);
    return out;
}
} // namespace

TEST_F(VoiceFixture, TwoQuickCallsPlayInOrderWithoutASecondStart)
{
    fillTables();
    voice->settings().chkLanguage = {1, 0, 0};
    QSignalSpy starts(&voice->player(), &SoundPlayer::announcing);
    voice->announcer().announce(2, "0017", "");
    ASSERT_EQ(played(), files(0, {15})); // the chime plays at once
    // The second call arrives while the first one's chime is still playing.
    voice->announcer().announce(3, "0018", "");
    EXPECT_EQ(played().size(), 1);
    EXPECT_EQ(playOut(), 16);
    EXPECT_EQ(played(), files(0, {15, 10, 0, 0, 1, 7, 11, 2, 15, 10, 0, 0, 1, 8, 11, 3}));
    EXPECT_EQ(starts.count(), 1);
    EXPECT_TRUE(voice->queue().isIdle());

    // The read position now points at the free slot the next chime is written to; it starts again.
    EXPECT_EQ(voice->queue().ReadPos, voice->queue().WritePos);
    voice->announcer().announce(4, "0019", "");
    EXPECT_EQ(played().last(), QStringLiteral("t0/15.wav"));
    EXPECT_EQ(playOut(), 8);
    EXPECT_EQ(starts.count(), 2);
}

TEST_F(VoiceFixture, TheRingWrapsAt200AndThePlayerFollows)
{
    fillTables();
    auto& q = voice->queue();
    q.WritePos = 198;
    q.ReadPos = 198;
    voice->announcer().PlayFormatNewNotify(" 10005", 0);
    voice->announcer().PlayCallNewModify(" 10005   ", 0);
    // 15, 10, 0, 0, 0, 5, 11, 1 at slots 198, 199, 200, 1, 2, 3, 4, 5.
    EXPECT_EQ(q.slot(200).entry, 0);
    EXPECT_EQ(q.slot(1).entry, 0);
    EXPECT_EQ(q.slot(3).entry, 5);
    EXPECT_EQ(q.WritePos, 6);
    playOut();
    EXPECT_EQ(played(), files(0, {15, 10, 0, 0, 0, 5, 11, 1}));
    EXPECT_EQ(q.ReadPos, 6);
}

TEST_F(VoiceFixture, TheLanguageFieldChoosesTheTable)
{
    fillTables();
    auto& q = voice->queue();
    // Queued without a start: the player finds them on its own when started.
    for (qint16 language : {0, 1, 2, 7, -1})
        q.append(3, language);
    voice->player().Command1_Click();
    playOut();
    EXPECT_EQ(played(), QStringList({"t0/3.wav", "t2/3.wav", "t1/3.wav", "t0/3.wav", "t0/3.wav"}));
}

TEST_F(VoiceFixture, AMissingOrBadFileDoesNotStallTheChain)
{
    fillTables();
    auto& s = voice->settings();
    s.lstSpeaKer[0][0] = ""; // digit 0 has no file at all
    voice->buildSoundTables();
    mci().missing << dir.filePath("t0/1.wav");
    voice->announcer().PlayFormatNewNotify(" 20017", 0);
    voice->announcer().PlayCallNewModify(" 20017   ", 0);
    EXPECT_EQ(mci().finish(), true);      // the chime
    EXPECT_EQ(mci().finish(false), true); // "t0/10.wav" exists but cannot be played
    playOut();
    // 0, 0 and 1 are skipped with a log line; the rest plays.
    EXPECT_EQ(played(), files(0, {15, 10, 7, 11, 2}));
    EXPECT_TRUE(voice->queue().isIdle());
}

TEST_F(VoiceFixture, WithoutRinginTheCallSentenceStartsThePlayer)
{
    // No "ringin.wav": the device stays not open, so the sentence starts the player itself.
    auto& s = voice->settings();
    s.lstSpeaKer[0] = {"a.wav"};
    voice->buildSoundTables();
    mci().missing << dir.filePath("ringin.wav");
    voice->Snd_init();
    EXPECT_EQ(mci().mode(), AudioDevice::Mode::NotOpen);
    voice->queue().append(0, 0);
    voice->announcer().PlayCallNewModify(" 1FFFFFFF", 0);
    EXPECT_EQ(played(), QStringList{"a.wav"});
}

TEST_F(VoiceFixture, TheWatchTickTellsWhetherTheQueueIsIdle)
{
    fillTables();
    voice->watchTick();
    EXPECT_TRUE(voice->queue().soundIdle);
    voice->announcer().PlayFormatNewNotify(" 1", 0);
    voice->announcer().PlayCallNewModify(" 10001   ", 0);
    voice->watchTick();
    EXPECT_FALSE(voice->queue().soundIdle);
    playOut();
    voice->watchTick();
    EXPECT_TRUE(voice->queue().soundIdle);
}

TEST_F(VoiceFixture, MusicPausesForAnAnnouncementAndResumesAfter)
{
    fillTables();
    auto& s = voice->settings();
    s.lstMusic = {"m1.wav", "m2.wav"};
    s.chkPlayMusic = 1;
    s.HSVolume = 40;
    QFile(dir.filePath("m1.wav")).open(QIODevice::WriteOnly);
    QFile(dir.filePath("m2.wav")).open(QIODevice::WriteOnly);
    voice->Snd_init();
    auto& music = dev("Mpl2");
    EXPECT_EQ(played("Mpl2"), QStringList{"m1.wav"});
    EXPECT_DOUBLE_EQ(music.volume, 0.4);

    voice->announcer().PlayFormatNewNotify(" 1", 0);
    EXPECT_EQ(music.mode(), AudioDevice::Mode::Paused);
    voice->announcer().PlayCallNewModify(" 10001   ", 0);
    playOut();
    EXPECT_EQ(music.mode(), AudioDevice::Mode::Playing);

    // The list loops: m1, m2, m1.
    music.finish();
    music.finish();
    EXPECT_EQ(played("Mpl2"), QStringList({"m1.wav", "m2.wav", "m1.wav"}));

    // "S&top Sound" stops both dialog players; the music does not come back after the next call.
    voice->stopSound();
    EXPECT_EQ(music.mode(), AudioDevice::Mode::Stopped);
    voice->announcer().PlayFormatNewNotify(" 1", 0);
    playOut();
    EXPECT_EQ(music.mode(), AudioDevice::Mode::Stopped);
}

TEST_F(VoiceFixture, StackPlaysQueuedItemsOnTheFirstPlayerOnlyWhenTheChainIsIdle)
{
    fillTables();
    auto& q = voice->queue();
    q.append(1, 0);
    q.append(2, 0);
    voice->desk().cmdStack_Click();
    auto& first = dev("Mpl1");
    EXPECT_EQ(played("Mpl1"), QStringList{"t0/1.wav"});
    first.finish();
    EXPECT_EQ(played("Mpl1"), QStringList({"t0/1.wav", "t0/2.wav"}));
    first.finish();

    // While the announcement player walks the queue, the first player leaves it alone.
    voice->desk().PlaySound_out("t1/4.wav");
    voice->announcer().PlayFormatNewNotify(" 1", 0);
    voice->announcer().PlayCallNewModify(" 10001   ", 0);
    first.finish();
    EXPECT_EQ(played("Mpl1").size(), 3);
    playOut();
    EXPECT_EQ(played(), files(0, {15, 10, 0, 0, 0, 1, 11, 1}));
}

TEST_F(VoiceFixture, FullTestPlaysTheCurrentListThrough)
{
    fillTables();
    auto& s = voice->settings();
    s.lstSpeaKer[2] = {"a.wav", "b.wav", "c.wav"};
    for (const char* f : {"a.wav", "b.wav", "c.wav"})
        QFile(dir.filePath(QLatin1String(f))).open(QIODevice::WriteOnly);
    QSignalSpy changed(&voice->desk(), &SoundDesk::fullTestChanged);
    voice->desk().cmdTestFull_Click(2);
    EXPECT_TRUE(hall.soundTestRunning);
    auto& second = dev("Mpl2");
    while (second.finish())
        ;
    EXPECT_EQ(played("Mpl2"), QStringList({"a.wav", "b.wav", "c.wav"}));
    EXPECT_FALSE(hall.soundTestRunning);
    EXPECT_EQ(changed.count(), 2);
}
