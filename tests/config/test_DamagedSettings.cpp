// Every settings file of the data directory on a bad day, through the whole branch: a file that is there
// but cannot be read or is damaged is named at start and keeps its bytes through the exit, and a write
// that fails at exit fails the exit, whichever settings file it is.
#include "LogCapture.h"
#include "TestBranch.h"
#include "boardtext/MessageFiles.h"
#include "boardtext/VniText.h"
#include "config/Configuration.h"
#include "core/FloorSettings.h"
#include "groups/GroupConfig.h"
#include "printing/TitleSettings.h"
#include "schedule/WorkingHours.h"
#include "voice/SoundSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// What a path holds, for "unchanged": the bytes of a file, or the kind of thing that stands there.
QByteArray snapshot(const QString& path)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return "<missing>";
    if (S_ISDIR(st.st_mode))
        return "<directory>";
    if (S_ISFIFO(st.st_mode))
        return "<fifo>";
    return readAll(path);
}

// Binary noise with line ends, the same in every run.
QByteArray garbage()
{
    QByteArray b;
    quint32 x = 2463534242u;
    for (int i = 0; i < 3000; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b += char(x & 0xFF);
    }
    return b;
}

QByteArray replaced(QByteArray bytes, const QByteArray& from, const QByteArray& to)
{
    const qsizetype at = bytes.lastIndexOf(from);
    EXPECT_GE(at, 0) << from.constData();
    return bytes.replace(at, from.size(), to);
}

enum class AtStart
{
    Runs,   // the branch starts and names the file
    Refuses // the branch does not start (the code table), and names the file
};

// One settings file: a sound example of it, one with a single bad value, and how large it may be.
struct FileKind
{
    const char* name;
    QByteArray good;
    QByteArray oneBadValue; // empty where the file has no values of its own to get wrong
    qint64 maxBytes;
    AtStart unreadable;
};

std::vector<FileKind> fileKinds()
{
    TimeSchedule hours;
    hours.txtBeginTime[1] = "08:00";
    hours.txtBeginTime[2] = "17:00";
    const QByteArray hoursBytes = hours.toBytes();
    RichText message;
    message.text = QStringLiteral("Welcome");
    message.colours = QList<quint32>(message.text.size(), 0x0000FF);
    const qint64 mb = 1024 * 1024;
    return {
        {"groups.txt", GroupConfig{}.toBytes(), replaced(GroupConfig{}.toBytes(), "\"False\"", "\"maybe\""),
         mb, AtStart::Runs},
        {"Secgroups.txt", SecondaryGroups{}.toBytes(), "x" + SecondaryGroups{}.toBytes().mid(2), mb,
         AtStart::Runs},
        {"stair.txt", FloorSettings{}.toBytes(), "\"" + QByteArray(80, ' ') + "\"\r\n", mb, AtStart::Runs},
        {"time.tmr", hoursBytes, replaced(hoursBytes, "\"17:00\"", "\"25:99\""), mb, AtStart::Runs},
        {"title.txt", TitleSettings{}.toBytes(), replaced(TitleSettings{}.toBytes(), "\"0\"", "\"7\""), mb,
         AtStart::Runs},
        {"sound.txt", SoundSettings{}.toBytes(), replaced(SoundSettings{}.toBytes(), "\"100\"", "\"loud\""),
         mb, AtStart::Runs},
        {"time1.tmr", "\"17:30\"\r\n", "\"25:61\"\r\n", mb, AtStart::Runs},
        {"VNICode.mdx", VniTable::defaultFileBytes(),
         replaced(VniTable::defaultFileBytes(), "A\r\n", "ABC\r\n"), VniTable::kMaxFileBytes,
         AtStart::Refuses},
        {"rtfText2", Rtf::write(message), {}, Rtf::kMaxFileBytes, AtStart::Runs},
    };
}

struct Damage
{
    const char* name;
    std::function<bool(const FileKind&, const QString& path)> make;
    // Whether the file cannot be read at all (rather than read and found damaged).
    bool unreadable;
};

std::vector<Damage> damages()
{
    std::vector<Damage> d = {
        {"0 bytes", [](const FileKind&, const QString& p) { return writeFile(p, {}); }, false},
        {"garbage", [](const FileKind&, const QString& p) { return writeFile(p, garbage()); }, false},
        {"one bad value",
         [](const FileKind& k, const QString& p) {
             return !k.oneBadValue.isEmpty() && writeFile(p, k.oneBadValue);
         },
         false},
        {"oversized",
         [](const FileKind& k, const QString& p) {
             return writeFile(p, k.good + QByteArray(k.maxBytes, '\n'));
         },
         true},
        {"a directory", [](const FileKind&, const QString& p) { return QDir().mkdir(p); }, true},
        {"a FIFO",
         [](const FileKind&, const QString& p) {
             return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0;
         },
         true},
    };
    // Root reads a file of mode 000 all the same; the row only means something for other users.
    if (::geteuid() != 0)
        d.push_back({"no permission",
                     [](const FileKind& k, const QString& p) {
                         return writeFile(p, k.good) && QFile::setPermissions(p, {});
                     },
                     true});
    return d;
}

