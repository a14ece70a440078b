// Settings files on bad days: a file that is there but cannot be read is reported and never replaced
// unasked, missing working hours are a warning, and what the operator did not touch keeps its bytes.
#include "config/Configuration.h"
#include "core/TextCodec.h"
#include "groups/GroupConfig.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "windows/groups/frmGroups.h"
#include "windows/printing/frmTitle.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {
// Returns an empty array when the file cannot be opened, so a missing file and an empty file read
// the same.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the file opened and every byte was written.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// One kind of damage to a settings file that exists; applies it at path and says whether it applies.
struct Damage
{
    // Label used in failure messages; the directory row is also recognised by the word "directory"
    // in it.
    const char* name;
    // Returns false when the damage could not be set up, which fails the test at once.
    std::function<bool(const QString& path)> make;
};

// Gives three rows for a normal user and two for root.
std::vector<Damage> unreadableDamages()
{
    // The oversized row writes the short prefix plus 1024 * 1024 spaces, so the file is larger
    // than 1048576 bytes.
    std::vector<Damage> d = {
        {"a directory in its place", [](const QString& p) { return QDir().mkdir(p); }},
        {"over the 1 MB cap",
         [](const QString& p) { return writeFile(p, "1\r\n\"01\"\r\n" + QByteArray(1024 * 1024, ' ')); }},
    };
    // Root reads a file of mode 000 all the same; the row only means something for other users.
    if (::geteuid() != 0)
        d.push_back({"mode 000", [](const QString& p) {
                         // Permissions set to an empty set give mode 000.
                         return writeFile(p, "1\r\n\"01\"\r\n") && QFile::setPermissions(p, {});
                     }});
    return d;
}
} // namespace

TEST(UnreadableSettings, ReportedRunOnDefaultsAndNeverReplacedUnasked)
{
    // Each damage is tried on both settings files, with a fresh directory and Configuration for
    // every pair, so no state carries from one case to the next.
    for (const Damage& damage : unreadableDamages()) {
        for (const char* name : {Configuration::kGroupsFile, Configuration::kSecondaryFile}) {
            QTemporaryDir dir;
            FakeClock clock;
            Configuration config(DataDir(dir.path()), clock);
            std::vector<QString> notices;
            config.setNotice([&](const QString& m) { notices.push_back(m); });
            const QString path = dir.filePath(QLatin1String(name));
            ASSERT_TRUE(damage.make(path)) << damage.name;
            // Holds whatever could be read, which is empty when the file cannot be opened;
            // comparing it afterwards still catches any rewrite.
            const QByteArray before = readAll(path);

            config.checkAtStart();
            const bool groups = QLatin1String(name) == QLatin1String(Configuration::kGroupsFile);
            EXPECT_TRUE(groups ? config.groupsFile().unreadable() : config.secondaryFile().unreadable())
                << damage.name << " " << name;
            // Index 0 empty shows that defaults are in memory and nothing was taken from the
            // damaged file.
            EXPECT_TRUE(config.groups().cboTables[0].isEmpty()) << "defaults in memory";
            ASSERT_FALSE(notices.empty()) << damage.name;
            // The first notice has to name the full path of the damaged file.
            EXPECT_TRUE(notices[0].contains(path)) << notices[0].toStdString();

            // The exit's save leaves the file as it is.
            config.groups().cboTables[0] = {"02"};
            config.secondary().cboTables[0] = {"03"};
            EXPECT_TRUE(config.shutdown());
            // A directory must stay a directory and a damaged file must stay a file.
            EXPECT_EQ(QFileInfo(path).isDir(), QString(damage.name).contains("directory"));
            EXPECT_EQ(readAll(path), before) << damage.name << " " << name;
            // Even a direct save refuses, and says why.
            QString why;
            // The direct save is checked only for the groups file.
            if (groups) {
                EXPECT_FALSE(config.groupsFile().save(&why));
                EXPECT_TRUE(why.contains("could not be read")) << why.toStdString();
            }
        }
    }
}

TEST(UnreadableSettings, TheDialogAsksBeforeReplacing)
{
    // No is tried first, then Yes, each on a fresh directory and window.
    for (const Prompter::Answer answer : {Prompter::Answer::No, Prompter::Answer::Yes}) {
        QTemporaryDir dir;
        FakeClock clock;
        ScriptedPrompter prompter;
        Configuration config(DataDir(dir.path()), clock);
        const QString path = dir.filePath(QLatin1String(Configuration::kGroupsFile));
        const QByteArray huge = "1\r\n\"01\"\r\n" + QByteArray(1024 * 1024, ' ');
        ASSERT_TRUE(writeFile(path, huge));
        prompter.answers.push_back(answer);
        // The window has no parent; WA_DeleteOnClose makes it delete itself once it closes.
        auto* w = new frmGroups(config, prompter);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        w->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        // Runs the pending deferred deletes, so the window is gone before the file is checked.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(prompter.asked.size(), 1u);
        EXPECT_EQ(prompter.asked[0].kind, Prompter::Kind::Question);
        EXPECT_TRUE(prompter.asked[0].text.contains("groups.txt"));
        // No must leave the oversized bytes alone; Yes must write the bytes of a default
        // GroupConfig.
        if (answer == Prompter::Answer::No)
            EXPECT_EQ(readAll(path), huge);
        else
            EXPECT_EQ(readAll(path), GroupConfig{}.toBytes());
    }
}

