// The configuration windows without the hall (quvelcall --configure): the password guards them as in the
// program, and a window's OK writes its file for a service beside it to take.
#include "app/frmConfigure.h"
#include "core/PasswordGate.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"
#include "schedule/WorkingHours.h"
#include "windows/main/frmPassWord.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Returns an empty array for a file that cannot be opened.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(Configure, WithoutAPasswordTheWindowsOpenAndOkWritesTheFile)
{
    QTemporaryDir dir;
    FakeClock clock;
    MemorySettingsStore store;
    ScriptedPrompter prompter;
    // No password is stored, so the windows are unlocked from the start.
    frmConfigure w(dir.path(), clock, store, prompter);
    ASSERT_TRUE(w.unlocked());
    QWidget* time = w.open(QStringLiteral("frmTime"));
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(w.open(QStringLiteral("frmTime")), time) << "one window of a kind";
    auto* close = time->findChild<QLineEdit*>(QStringLiteral("txtBeginTime_2"));
    ASSERT_NE(close, nullptr);
    close->setText(QStringLiteral("16:30"));
    // setText does not emit textEdited, so the signal is sent by hand, the way typing would send
    // it.
    emit close->textEdited(close->text());
    auto* sunday = time->findChild<QCheckBox*>(QStringLiteral("chkDay_6"));
    ASSERT_NE(sunday, nullptr);
    EXPECT_TRUE(sunday->isChecked()) << "no days chosen yet: every day opens";
    // Unticking Sunday leaves Monday to Saturday, which describeOpenDays gives as "Mon-Sat".
    sunday->click();
    time->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    // Lets the work queued by OK run before the file is read.
    QApplication::processEvents();
    const TimeSchedule saved = TimeSchedule::fromBytes(readAll(dir.filePath(QStringLiteral("time.tmr"))));
    EXPECT_EQ(saved.txtBeginTime[2], "16:30");
    EXPECT_EQ(WorkingHours::describeOpenDays(saved.openDays), QStringLiteral("Mon-Sat"));

    // Closing the whole leaves no file it did not change.
    w.close();
    // Only time.tmr was changed, so no other settings file may appear.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("groups.txt"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("sound.txt"))));
}

TEST(Configure, APasswordKeepsTheWindowsShutUntilItIsGiven)
{
    QTemporaryDir dir;
    FakeClock clock;
    MemorySettingsStore store;
    ScriptedPrompter prompter;
    // The old password is empty because none is set yet; the same new text is given twice.
    ASSERT_EQ(PasswordGate(store).change(QString(), QStringLiteral("s3cret"), QStringLiteral("s3cret")),
              PasswordGate::Change::Changed);
    frmConfigure w(dir.path(), clock, store, prompter);
    EXPECT_FALSE(w.unlocked());
    // While locked, open() gives no window at all.
    EXPECT_EQ(w.open(QStringLiteral("frmGroups")), nullptr);
    auto* prompt = qobject_cast<frmPassWord*>(w.passwordPrompt());
    ASSERT_NE(prompt, nullptr);
    prompt->findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setText(QStringLiteral("wrong"));
    // A wrong password leaves everything locked.
    prompt->cmdOK_Click();
    EXPECT_FALSE(w.unlocked());
    prompt->findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setText(QStringLiteral("s3cret"));
    prompt->cmdOK_Click();
    // Lets the queued unlock take effect before it is checked.
    QApplication::processEvents();
    EXPECT_TRUE(w.unlocked());
    EXPECT_NE(w.open(QStringLiteral("frmGroups")), nullptr);
    w.close();
}
