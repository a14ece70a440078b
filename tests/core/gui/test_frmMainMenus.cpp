/*
 * Tests the main window's menu bar, the password prompt in front of guarded items, and the
 * change-password dialog. The fixture builds the window on a temporary directory with in-memory
 * settings and a scripted prompter that records each message it is asked to show. registerAll
 * registers a plain QDialog factory under each window name, and pick imitates the operator: it
 * emits aboutToShow on the menu holding the item, where availability is refreshed, and then
 * triggers the item. Guarded items open frmPassWord, whose OK checks the entry, and whose change
 * button opens frmCHPW. Further tests cover unlocking the keys, the Label2 maintenance toggle and
 * the about window.
 */
#include "core/NumberLedger.h"
#include "core/PasswordGate.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"
#include "windows/main/MainMenus.h"
#include "windows/main/frmMain.h"
#include "windows/main/frmPassWord.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
// Every window the menus can open. Tests that do not call registerAll find these items disabled.
const char* const kAllWindows[] = {"frmGroups", "frmTable",     "frmSound",  "frmViewNum",
                                   "frmPrintP", "frmViewMonth", "frmMsg",    "frmTitle",
                                   "frmStair",  "frmTime",      "frmOptions", "frmHall",
                                   "frmServiceLevels", "frmWebToken"};

class MainMenusTest : public ::testing::Test
{
protected:
    // Initialisers run in declaration order, so ledger is built before ctx and ctx before window.
    // In reverse order, window is destroyed first, before the objects ctx refers to.
    MainMenusTest()
        : ledger(hall, clock, DataDir(dir.path())),
          ctx(new AppContext{clock, settings, prompter, DataDir(dir.path()), hall, ledger}),
          window(std::make_unique<frmMain>(*ctx))
    {
    }

    // Every dialog the menu opens, as a plain dialog named after it.
    void registerAll()
    {
        for (const char* name : kAllWindows)
            window->windows().add(QLatin1String(name), [name](QWidget* parent) {
                auto* d = new QDialog(parent);
                d->setObjectName(QLatin1String(name));
                return d;
            });
    }
    QAction* item(const char* name) { return window->menus().action(QLatin1String(name)); }
    // Picks a menu item as the operator does: the menu shows, then the item is chosen.
    void pick(const char* name)
    {
        QAction* a = item(name);
        ASSERT_NE(a, nullptr) << name;
        // Enabled state is updated on aboutToShow, as the disabled-items test shows, so the signal
        // is sent to every menu that holds the action before the action is triggered.
        for (QMenu* m : window->menuBar()->findChildren<QMenu*>())
            if (m->actions().contains(a))
                emit m->aboutToShow();
        ASSERT_TRUE(a->isEnabled()) << name;
        a->trigger();
    }
    QWidget* opened(const char* name) { return window->windows().existing(QLatin1String(name)); }
    QLineEdit* edit(QWidget* w, const char* name) { return w->findChild<QLineEdit*>(QLatin1String(name)); }
    void setPassword(const QString& pw)
    {
        PasswordGate gate(settings);
        // No password is stored yet, so an empty old text is expected to be accepted and to set
        // the first password.
        ASSERT_EQ(gate.change(QString(), pw, pw), PasswordGate::Change::Changed);
    }
    // Types an entry into the open prompt and presses OK.
    void answerPrompt(const QString& entry)
    {
        frmPassWord* prompt = window->passwordPrompt();
        ASSERT_NE(prompt, nullptr);
        edit(prompt, "txtPassword")->setText(entry);
        // If the entry is right, the prompt closes and passwordPrompt returns null; if it is
        // wrong, the prompt stays with its text cleared.
        prompt->cmdOK_Click();
    }
    std::vector<QString> textsAsked() const
    {
        std::vector<QString> texts;
        // Only the texts are kept, so a test can compare the exact sequence of messages shown.
        for (const auto& a : prompter.asked)
            texts.push_back(a.text);
        return texts;
    }

    QTemporaryDir dir;
    FakeClock clock;
    MemorySettingsStore settings;
    ScriptedPrompter prompter;
    HallState hall;
    NumberLedger ledger;
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<frmMain> window;
};
} // namespace