// The question is answered later, as an operator does: the dialog stays open and the file untouched
// until then; whichever way it was closed, the answer closes it.
TEST(UnreadableSettings, TheCloseWaitsForTheAnswer)
{
    const struct
    {
        const char* how;
        Prompter::Answer answer;
    } cases[] = {
        {"OK", Prompter::Answer::Yes}, {"OK", Prompter::Answer::No}, {"Escape", Prompter::Answer::Yes}};
    for (const auto& c : cases) {
        QTemporaryDir dir;
        FakeClock clock;
        ScriptedPrompter prompter;
        // Questions stay open until answerPending is called, so the test can look at the window
        // while the question is still waiting.
        prompter.holdQuestions = true;
        Configuration config(DataDir(dir.path()), clock);
        const QString path = dir.filePath(QLatin1String(Configuration::kGroupsFile));
        const QByteArray huge = "1\r\n\"01\"\r\n" + QByteArray(1024 * 1024, ' ');
        ASSERT_TRUE(writeFile(path, huge));
        // QPointer turns null when the window is deleted, which shows whether the close really
        // happened.
        QPointer<frmGroups> w = new frmGroups(config, prompter);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        if (QLatin1String(c.how) == QLatin1String("OK"))
            w->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        else
            w->reject();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(w.isNull()) << c.how;
        EXPECT_TRUE(w->isVisible()) << c.how;
        ASSERT_EQ(prompter.open(), 1u) << c.how;
        w->close(); // a second close while the box is open asks nothing more
        EXPECT_EQ(prompter.open(), 1u) << c.how;
        EXPECT_EQ(readAll(path), huge) << c.how;

        // Answering the held question is what finally closes the window, for either answer.
        ASSERT_TRUE(prompter.answerPending(c.answer));
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w.isNull()) << c.how;
        EXPECT_EQ(prompter.asked.size(), 1u) << c.how;
        EXPECT_EQ(readAll(path), c.answer == Prompter::Answer::Yes ? GroupConfig{}.toBytes() : huge) << c.how;
        // The groups are not loaded after the close, so the next use reads them from disk again.
        EXPECT_FALSE(config.groupsFile().loaded()) << c.how;
        // If the window was deleted, w is null and this delete does nothing; otherwise it removes
        // a window left by a failed check.
        delete w.data();
    }
}

