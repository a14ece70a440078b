// A file kept written on a thread of its own: the caller never waits for the disk, only the newest content
// is written, a failed write is said and the next one tried, and what waits at the end is on disk when
// the writer is gone.
#include "core/AsyncFileWriter.h"
#include "core/AtomicFile.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Holds the writer's thread inside the making of a content until opened.
struct Gate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool entered = false;
    void pass()
    {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
    }
    bool waitEntered()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 5s, [&] { return entered; });
    }
    void release()
    {
        const std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

QByteArray fileBytes(const QString& path)
{
    QByteArray bytes;
    AtomicFile::read(path, &bytes);
    return bytes;
}

TEST(AsyncFileWriter, TheCallerGoesOnWhileTheWriterWritesOnlyTheNewest)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.json"));
    std::vector<QString> errors;
    AsyncFileWriter writer(path, [&errors](const QString& error) { errors.push_back(error); });

    Gate gate;
    std::thread::id madeOn;
    std::vector<int> made;
    writer.write([&] {
        madeOn = std::this_thread::get_id();
        gate.pass();
        made.push_back(1);
        return QByteArray("one");
    });
    ASSERT_TRUE(gate.waitEntered());
    EXPECT_NE(madeOn, std::this_thread::get_id());
    // The first is being made (a slow disk, as far as the caller can tell): the caller is not held, and
    // of two more saves handed over meanwhile only the newer one is written.
    writer.write([&] {
        made.push_back(2);
        return QByteArray("two");
    });
    writer.write([&] {
        made.push_back(3);
        return QByteArray("three");
    });
    EXPECT_FALSE(writer.flush(50ms)) << "nothing is written while the first save is held";
    EXPECT_FALSE(QFile::exists(path));
    gate.release();
    ASSERT_TRUE(writer.flush());
    EXPECT_EQ(made, (std::vector<int>{1, 3}));
    EXPECT_EQ(fileBytes(path), "three");
    EXPECT_EQ(errors, (std::vector<QString>{QString(), QString()}));
}

TEST(AsyncFileWriter, AFailedWriteIsSaidAndTheNextTried)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gone/state.json"));
    std::vector<QString> errors;
    AsyncFileWriter writer(path, [&errors](const QString& error) { errors.push_back(error); });
    writer.write([] { return QByteArray("lost"); });
    EXPECT_FALSE(writer.flush());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_FALSE(errors[0].isEmpty());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("gone")));
    writer.write([] { return QByteArray("kept"); });
    EXPECT_TRUE(writer.flush());
    EXPECT_EQ(fileBytes(path), "kept");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(errors[1].isEmpty());
}

TEST(AsyncFileWriter, WhatWaitsAtTheEndIsOnDiskWhenTheWriterIsGone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state.json"));
    // A restart right after the save: the next reader finds it, each time.
    for (int i = 0; i < 20; ++i) {
        const QByteArray content = QByteArray::number(i).repeated(4096);
        {
            AsyncFileWriter writer(path);
            writer.write([content] { return content; });
        }
        ASSERT_EQ(fileBytes(path), content) << i;
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("state.json")})
        << "no temporary file left behind";
}

} // namespace