TEST_F(MainMenusTest, MenuBarHasEveryItemInOrder)
{
    QStringList menus;
    // Each top menu becomes "Title:item|item", in menu-bar order, so a moved or renamed item
    // changes the string.
    for (QAction* top : window->menuBar()->actions())
        menus << top->text() + QLatin1Char(':') + [&] {
            QStringList items;
            for (QAction* a : top->menu()->actions())
                items << a->text();
            return items.join(QLatin1Char('|'));
        }();
    EXPECT_EQ(menus,
              QStringList({QStringLiteral("Set&Group:SetPrimaryGroup|SetSecondGroup"),
                           QStringLiteral("&Sound:Set Sound"),
                           QStringLiteral("&View:View Number|View Day|View Month|The Hall|Service Levels"),
                           QStringLiteral("&Message:Set Message|SetTitle"),
                           QStringLiteral("&Configs:Set Floor|Set Times|Select Port|Web Page Token"),
                           QStringLiteral("&Help:QuvelCall queue system|Service line: ask your installer|"
                                          "www.quvelcall.invalid|About")}));
}

TEST_F(MainMenusTest, ItemsOfMissingWindowsAreDisabledUntilRegistered)
{
    // Before registration, View Number is disabled and its tooltip says the window is not
    // available, while About stays enabled.
    emit window->menus().menu(QStringLiteral("nView"))->aboutToShow();
    EXPECT_FALSE(item("nViewNumber")->isEnabled());
    EXPECT_TRUE(item("nViewNumber")->toolTip().contains(QStringLiteral("Not available yet")));
    EXPECT_TRUE(item("nAbout")->isEnabled());

    registerAll();
    emit window->menus().menu(QStringLiteral("nView"))->aboutToShow();
    EXPECT_TRUE(item("nViewNumber")->isEnabled());
    EXPECT_FALSE(item("nViewNumber")->toolTip().contains(QStringLiteral("Not available yet")));
}

// Each item opens its window, modal or not, and only the guarded ones ask for the password first.
TEST_F(MainMenusTest, EachItemOpensItsWindow)
{
    registerAll();
    // Entries without a window, such as the Help lines, are skipped.
    for (const auto& it : MainMenus::items()) {
        if (!it.window)
            continue;
        SCOPED_TRACE(it.objectName);
        pick(it.objectName);
        // A guarded item must not open before the prompt is answered. With no password set, an
        // empty entry passes.
        if (it.password) {
            EXPECT_EQ(opened(it.window), nullptr);
            answerPrompt(QString());
        }
        EXPECT_EQ(window->passwordPrompt(), nullptr);
        QWidget* w = opened(it.window);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        // The item's modal flag maps to ApplicationModal, and otherwise to NonModal.
        EXPECT_EQ(w->windowModality(), it.modal ? Qt::ApplicationModal : Qt::NonModal);
        w->close();
    }
}

TEST_F(MainMenusTest, WrongPasswordIsRefusedAndTheRightOneOpens)
{
    registerAll();
    setPassword(QStringLiteral("Hall42"));
    pick("nSetPrimaryGroup");
    frmPassWord* prompt = window->passwordPrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->windowTitle(), QStringLiteral("Enter your password"));

    // The check is case-sensitive: "hall42" is refused, with a plain message. The prompt stays
    // open, its text is cleared and focus returns to it.
    answerPrompt(QStringLiteral("hall42"));
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].text, QStringLiteral("Incorrect Password"));
    EXPECT_EQ(prompter.asked[0].kind, Prompter::Kind::Plain) << "no icon";
    EXPECT_EQ(window->passwordPrompt(), prompt);
    EXPECT_TRUE(edit(prompt, "txtPassword")->text().isEmpty());
    EXPECT_EQ(prompt->focusWidget(), edit(prompt, "txtPassword"));
    EXPECT_EQ(opened("frmGroups"), nullptr);

    answerPrompt(QStringLiteral("Hall42"));
    EXPECT_EQ(window->passwordPrompt(), nullptr);
    ASSERT_NE(opened("frmGroups"), nullptr);
    EXPECT_TRUE(opened("frmGroups")->isVisible());
    opened("frmGroups")->close();

    // Nothing is remembered: the next guarded item asks again.
    pick("nSetFloor");
    EXPECT_NE(window->passwordPrompt(), nullptr);
    EXPECT_EQ(opened("frmStair"), nullptr);
}

TEST_F(MainMenusTest, ClosingThePromptOpensNothing)
{
    registerAll();
    pick("nSelectPort");
    frmPassWord* prompt = window->passwordPrompt();
    ASSERT_NE(prompt, nullptr);
    // Closing is not the same as OK: PassOK stays false, nothing opens and no message is shown.
    edit(prompt, "txtPassword")->setText(QString()); // would pass: no password is set
    prompt->close();
    EXPECT_FALSE(prompt->PassOK());
    EXPECT_EQ(window->passwordPrompt(), nullptr);
    EXPECT_EQ(opened("frmOptions"), nullptr);
    EXPECT_TRUE(prompter.asked.empty());
}

