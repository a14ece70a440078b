// A full sound queue gives way by whole announcements, oldest first: an announcement is heard whole or
// not at all, and what is dropped is counted.
#include "VoiceFixture.h"

#include <QSignalSpy>

#include <vector>

namespace {
struct FullCase
{
    const char* name;
    std::vector<int> lengths; // items of each announcement, queued in this order
    int takenBeforeLast;      // items the player took before the last announcement was queued
    std::vector<int> heard;   // the announcements that remain, in the order they are played
    quint64 droppedAnnouncements;
    quint64 droppedItems;
};

class FullQueueTest : public ::testing::TestWithParam<FullCase>
{
};

// Announcement i's items carry entry i, so what is left names its announcement.
void queueAnnouncement(SoundQueue& q, int index, int length)
{
    q.beginAnnouncement();
    for (int k = 0; k < length; ++k)
        q.append(qint16(index), 0);
}
} // namespace

TEST_P(FullQueueTest, DropsWholeAnnouncementsOldestFirst)
{
    const FullCase& c = GetParam();
    SoundQueue q;
    q.reset();
    // The queue has been round the ring before: the drop must work across the wrap.
    q.WritePos = q.ReadPos = 150;
    int taken = 0;
    for (size_t i = 0; i < c.lengths.size(); ++i) {
        if (i + 1 == c.lengths.size()) {
            for (; taken < c.takenBeforeLast; ++taken)
                ASSERT_TRUE(q.takeNext());
        }
        queueAnnouncement(q, int(i), c.lengths[i]);
    }
    EXPECT_EQ(q.droppedAnnouncements, c.droppedAnnouncements);
    EXPECT_EQ(q.dropped, c.droppedItems);

    // What is left plays from the read position on, without a gap, each announcement whole (the one
    // being said less what it has said).
    std::vector<int> heard;
    std::vector<int> items;
    int left = 0;
    while (auto t = q.takeNext()) {
        ++left;
        if (heard.empty() || heard.back() != t->item.entry) {
            heard.push_back(t->item.entry);
            items.push_back(0);
        }
        ++items.back();
    }
    EXPECT_EQ(heard, c.heard);
    for (size_t i = 0; i < heard.size(); ++i) {
        const int whole = c.lengths[size_t(heard[i])];
        EXPECT_EQ(items[i], heard[i] == 0 ? whole - taken : whole) << "announcement " << heard[i];
    }
    EXPECT_TRUE(q.isIdle()) << "nothing pending behind a gap";
    EXPECT_EQ(q.ReadPos, q.WritePos);
    EXPECT_EQ(q.appended, q.dropped + quint64(taken + left));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullQueueTest,
    ::testing::Values(FullCase{"Fits", {100, 100}, 0, {0, 1}, 0, 0},
                      FullCase{"OldestGoesWhole", {100, 90, 20}, 0, {1, 2}, 1, 100},
                      FullCase{
                          "SeveralGoOldestFirst", {30, 30, 30, 30, 30, 30, 60}, 0, {2, 3, 4, 5, 6}, 2, 60},
                      FullCase{"TheOneBeingSaidIsKept", {100, 90, 20}, 1, {0, 2}, 1, 90},
                      FullCase{"OnlyTheOneBeingSaidLeftTheNewOneGoes", {150, 60}, 1, {0}, 1, 60},
                      FullCase{"AnEmptyQueueTakesAWholeRing", {200}, 0, {0}, 0, 0}),
    [](const ::testing::TestParamInfo<FullCase>& info) { return std::string(info.param.name); });

// A flood of calls: the hall hears whole calls only, and the status line counts the ones dropped.
TEST_F(VoiceFixture, AFloodOfCallsIsHeardInWholeCallsAndTheDropsCounted)
{
    fillTables();
    voice->settings().chkLanguage = {1, 1, 0};
    QStringList status;
    QObject::connect(voice.get(), &VoiceSystem::soundStatusChanged,
                     [&](const QString& text) { status << text; });
    constexpr int kCalls = 30; // 16 items each in two languages: 480 items for a ring of 200
    for (int i = 0; i < kCalls; ++i)
        voice->announcer().announce(1 + i % 4, QByteArray::number(1000 + i), "");
    const quint64 dropped = voice->queue().droppedAnnouncements;
    EXPECT_GT(dropped, 0u);
    EXPECT_TRUE(status.isEmpty()) << "reported at the watch tick, not per call";
    voice->watchTick();
    ASSERT_EQ(status.size(), 1);
    EXPECT_EQ(status[0], QStringLiteral("Sound queue full: %1 announcements dropped whole (calls came "
                                        "faster than they can be said).")
                             .arg(dropped));
    voice->watchTick();
    EXPECT_EQ(status.size(), 1) << "no new line without a new drop";

    playOut();
    // Each call as heard: the chime and sentence in Vietnamese, then in English, nothing cut.
    const QStringList heard = played();
    ASSERT_EQ(heard.size() % 16, 0) << heard.join(' ').toStdString();
    int previous = -1;
    for (qsizetype at = 0; at < heard.size(); at += 16) {
        QString number = heard[at + 2].section('/', 1) + heard[at + 3].section('/', 1) +
                         heard[at + 4].section('/', 1) + heard[at + 5].section('/', 1);
        const int call = number.remove(QStringLiteral(".wav")).toInt() - 1000;
        EXPECT_GT(call, previous) << "calls in the order they came";
        previous = call;
        const int counter = 1 + call % 4;
        for (int lang = 0; lang < 2; ++lang) {
            const int table = lang == 0 ? 0 : 1;
            const int d = call + 1000;
            const QStringList expected{QStringLiteral("t%1/15.wav").arg(table),
                                       QStringLiteral("t%1/10.wav").arg(table),
                                       QStringLiteral("t%1/%2.wav").arg(table).arg(d / 1000),
                                       QStringLiteral("t%1/%2.wav").arg(table).arg(d / 100 % 10),
                                       QStringLiteral("t%1/%2.wav").arg(table).arg(d / 10 % 10),
                                       QStringLiteral("t%1/%2.wav").arg(table).arg(d % 10),
                                       QStringLiteral("t%1/11.wav").arg(table),
                                       QStringLiteral("t%1/%2.wav").arg(table).arg(counter)};
            EXPECT_EQ(heard.mid(at + lang * 8, 8), expected) << "call " << call;
        }
    }
    EXPECT_EQ(heard.size() / 16 + qsizetype(dropped), kCalls);
    EXPECT_EQ(previous, kCalls - 1) << "the newest call is always heard";
}
