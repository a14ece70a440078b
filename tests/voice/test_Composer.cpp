/*
 * Checks which sound-table entries the announcer queues for one call, and with which language,
 * starting from the text descriptor that the call handling builds. The cases cover counters said
 * as digits or joined, floors, languages, and descriptors without a number. Another test checks
 * that two enabled languages queue the whole call twice, and a third checks how the descriptors
 * are laid out.
 */
#include "VoiceFixture.h"

#include "voice/Announcer.h"

namespace {
struct ComposeCase
{
    const char* name;
    QByteArray formats;
    quint8 language;
    bool join;
    QList<qint16> queued; // what one announcement leaves on the queue, chime first
};

// Reads slots 1 up to WritePos, so it expects a freshly filled queue that has not wrapped, and
// collects each slot's language when asked.
QList<qint16> queuedEntries(const SoundQueue& q, QList<qint16>* languages = nullptr)
{
    QList<qint16> out;
    for (int i = 1; i < q.WritePos; ++i) {
        out << q.slot(i).entry;
        if (languages)
            *languages << q.slot(i).language;
    }
    return out;
}
} // namespace

class ComposerTest : public VoiceFixture, public ::testing::WithParamInterface<ComposeCase>
{
};

TEST_P(ComposerTest, QueuesTheEntriesOfOneCall)
{
    const ComposeCase& c = GetParam();
    fillTables();
    // The join switch decides whether a counter is queued as one entry or digit by digit. In
    // Counter12Joined it gives one entry after the 11, while Counter12Digits gives 1 then 2.
    voice->settings().chkJoinNumber = c.join ? 1 : 0;
    auto& a = voice->announcer();
    // The first six characters are the short descriptor (counter and number) and the full one adds
    // the floor, so both forms are tried for each case.
    EXPECT_TRUE(a.PlayFormatNewNotify(c.formats.left(6), c.language));
    EXPECT_TRUE(a.PlayCallNewModify(c.formats, c.language));
    QList<qint16> languages;
    EXPECT_EQ(queuedEntries(voice->queue(), &languages), c.queued);
    // Every queued item, chime included, must carry the call's language.
    EXPECT_EQ(languages, QList<qint16>(c.queued.size(), c.language));
}

// Descriptor: counter in 2 (right-aligned), number in 7, floor in 2.
INSTANTIATE_TEST_SUITE_P(
    Calls, ComposerTest,
    ::testing::Values(
        ComposeCase{"Example", " 50012   2", 0, false, {15, 10, 0, 0, 1, 2, 11, 5, 16, 2}},
        ComposeCase{"Counter12Joined", "120012   ", 0, true, {15, 10, 0, 0, 1, 2, 11, 23}},
        ComposeCase{"Counter12Digits", "120012   ", 0, false, {15, 10, 0, 0, 1, 2, 11, 1, 2}},
        ComposeCase{"Counter5JoinedIsADigit", " 50012   ", 0, true, {15, 10, 0, 0, 1, 2, 11, 5}},
        ComposeCase{"Counter39Joined", "390001   ", 0, true, {15, 10, 0, 0, 0, 1, 11, 50}},
        // There is no word for 40 and above: said digit by digit.
        ComposeCase{"Counter40JoinedIsDigits", "400001   ", 0, true, {15, 10, 0, 0, 0, 1, 11, 4, 0}},
        ComposeCase{"FloorZero", " 50012   0", 0, false, {15, 10, 0, 0, 1, 2, 11, 5}},
        ComposeCase{"FloorEmpty", " 50012   ", 0, false, {15, 10, 0, 0, 1, 2, 11, 5}},
        ComposeCase{"FloorTwelve", " 50012   12", 0, false, {15, 10, 0, 0, 1, 2, 11, 5, 16, 1, 2}},
        ComposeCase{"ChineseCloses", " 20017   ", 1, false, {15, 10, 0, 0, 1, 7, 11, 2, 17}},
        ComposeCase{"EnglishDoesNotClose", " 20017   ", 2, false, {15, 10, 0, 0, 1, 7, 11, 2}},
        ComposeCase{"NoNumberF", " 2FFFFFFF", 1, false, {15}},
        ComposeCase{"NoNumberA", " 2AAAAAAA2", 0, false, {15}},
        // A blank counter field is counter 0 and says nothing; a stray letter says nothing either.
        ComposeCase{"BlankCounter", "  0007   ", 0, true, {15, 10, 0, 0, 0, 7, 11}},
        ComposeCase{"LetterInNumber", " 300X7   ", 0, false, {15, 10, 0, 0, 7, 11, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VoiceFixture, TwoLanguagesQueueChimeSentenceChimeSentence)
{
    fillTables();
    auto& s = voice->settings();
    s.chkLanguage = {1, 1, 0};
    // Each enabled language queues its own chime and nine-item sentence. The language codes show
    // both halves as ten items each.
    voice->announcer().announce(5, "0012", "2");
    QList<qint16> languages;
    const QList<qint16> sentence = {10, 0, 0, 1, 2, 11, 5, 16, 2};
    EXPECT_EQ(queuedEntries(voice->queue(), &languages),
              QList<qint16>{15} + sentence + QList<qint16>{15} + sentence);
    EXPECT_EQ(languages, QList<qint16>(10, 0) + QList<qint16>(10, 2));
}

TEST(AnnouncerFormats, DescriptorsOfTheCallHandling)
{
    // The counter is right-aligned in two places, so 2 with 0017 gives " 20017".
    EXPECT_EQ(Announcer::formatT1(2, "0017"), QByteArray(" 20017"));
    // formatT2 pads the number to seven places before the floor: 0017 becomes "0017   " and then 3
    // follows. An empty floor leaves the padding only, as the second example shows.
    EXPECT_EQ(Announcer::formatT2(2, "0017", "3"), QByteArray(" 20017   3"));
    EXPECT_EQ(Announcer::formatT2(12, "0123", ""), QByteArray("120123   "));
}