TEST_F(MainMenusTest, EnterInThePromptChecksOnce)
{
    registerAll();
    setPassword(QStringLiteral("pw"));
    pick("nSetSound");
    frmPassWord* prompt = window->passwordPrompt();
    ASSERT_NE(prompt, nullptr);
    QLineEdit* txt = edit(prompt, "txtPassword");
    // Typed characters are echoed as asterisks. The wrong "px" gives one message; the right "pw"
    // then opens the window with no further message, so each Return checks once.
    QTest::keyClicks(txt, QStringLiteral("px"));
    EXPECT_EQ(txt->displayText(), QStringLiteral("**"));
    QTest::keyClick(txt, Qt::Key_Return);
    EXPECT_EQ(prompter.asked.size(), 1u);
    QTest::keyClicks(txt, QStringLiteral("pw"));
    QTest::keyClick(txt, Qt::Key_Return);
    EXPECT_EQ(prompter.asked.size(), 1u);
    EXPECT_NE(opened("frmSound"), nullptr);
}

TEST_F(MainMenusTest, ChangeWithAWrongOldPasswordChangesNothing)
{
    registerAll();
    setPassword(QStringLiteral("first"));
    // A copy of every stored value, to show that a refused change writes nothing.
    const auto before = settings.values;
    pick("nSetTitle");
    frmCHPW* change = window->passwordPrompt()->cmdChP_Click();
    // "First" differs in case from the stored "first", so the old password is wrong. A critical
    // message follows, the change dialog closes and the prompt stays open.
    edit(change, "txtOld")->setText(QStringLiteral("First"));
    edit(change, "txtNew")->setText(QStringLiteral("second"));
    edit(change, "txtConfirm")->setText(QStringLiteral("second"));
    change->cmdOK_Click();
    EXPECT_EQ(textsAsked(), std::vector<QString>{QStringLiteral("New password in invalid")});
    EXPECT_EQ(prompter.asked[0].kind, Prompter::Kind::Critical);
    EXPECT_FALSE(change->isVisible());
    EXPECT_EQ(settings.values, before);
    // The prompt stays open behind it.
    ASSERT_NE(window->passwordPrompt(), nullptr);
    answerPrompt(QStringLiteral("first"));
    EXPECT_NE(opened("frmTitle"), nullptr);
}

TEST_F(MainMenusTest, ChangeThenOnlyTheNewTextPasses)
{
    registerAll();
    setPassword(QStringLiteral("first"));
    pick("nSetSecondGroup");
    frmCHPW* change = window->passwordPrompt()->cmdChP_Click();
    EXPECT_EQ(change->windowTitle(), QStringLiteral("Change password"));
    // Enter moves from box to box and acts as OK in the last one.
    QLineEdit* old = edit(change, "txtOld");
    old->setFocus();
    QTest::keyClicks(old, QStringLiteral("first"));
    QTest::keyClick(old, Qt::Key_Return);
    EXPECT_EQ(change->focusWidget(), edit(change, "txtNew"));
    QTest::keyClicks(edit(change, "txtNew"), QStringLiteral("Second"));
    QTest::keyClick(edit(change, "txtNew"), Qt::Key_Return);
    EXPECT_EQ(change->focusWidget(), edit(change, "txtConfirm"));
    EXPECT_TRUE(prompter.asked.empty());
    QTest::keyClicks(edit(change, "txtConfirm"), QStringLiteral("Second"));
    QTest::keyClick(edit(change, "txtConfirm"), Qt::Key_Return);
    EXPECT_EQ(textsAsked(), std::vector<QString>{QStringLiteral("New Password OK")});
    EXPECT_EQ(prompter.asked[0].kind, Prompter::Kind::Information);

    // After the change, the old text, the lowercase form and the uppercase form are each refused,
    // adding three messages to the one that confirmed the change.
    for (const QString& wrong : {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("SECOND")})
        answerPrompt(wrong);
    EXPECT_EQ(opened("frmTable"), nullptr);
    EXPECT_EQ(prompter.asked.size(), 4u);
    answerPrompt(QStringLiteral("Second"));
    EXPECT_NE(opened("frmTable"), nullptr);

    // Neither the old nor the new password, in any case, appears in any stored value.
    for (const auto& [key, value] : settings.values)
        for (const char* text : {"first", "Second"})
            EXPECT_FALSE(value.contains(QLatin1String(text), Qt::CaseInsensitive)) << key.toStdString();
}

