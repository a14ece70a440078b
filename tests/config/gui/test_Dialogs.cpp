// The settings dialogs offscreen: list editing, what each way of closing does to the file, and that
// routing sees an edit at once.
#include "config/Configuration.h"
#include "groups/Routing.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "windows/common/WindowRegistry.h"
#include "windows/groups/frmGroups.h"
#include "windows/groups/frmTable.h"
#include "windows/main/frmStair.h"
#include "windows/printing/frmTitle.h"
#include "windows/schedule/frmTime.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {
// Each test gets its own temporary directory, clock, prompter, Configuration and window registry.
class Dialogs : public ::testing::Test
{
protected:
    // config is built from dir and clock, which works only because both are declared before it
    // below; members are built in declaration order.
    Dialogs() : config(DataDir(dir.path()), clock)
    {
        // Each factory captures this, so every window shares the fixture's config and prompter.
        windows.add("frmGroups", [this](QWidget* p) { return new frmGroups(config, prompter, p); });
        windows.add("frmTable", [this](QWidget* p) { return new frmTable(config, prompter, p); });
        windows.add("frmStair", [this](QWidget* p) { return new frmStair(config, prompter, p); });
        windows.add("frmTime", [this](QWidget* p) { return new frmTime(config, prompter, p); });
        windows.add("frmTitle", [this](QWidget* p) { return new frmTitle(config, prompter, p); });
    }
    // Deletes any window still registered; a name whose window is already gone gives nullptr, and
    // deleting that does nothing. This runs before the members are destroyed, so no window
    // outlives config.
    ~Dialogs() override
    {
        for (const char* name : {"frmGroups", "frmTable", "frmStair", "frmTime", "frmTitle"})
            delete windows.existing(name);
    }

