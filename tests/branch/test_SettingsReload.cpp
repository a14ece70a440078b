// Settings files changed beside the running branch and taken by the directory watch or a reload (SIGHUP):
// each one taken is a "settings changed" event, as a window's save is; a reload that finds a file as it
// was, or one it cannot take, raises none.
#include "TestBranch.h"

#include "branch/SettingsWatch.h"
#include "config/Configuration.h"
#include "core/AtomicFile.h"
#include "core/FloorSettings.h"
#include "core/HallEvents.h"
#include "printing/TitleSettings.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct SettingsChanges : HallEventSink
{
    void onHallEvent(const HallEvent& event) override
    {
        if (event.kind == HallEvent::Kind::SettingsChanged)
            files << event.text;
    }
    QStringList files;
};

// Runs the event loop until done() or the limit.
bool waitUntil(const std::function<bool()>& done, int limitMs)
{
    const QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

QByteArray title(const char* head)
{
    TitleSettings t;
    t.txtTitle[0] = head;
    return t.toBytes();
}

TEST(SettingsReload, AFileTakenByTheWatchOrAHangUpIsASettingsChange)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto path = [&dir](const char* name) { return dir.filePath(QLatin1String(name)); };
    ASSERT_TRUE(AtomicFile::write(path(Configuration::kTitleFile), title("BANK")));
    TestBranch app(dir.path());
    SettingsChanges changes;
    app.branch.events().subscribe(changes);
    ASSERT_TRUE(app.branch.Form_Load());
    ASSERT_TRUE(changes.files.isEmpty()) << changes.files.join(' ').toStdString();

    {
        // The watch, as the service runs it: a title written by another program is taken and said once.
        SettingsWatch watch(dir.path(), Branch::settingsFileNames());
        ASSERT_TRUE(watch.watching());
        QObject::connect(&watch, &SettingsWatch::changed, &app.branch,
                         [&app](const QStringList& names) { app.branch.reloadSettings(names); });
        ASSERT_TRUE(AtomicFile::write(path(Configuration::kTitleFile), title("BANK TWO")));
        ASSERT_TRUE(waitUntil([&] { return !changes.files.isEmpty(); }, 5000));
        EXPECT_EQ(changes.files, QStringList{QLatin1String(Configuration::kTitleFile)});
        EXPECT_EQ(app.branch.configuration().title().txtTitle[0], "BANK TWO");
        // The same bytes written again: a new file to the watch, but no change of the settings.
        ASSERT_TRUE(AtomicFile::write(path(Configuration::kTitleFile), title("BANK TWO")));
        waitUntil([] { return false; }, 2 * SettingsWatch::kSettleMs);
        EXPECT_EQ(changes.files.size(), 1);
    }

    // A reload of everything (SIGHUP) says only the files that changed since the branch took them.
    changes.files.clear();
    app.branch.reloadSettings();
    EXPECT_TRUE(changes.files.isEmpty()) << changes.files.join(' ').toStdString();
    FloorSettings floors;
    floors.txtStair[1] = "T1";
    ASSERT_TRUE(AtomicFile::write(path(Configuration::kFloorsFile), floors.toBytes()));
    ASSERT_TRUE(AtomicFile::write(path(Configuration::kTitleFile), title("BANK TWO")));
    app.branch.reloadSettings();
    EXPECT_EQ(changes.files, QStringList{QLatin1String(Configuration::kFloorsFile)});

    // A file the reload cannot take leaves the settings in use, and so is no change; once it reads whole
    // again, it is.
    changes.files.clear();
    ASSERT_TRUE(AtomicFile::write(path(Configuration::kTitleFile), "\"HEAD\"\r\n\"\"\r\n"));
    app.branch.reloadSettings({QLatin1String(Configuration::kTitleFile)});
    EXPECT_TRUE(changes.files.isEmpty()) << changes.files.join(' ').toStdString();
    EXPECT_EQ(app.branch.configuration().title().txtTitle[0], "BANK TWO");
    ASSERT_TRUE(AtomicFile::write(path(Configuration::kTitleFile), title("BANK THREE")));
    app.branch.reloadSettings({QLatin1String(Configuration::kTitleFile)});
    EXPECT_EQ(changes.files, QStringList{QLatin1String(Configuration::kTitleFile)});

    app.branch.events().unsubscribe(changes);
    app.branch.Form_Unload();
}

} // namespace