TEST_F(MainMenusTest, ChangeWithADifferentConfirmationChangesNothing)
{
    registerAll();
    pick("nSetPrimaryGroup");
    frmCHPW* change = window->passwordPrompt()->cmdChP_Click();
    // With no password set, the old box is left empty. The confirmation does not match, so a
    // message appears and no password is set.
    edit(change, "txtNew")->setText(QStringLiteral("abc"));
    edit(change, "txtConfirm")->setText(QStringLiteral("abd"));
    change->cmdOK_Click();
    EXPECT_EQ(textsAsked(), std::vector<QString>{QStringLiteral("New password in confirm incorrect")});
    EXPECT_FALSE(window->password().isSet());
}

TEST_F(MainMenusTest, ClosingAModalDialogUnlocksTheKeysUnlessOptLockIsTicked)
{
    registerAll();
    // Runs with optLock unticked, then ticked. Closing the modal month dialog clears key 1's lock
    // only when optLock is off, and testCount is then expected to reach 5; when it is on,
    // testCount stays 0.
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        window->optLock()->setChecked(keep);
        window->chkLock(1)->setChecked(true);
        hall.testCount = 0;
        ASSERT_EQ(hall.locks.chkLock[1], 1);
        pick("nViewMonth");
        QWidget* dialog = opened("frmViewMonth");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(hall.locks.chkLock[1], 1); // still locked while the dialog is open
        dialog->close();
        EXPECT_EQ(window->chkLock(1)->isChecked(), keep);
        EXPECT_EQ(hall.locks.chkLock[1], keep ? 1 : 0);
        EXPECT_EQ(hall.testCount, keep ? 0 : 5);
    }
}

TEST_F(MainMenusTest, ActivatingTheMainWindowUnlocksTheKeys)
{
    window->show();
    // The active window is cleared first, so the next call is a real activation. That activation
    // unticks key 2 and sets testCount to 5.
    QApplication::setActiveWindow(nullptr);
    window->chkLock(2)->setChecked(true);
    QApplication::setActiveWindow(window.get());
    EXPECT_FALSE(window->chkLock(2)->isChecked());
    EXPECT_EQ(hall.locks.chkLock[2], 0);
    EXPECT_EQ(window->testCount(), 5);
}

TEST_F(MainMenusTest, Label2ClickedTwiceShowsThenHidesTheMaintenanceControls)
{
    window->show();
    const auto controls = window->maintenanceControls();
    // Each click on Label2 toggles the nine maintenance controls, and Label1 does the same.
    ASSERT_EQ(controls.size(), 9);
    QTest::mouseClick(window->Label2(), Qt::LeftButton);
    for (QWidget* w : controls)
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
    QTest::mouseClick(window->Label2(), Qt::LeftButton);
    for (QWidget* w : controls)
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    // Label1 acts as Label2.
    QTest::mouseClick(window->Label1(), Qt::LeftButton);
    EXPECT_TRUE(controls.front()->isVisible());

    // Each of the four label clicks adds one "Password" message saying whether a password is set:
    // the first says none is, the fourth says one is, and none shows the password itself.
    setPassword(QStringLiteral("hidden"));
    QTest::mouseClick(window->Label2(), Qt::LeftButton);
    ASSERT_EQ(prompter.asked.size(), 4u);
    for (const auto& a : prompter.asked)
        EXPECT_EQ(a.title, QStringLiteral("Password"));
    EXPECT_EQ(prompter.asked[0].text, QStringLiteral("No password is set."));
    EXPECT_EQ(prompter.asked[3].text, QStringLiteral("A password is set."));
    for (const auto& a : prompter.asked)
        EXPECT_FALSE(a.text.contains(QStringLiteral("hidden")));
}

TEST_F(MainMenusTest, LogoAndAboutOpenTheAboutWindowModally)
{
    window->show();
    // The logo opens frmSplash modally without any registration, a click on the window hides it,
    // and About opens it again.
    QTest::mouseClick(window->Image1(), Qt::LeftButton);
    QWidget* about = opened("frmSplash");
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowModality(), Qt::ApplicationModal);
    QTest::mouseClick(about, Qt::LeftButton);
    EXPECT_FALSE(about->isVisible());

    pick("nAbout");
    ASSERT_NE(opened("frmSplash"), nullptr);
    EXPECT_TRUE(opened("frmSplash")->isVisible());
}