    QWidget* open(const char* name)
    {
        // No parent is given, so the window is a top-level window.
        QWidget* w = windows.open(name, nullptr);
        w->show();
        return w;
    }
    template <typename T> T* child(QWidget* w, const QString& name)
    {
        T* c = w->findChild<T*>(name);
        // Reports the missing child by name and lets the test go on.
        EXPECT_NE(c, nullptr) << name.toStdString();
        return c;
    }
    void click(QWidget* w, const QString& name) { child<QPushButton>(w, name)->click(); }
    // Sets the text and emits textEdited, since setText alone does not emit it.
    void type(QWidget* w, const QString& name, const QString& text)
    {
        auto* t = child<QLineEdit>(w, name);
        t->setText(text);
        emit t->textEdited(text);
    }
    static QStringList items(QComboBox* c)
    {
        QStringList l;
        for (int i = 0; i < c->count(); ++i)
            l << c->itemText(i);
        return l;
    }
    QByteArray file(const char* name) const
    {
        QFile f(dir.filePath(QLatin1String(name)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Runs the pending deferred deletes, so a window that deletes itself on close is gone before
    // the next check.
    void closeAndFlush(QWidget* w)
    {
        w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QTemporaryDir dir;
    FakeClock clock;
    ScriptedPrompter prompter;
    Configuration config;
    WindowRegistry windows;
};
} // namespace

TEST_F(Dialogs, AddRefusesEmptyAndDuplicateTextButTakes05Beside5)
{
    QWidget* w = open("frmGroups");
    auto* list = child<QComboBox>(w, "cboTables_0");
    // The second "5" is a duplicate and "" is empty, so both are refused; "05" is kept beside "5"
    // as its own entry.
    for (const char* text : {"5", "5", "", "05"}) {
        list->setEditText(QString::fromLatin1(text));
        click(w, "cmdAdd_0");
    }
    EXPECT_EQ(items(list), (QStringList{"5", "05"}));
    // The in-memory groups change at once, without any save.
    EXPECT_EQ(config.groups().cboTables[0], (TableList{"5", "05"}));
    // The highest-numbered direct list and DR clear button must exist.
    EXPECT_TRUE(w->findChild<QComboBox*>("cboDirect_6") && w->findChild<QPushButton*>("cmdClearDR_3"));
}

TEST_F(Dialogs, DeleteLeavesTheFirstRemainingItemInTheEditField)
{
    config.groups().cboDR[1] = {"1", "2", "3"};
    QWidget* w = open("frmGroups");
    auto* list = child<QComboBox>(w, "cboDR_1");
    EXPECT_EQ(list->currentText(), "1");
    // Deleting index 1 removes "2" and leaves "1" in the edit field.
    list->setCurrentIndex(1);
    click(w, "cmdDeleteDR_1");
    EXPECT_EQ(items(list), (QStringList{"1", "3"}));
    EXPECT_EQ(list->currentText(), "1");
    EXPECT_EQ(config.groups().cboDR[1], (TableList{"1", "3"}));
    // Text typed over the selection leaves nothing selected: Delete does nothing.
    list->setEditText("3");
    // After typing, no item is selected, so the next Delete removes nothing.
    list->setEditText("9");
    click(w, "cmdDeleteDR_1");
    EXPECT_EQ(items(list).size(), 2);
    click(w, "cmdClearDR_1");
    EXPECT_TRUE(config.groups().cboDR[1].isEmpty());
    // Delete on an empty list must not fail and leaves the edit field empty.
    click(w, "cmdDeleteDR_1"); // on an empty list
    EXPECT_EQ(list->currentText(), "");
}

TEST_F(Dialogs, RoutingSeesAnEditAtOnceAndTheNextUseReadsTheSavedFile)
{
    auto q = std::make_unique<QueueState>();
    q->InitDefault();
    Routing::AppendToKeyQueue(*q, 2, "0001");
    // A lookup loads the groups hidden; the dialog then edits that same object.
    EXPECT_EQ(Routing::PrimaryKeyHasWaiting(*q, config.groups(), 3), 0);
    QWidget* w = open("frmGroups");
    child<QComboBox>(w, "cboTables_1")->setEditText("3");
    click(w, "cmdAdd_1");
    // The added table counts at once, before anything is saved.
    EXPECT_EQ(Routing::PrimaryKeyHasWaiting(*q, config.groups(), 3), 1);
    EXPECT_TRUE(file("groups.txt").isEmpty()); // not saved yet
    click(w, "cmdExit");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Exit saves and unloads the groups, so the next config.groups() reads the saved file.
    EXPECT_FALSE(config.groupsFile().loaded());
    EXPECT_EQ(windows.existing("frmGroups"), nullptr);
    // Typed as "3", the table reads back from the file as "03".
    EXPECT_EQ(config.groups().cboTables[1], (TableList{"03"})); // read back in its two-character form
    EXPECT_EQ(Routing::PullForTablePrimary(*q, config.groups(), 3), 1);
}

TEST_F(Dialogs, GroupsSaveOnEveryCloseAlike)
{
    QByteArray saved[3];
    const char* ways[] = {"cmdOK", "cmdExit", "closeBox"};
    for (int i = 0; i < 3; ++i) {
        // Removing the file and dropping the loaded groups makes each round start from nothing, so
        // the three saves can be compared byte for byte.
        QFile::remove(dir.filePath("groups.txt"));
        config.groupsFile().drop();
        QWidget* w = open("frmGroups");
        child<QComboBox>(w, "cboDirect_2")->setEditText("4");
        click(w, "cmdAddDirect_2");
        type(w, "txtKeyMap_2", "2");
        child<QCheckBox>(w, "chkSort")->click();
        // Choosing option 1 and then option 0 leaves option 0 as the one in force.
        child<QRadioButton>(w, "optLenNum_1")->click();
        child<QRadioButton>(w, "optLenNum_0")->click();
        if (i < 2)
            click(w, ways[i]);
        else
            w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        saved[i] = file("groups.txt");
        EXPECT_FALSE(saved[i].isEmpty()) << ways[i];
    }
    // OK, Exit and the close box must write the same bytes.
    EXPECT_EQ(saved[0], saved[1]);
    EXPECT_EQ(saved[0], saved[2]);
    const GroupConfig g = GroupConfig::fromBytes(saved[0]);
    EXPECT_EQ(g.cboDirect[2], (TableList{"04"}));
    EXPECT_EQ(g.txtKeyMap[2], "2");
    EXPECT_EQ(g.chkSort, 1);
    EXPECT_TRUE(g.optLenNum[0]);
    EXPECT_FALSE(g.optLenNum[1]);
}

TEST_F(Dialogs, GroupsWithoutAFileOpenEmptyWithPrintKeys10)
{
    QWidget* w = open("frmGroups");
    // All seven groups open with print keys "10" and an empty table field.
    for (int g = 0; g < 7; ++g) {
        EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("txtNumInDirect_%1").arg(g))->text(), "10");
        EXPECT_EQ(child<QLineEdit>(w, QStringLiteral("txtTable_%1").arg(g))->text(), "");
    }
    EXPECT_FALSE(child<QCheckBox>(w, "chkDirect")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(w, "optLenNum_0")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(w, "optLenNum_1")->isChecked());
    // List 19 exists and is empty, so the dialog holds at least twenty table lists.
    EXPECT_EQ(child<QComboBox>(w, "cboTables_19")->count(), 0);
}

TEST_F(Dialogs, SecondaryListsSaveOnClose)
{
    QWidget* w = open("frmTable");
    auto* list = child<QComboBox>(w, "cboTables_4");
    list->setEditText("7");
    click(w, "cmdAdd_4");
    closeAndFlush(w);
    SecondaryGroups expected;
    expected.cboTables[4] = {"7"};
    // The file must hold the bytes of a SecondaryGroups with only list 4 set.
    EXPECT_EQ(file("Secgroups.txt"), expected.toBytes());
    // In memory the table reads back as "07" once the close has saved it.
    EXPECT_EQ(config.secondary().cboTables[4], (TableList{"07"}));
}

TEST_F(Dialogs, TitleSavesOnlyWithOK)
{
    QWidget* w = open("frmTitle");
    type(w, "txtTitle_0", "NGAN HANG");
    child<QCheckBox>(w, "chkLPT")->click();
    // The close box throws away both the typed title and the ticked box.
    closeAndFlush(w); // the close box
    EXPECT_FALSE(QFile::exists(dir.filePath("title.txt")));
    EXPECT_TRUE(config.title().txtTitle[0].isEmpty()); // the edit is gone with the window

    w = open("frmTitle");
    type(w, "txtTitle_0", QString::fromUtf8("NGÂN HÀNG"));
    child<QCheckBox>(w, "chkLPT")->click();
    // Only OK writes title.txt.
    click(w, "cmdOK");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(file("title.txt"), "\"NG\xC2N HA\xCCNG\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"0\"\r\n\"1\"\r\n");
}

TEST_F(Dialogs, TimeOkApplyCancelAndBrowse)
{
    QWidget* w = open("frmTime");
    type(w, "txtBeginTime_1", "08:00");
    // Apply writes time.tmr and leaves the window open.
    click(w, "cmdApply");
    EXPECT_EQ(TimeSchedule::fromBytes(file("time.tmr")).txtBeginTime[1], "08:00");
    type(w, "txtBeginTime_2", "17:00");
    prompter.files = {"/sounds/open, morning.wav"};
    // The path holds a comma and a space; it must come back unchanged in the tooltip and in the
    // file.
    click(w, "cmdSound_2");
    EXPECT_EQ(child<QPushButton>(w, "cmdPlay_2")->toolTip(), "/sounds/open, morning.wav");
    click(w, "cmdPlay_2"); // the file does not exist: nothing is played, nothing fails
    // Cancel drops the unapplied edit of row 2, while row 1 stays as Apply saved it.
    click(w, "cmdCancel");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(config.schedule().txtBeginTime[2].isEmpty());

    w = open("frmTime");
    EXPECT_EQ(child<QLineEdit>(w, "txtBeginTime_1")->text(), "08:00");
    prompter.files = {"/sounds/close.wav"};
    click(w, "cmdSound_3");
    // The prompter has no file left to give, so the second browse counts as cancelled.
    click(w, "cmdSound_3"); // cancelled: the row's sound is cleared
    prompter.files = {"/sounds/open, morning.wav"};
    click(w, "cmdSound_2");
    click(w, "cmdOK");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const TimeSchedule s = TimeSchedule::fromBytes(file("time.tmr"));
    EXPECT_EQ(s.sound[2], "/sounds/open, morning.wav");
    EXPECT_TRUE(s.sound[3].isEmpty());
}

TEST_F(Dialogs, FloorsSaveOnCloseAndKeepHiddenCounters)
{
    QFile f(dir.filePath("stair.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Builds one line with visible fields, 78 spaces and a trailing counter that no field shows.
    f.write("\" 1 2 3 4" + QByteArray(78, ' ') + "44\"\r\n");
    f.close();
    QWidget* w = open("frmStair");
    EXPECT_FALSE(child<QLineEdit>(w, "txtStair_5")->isVisible());
    EXPECT_EQ(child<QLineEdit>(w, "txtStair_2")->text(), " 2");
    type(w, "txtStair_2", "123");
    click(w, "cmdExit");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The whole line is compared, so the spaces and the hidden counter must survive the edit.
    EXPECT_EQ(file("stair.txt"), "\" 123 3 4" + QByteArray(78, ' ') + "44\"\r\n");
}

TEST_F(Dialogs, AFailedSaveWarnsAndKeepsTheEdits)
{
    // A data directory below a plain file cannot be written, whoever runs the test.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The data directory would lie under a plain file, so it cannot be created.
    Configuration broken(DataDir(dir.filePath("blocker/sub")), clock);
    auto* w = new frmGroups(broken, prompter);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    child<QComboBox>(w, "cboTables_0")->setEditText("2");
    click(w, "cmdAdd_0");
    click(w, "cmdOK");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].kind, Prompter::Kind::Warning);
    EXPECT_TRUE(prompter.asked[0].text.contains("groups.txt"));
    // After the failed save the edits stay loaded in memory instead of being dropped.
    EXPECT_TRUE(broken.groupsFile().loaded());
    EXPECT_EQ(broken.groups().cboTables[0], (TableList{"2"}));
}

TEST_F(Dialogs, ShutdownSavesOnlyTheHiddenGroupsAndSecondaryLists)
{
    config.groups().cboTables[0] = {"1"};
    config.secondary().cboTables[0] = {"2"};
    config.floors().txtStair[1] = "9";
    config.title().txtTitle[0] = "X";
    config.schedule().txtBeginTime[0] = "12:00";
    // Shutdown writes only the groups and the secondary lists; the floor, title and schedule edits
    // are not saved.
    config.shutdown();
    EXPECT_TRUE(file("groups.txt").startsWith("0\r\n\"01\"\r\n"));
    EXPECT_TRUE(file("Secgroups.txt").startsWith("0\r\n\"02\"\r\n"));
    for (const char* name : {"stair.txt", "title.txt", "time.tmr"})
        EXPECT_FALSE(QFile::exists(dir.filePath(name))) << name;
}

// Set QC_SCREENSHOT_DIR to write a picture of every dialog there.
TEST_F(Dialogs, Screenshots)
{
    // Without the variable the test is skipped, so normal runs write no pictures.
    const QByteArray out = qgetenv("QC_SCREENSHOT_DIR");
    if (out.isEmpty())
        GTEST_SKIP() << "QC_SCREENSHOT_DIR not set";
    QDir().mkpath(QString::fromLocal8Bit(out));
    config.groups().cboTables[0] = {"01", "05"};
    config.groups().cboDR[0] = {"02"};
    config.title().txtTitle[0] = "NG\xC2N HA\xCCNG A, CHI NHA\xCCNH 1";
    config.floors().txtStair[1] = " 1";
    for (const char* name : {"frmGroups", "frmTable", "frmStair", "frmTime", "frmTitle"}) {
        QWidget* w = open(name);
        // Sizes each window to its contents before the grab; the windows stay open until the
        // fixture's destructor deletes them.
        w->adjustSize();
        EXPECT_TRUE(w->grab().save(QString::fromLocal8Bit(out) + "/" + name + ".png"));
    }
}