TEST(WorkingHours, MissingEmptyGarbledOrUnreadableHoursAreAWarning)
{
    const struct
    {
        const char* name;
        std::function<bool(const QString&)> make;
        bool warns;
    } cases[] = {
        {"missing", [](const QString&) { return true; }, true},
        {"empty", [](const QString& p) { return writeFile(p, ""); }, true},
        {"garbled", [](const QString& p) { return writeFile(p, "\x01\x02garbage\r\n\"25:99\"\r\n"); }, true},
        {"a directory", [](const QString& p) { return QDir().mkdir(p); }, true},
        {"open all day",
         [](const QString& p) {
             return writeFile(
                 p, "\"00:00\"\r\n\"00:00\"\r\n\"00:00\"\r\n\"\"\r\n\"23:59\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n");
         },
         false},
        {"closing time only",
         [](const QString& p) {
             return writeFile(p, "\"\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"23:59\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n");
         },
         false},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        FakeClock clock;
        Configuration config(DataDir(dir.path()), clock);
        std::vector<QString> notices;
        config.setNotice([&](const QString& m) { notices.push_back(m); });
        // The "missing" row writes nothing and reports success, so the schedule file simply does
        // not exist.
        ASSERT_TRUE(c.make(dir.filePath(QLatin1String(Configuration::kScheduleFile)))) << c.name;
        config.checkAtStart();
        // A notice must appear exactly for the rows marked warns.
        EXPECT_EQ(!notices.empty(), c.warns) << c.name;
        if (c.warns) {
            EXPECT_TRUE(notices.back().contains("time.tmr")) << notices.back().toStdString();
            EXPECT_TRUE(notices.back().contains("closed notice")) << notices.back().toStdString();
        }
        // The rule itself stays: without hours no ticket is inside them.
        EXPECT_EQ(config.IsWorkingTime(), !c.warns) << c.name;
        // A second call stands for a further ticket; with at most two notices allowed, repeated
        // calls cannot keep adding warnings.
        config.IsWorkingTime();
        EXPECT_LE(notices.size(), 2u) << "once per load, not per ticket";
    }
}

TEST(TimePointSound, ARelativePathIsAFileOfTheDataDirectory)
{
    QTemporaryDir dir;
    FakeClock clock;
    Configuration config(DataDir(dir.path()), clock);
    ASSERT_TRUE(writeFile(dir.filePath("bell.wav"), "RIFF"));
    std::vector<QString> played;
    config.setSoundPlayer([&](const QString& p) { played.push_back(p); });
    // Row 0 holds a relative name, row 1 an absolute path, and row 2 a file that does not exist.
    config.schedule().sound[0] = "bell.wav";
    config.schedule().sound[1] = QFile::encodeName(dir.filePath("bell.wav"));
    config.schedule().sound[2] = "nowhere.wav";
    for (int row = 0; row < 3; ++row)
        config.playScheduleSound(row);
    // Both existing rows play the same absolute path, and the missing file plays nothing.
    EXPECT_EQ(played, (std::vector<QString>{dir.filePath("bell.wav"), dir.filePath("bell.wav")}));
}

TEST(GroupsFile, BothSortOptionsTrueLeaveTheSecondInForce)
{
    QByteArray bytes = GroupConfig{}.toBytes();
    // QByteArray::replace changes every place where two "False" lines follow each other.
    bytes.replace("\"False\"\r\n\"False\"\r\n", "\"True\"\r\n\"True\"\r\n");
    const GroupConfig g = GroupConfig::fromBytes(bytes);
    EXPECT_FALSE(g.optLenNum[0]);
    EXPECT_TRUE(g.optLenNum[1]); // "&4 DIGIT"
}

TEST(TextEdits, UntouchedBytesStayAsTheyWere)
{
    // The undefined-bytes row splits its literal because a hex escape keeps reading hex digits, so
    // "\x81B" would be read as one escape; the explicit length 4 keeps exactly four bytes.
    const struct
    {
        const char* name;
        QByteArray stored;
        // The edit, made on what the window shows.
        std::function<QString(QString)> edit;
        QByteArray expected;
    } cases[] = {
        // A VNI spelling that the window shows as "aù" and would write back as "u" + grave.
        {"VNI pair kept", "NGA\xF9N HANG", [](QString s) { return s.replace("HANG", "HANH"); },
         "NGA\xF9N HANH"},
        {"D with stroke kept", "\xD1O\xDE", [](QString s) { return s + "X"; }, "\xD1O\xDEX"},
        // Bytes with no character in Windows-1258 keep their value instead of becoming "?".
        {"undefined bytes kept",
         QByteArray("A\x81"
                    "B\x8D",
                    4),
         [](QString s) { return s.replace("B", "C"); },
         QByteArray("A\x81"
                    "C\x8D",
                    4)},
        {"typed letter with tone", "BA N", [](QString s) { return s.replace(" ", QString::fromUtf8("Ì")); },
         "BAI\xCCN"},
        {"unchanged", "a\xF9\x81", [](QString s) { return s; }, "a\xF9\x81"},
        {"all deleted", "a\xF9", [](QString) { return QString(); }, ""},
    };
    for (const auto& c : cases) {
        // Each case shows the stored bytes, applies the edit to the shown text, and encodes it
        // back against the original bytes.
        const QString shown = TextCodec::toDisplay(c.stored);
        const QByteArray out = TextCodec::fromEdited(c.stored, c.edit(shown));
        EXPECT_EQ(out, c.expected) << c.name << ": " << out.toHex().constData();
        // Decoding the result again must give the edited text in composed form, so the kept bytes
        // still show what the operator saw.
        EXPECT_EQ(TextCodec::toDisplay(out), c.edit(shown).normalized(QString::NormalizationForm_C))
            << c.name;
    }
}

TEST(TextEdits, TitleWindowChangesOnlyTheTypedCharacter)
{
    QTemporaryDir dir;
    FakeClock clock;
    ScriptedPrompter prompter;
    Configuration config(DataDir(dir.path()), clock);
    config.title().txtTitle[0] = "NGA\xF9N \xD1O\xDE";
    auto* w = new frmTitle(config, prompter);
    auto* box = w->findChild<QLineEdit*>(QStringLiteral("txtTitle_0"));
    const QString edited = box->text() + QStringLiteral("!");
    box->setText(edited);
    // setText does not emit textEdited, so the signal is emitted by hand, the way typing would
    // emit it.
    emit box->textEdited(edited);
    // Only the typed character is added; the stored bytes before it stay as they were.
    EXPECT_EQ(config.title().txtTitle[0], "NGA\xF9N \xD1O\xDE!");
    // The window has no parent and no delete-on-close, so it is freed here.
    delete w;
}
