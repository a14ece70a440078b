#include "VoiceFixture.h"

#include "platform/Clock.h"

#include <QCoreApplication>
#include <QSignalSpy>

using namespace std::chrono_literals;

TEST(WavInfo, LengthFromTheHeader)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        qint64 fileSize;
        std::optional<qint64> ms;
    };
    const QByteArray listChunk = QByteArray("LIST") + QByteArray("\x03\0\0\0abc\0", 8);
    QByteArray withList = waveBytes(250);
    withList.insert(36, listChunk); // an odd-sized chunk before the data, padded to even
    const Case cases[] = {
        {"plain", waveBytes(1500), -1, 1500},
        {"chunk before the data", withList, -1, 250},
        // A header that claims more than the file holds (written before its length was known).
        {"cut short", waveBytes(500, 0x7ffff000), 44 + 500 * 16, 500},
        {"not a wave", QByteArray("ID3\x03 some mp3"), -1, std::nullopt},
        {"no data chunk", waveBytes(100).left(36), -1, std::nullopt},
        {"empty", QByteArray(), -1, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WavInfo::durationMs(c.bytes, c.fileSize), c.ms) << c.name;
}

// Where no media player can be used, each file still takes its own length, so the chain keeps its pace.
TEST(TimedAudioDevice, EndsEachFileAfterItsLength)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writeWave(dir.filePath("a.wav"), 800));
    FakeClock clock;
    TimedAudioDevice d(clock, QStringLiteral("test"));
    QSignalSpy done(&d, &AudioDevice::done);
    EXPECT_FALSE(d.open(dir.filePath("missing.wav")));
    EXPECT_EQ(d.mode(), AudioDevice::Mode::NotOpen);
    ASSERT_TRUE(d.open(dir.filePath("a.wav")));
    EXPECT_EQ(d.mode(), AudioDevice::Mode::Stopped);
    d.play();
    clock.advance(500ms);
    d.pause();
    clock.advance(5000ms); // paused time does not count
    EXPECT_EQ(done.count(), 0);
    d.play();
    clock.advance(299ms);
    EXPECT_EQ(done.count(), 0);
    clock.advance(1ms);
    ASSERT_EQ(done.count(), 1);
    EXPECT_TRUE(done.at(0).at(0).toBool());
    EXPECT_EQ(d.mode(), AudioDevice::Mode::Stopped);

    // A play without an open file ends at once, after the caller has returned.
    d.close();
    d.play();
    EXPECT_EQ(done.count(), 1);
    QCoreApplication::processEvents();
    ASSERT_EQ(done.count(), 2);
    EXPECT_FALSE(done.at(1).at(0).toBool());
}