// Uses every settings model, as a day's work does, so that the exit has them all to save.
void useEverything(Branch& branch)
{
    Configuration& config = branch.configuration();
    config.groups();
    config.secondary();
    config.floors();
    config.schedule();
    config.title();
    branch.voice().settings();
}
} // namespace

TEST(DamagedSettings, NamedAtStartAndKeptThroughTheExit)
{
    for (const FileKind& kind : fileKinds()) {
        for (const Damage& damage : damages()) {
            SCOPED_TRACE(std::string(kind.name) + ", " + damage.name);
            QTemporaryDir dir;
            const QString path = dir.filePath(QLatin1String(kind.name));
            if (!damage.make(kind, path))
                continue; // a damage that this kind of file cannot have
            const QByteArray before = snapshot(path);

            LogCapture log;
            TestBranch app(dir.path());
            QStringList messages;
            QObject::connect(&app.branch, &Branch::statusChanged,
                             [&messages](StatusPart, const QString& text) { messages << text; });
            const bool refuses = damage.unreadable && kind.unreadable == AtStart::Refuses;
            ASSERT_EQ(app.branch.Form_Load(), !refuses);
            EXPECT_TRUE(log.contains(path)) << log.lines().join('\n').toStdString();
            if (!refuses) {
                bool named = false;
                for (const QString& m : messages)
                    named = named || m.contains(path);
                EXPECT_TRUE(named) << "the status line names the file: " << messages.join('\n').toStdString();
                useEverything(app.branch);
            }

            app.branch.Form_Unload();
            EXPECT_EQ(snapshot(path), before);
            EXPECT_EQ(app.branch.exitCode(), 0) << "keeping a file is no failed write";
        }
    }
}

TEST(DamagedSettings, SoundFilesLoadWithoutAWord)
{
    for (const FileKind& kind : fileKinds()) {
        SCOPED_TRACE(kind.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QLatin1String(kind.name));
        ASSERT_TRUE(writeFile(path, kind.good));
        LogCapture log;
        TestBranch app(dir.path());
        ASSERT_TRUE(app.branch.Form_Load());
        EXPECT_FALSE(log.contains(path)) << log.lines().join('\n').toStdString();
        useEverything(app.branch);
        app.branch.Form_Unload();
        EXPECT_EQ(app.branch.exitCode(), 0);
    }
}

TEST(DamagedSettings, TheOperatorsSaveReplacesADamagedFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(Configuration::kTitleFile));
    ASSERT_TRUE(writeFile(path, "\"HEAD\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"0\"\r\n\"7\"\r\n"));
    FakeClock clock;
    Configuration config(DataDir(dir.path()), clock);
    EXPECT_EQ(config.title().txtTitle[0], "HEAD") << "what could be read counts";
    EXPECT_TRUE(config.titleFile().unreadable());
    EXPECT_TRUE(config.titleFile().readError().contains("line 6"))
        << config.titleFile().readError().toStdString();
    EXPECT_FALSE(config.titleFile().save());
    config.titleFile().allowReplace(); // the operator's yes in the title window
    ASSERT_TRUE(config.titleFile().save());
    EXPECT_EQ(readAll(path), "\"HEAD\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"0\"\r\n\"0\"\r\n");
}

TEST(DamagedSettings, AFailedWriteAtExitFailsTheExitForEverySettingsFile)
{
    // Each file the exit may write: the models read it sound, then it cannot be replaced (a directory
    // takes its place, which no save can rename over, whoever runs the test).
    const struct
    {
        const char* name;
        // What the running program does with the file before the exit.
        std::function<void(Branch&)> edit;
    } files[] = {
        {Configuration::kGroupsFile, [](Branch& b) { b.configuration().groups().chkSort = 1; }},
        {Configuration::kSecondaryFile,
         [](Branch& b) { b.configuration().secondary().cboTables[0] = {"02"}; }},
        // The dialogs of these save on close; a failed close keeps the edits for the exit to try again.
        {Configuration::kFloorsFile,
         [](Branch& b) {
             b.configuration().floors().txtStair[1] = " 3";
             EXPECT_FALSE(Configuration::close(b.configuration().floorsFile(), true));
         }},
        {Configuration::kScheduleFile,
         [](Branch& b) {
             b.configuration().schedule().txtBeginTime[1] = "07:30";
             EXPECT_FALSE(Configuration::close(b.configuration().scheduleFile(), true));
         }},
        {Configuration::kTitleFile,
         [](Branch& b) {
             b.configuration().title().txtTitle[0] = "NEW";
             EXPECT_FALSE(Configuration::close(b.configuration().titleFile(), true));
         }},
        {"sound.txt", [](Branch& b) { b.voice().settings().chkJoinNumber = 1; }},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        QTemporaryDir dir;
        TestBranch app(dir.path());
        ASSERT_TRUE(app.branch.Form_Load());
        useEverything(app.branch);
        const QString path = dir.filePath(QLatin1String(file.name));
        QFile::remove(path);
        ASSERT_TRUE(QDir().mkdir(path));
        file.edit(app.branch);
        LogCapture log;
        app.branch.Form_Unload();
        EXPECT_EQ(app.branch.exitCode(), 1);
        EXPECT_TRUE(log.contains(path)) << log.lines().join('\n').toStdString();
        EXPECT_TRUE(QFileInfo(path).isDir());
    }
}
