/*
 * Drives the whole program, the day's number file and the start-number dialog with a fake clock
 * that only moves when a test advances it, so the start delay, the auto-save, the midnight reset
 * and the dialog's countdown each fire at a known instant. TestProgram brings the program up over
 * a temporary data directory, with a memory settings store and a scripted prompter. The ledger and
 * dialog tests build a HallState directly and check its queues afterwards. ScriptedPrompter
 * records every question asked and answers from a queue, or holds questions open until a test
 * answers them.
 */
#include "TestProgram.h"
#include "app/mMain.h"
#include "core/DayFile.h"
#include "core/NumberLedger.h"
#include "core/RecordFile.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"
#include "windows/main/frmMain.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {
// A file that cannot be opened reads as empty bytes, which no expected content equals.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each COMPORT text is read by its leading number. The cases show that halves go to the even
// neighbour (2.5 gives 2, 3.5 gives 4), that text with no number gives 0, and that a number too
// large for qint32 gives 1.
TEST(Settings, LeadingNumberRuleAndDefaults)
{
    struct Case
    {
        const char* text;
        qint32 value;
    };
    const Case cases[] = {{"3abc", 3}, {"abc", 0}, {"2.5", 2}, {"3.5", 4}, {"-4", -4}, {"99999999999", 1}};
    for (const Case& c : cases) {
        MemorySettingsStore store;
        store.setValue(QStringLiteral("STARTUP"), QStringLiteral("COMPORT"), QLatin1String(c.text));
        PortSettings s;
        LoadSettings(store, s);
        EXPECT_EQ(s.ComPortIndex, c.value) << c.text;
    }
    MemorySettingsStore empty;
    PortSettings s;
    s.ComPortIndex = 7;
    s.PosX = 3;
    // An empty store does not keep the values already in the struct: ComPortIndex 7 and PosX 3 are
    // replaced by the defaults, here port 2 at 600 baud and a position of 0, 0.
    LoadSettings(empty, s);
    EXPECT_EQ(s.portNumber(), 2);
    EXPECT_EQ(s.baudRate(), 600);
    EXPECT_EQ(s.PosX, 0);
    EXPECT_EQ(s.PosY, 0);
}

TEST(Startup, StartIsPressedFiveSecondsAfterLoadAndExitSavesEverything)
{
    // The day file is named after the clock's date as yyMMdd followed by "num.txt", so 4 December
    // 2026 gives 261204num.txt.
    TestProgram p(QDateTime(QDate(2026, 12, 4), QTime(9, 0)));
    int starts = 0;
    QObject::connect(&p.main->branch(), &Branch::startDelayElapsed, [&] { ++starts; });
    ASSERT_TRUE(p.main->Main());
    frmMain* w = p.main->mainWindow();
    EXPECT_EQ(w->lblTable(1)->text(), QStringLiteral("B\u00C0N 1"));
    EXPECT_EQ(w->lblMain(1)->text(), QStringLiteral("B\u00C0N PH\u00CDM 2"));
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("lblTotal"))->text(),
              QStringLiteral("T\u1ED4NG C\u1ED8NG : "));
    EXPECT_FALSE(w->lblRemain(3)->isVisibleTo(w));
    EXPECT_TRUE(w->lblRemain(2)->isVisibleTo(w));
    ASSERT_NE(w->resetDialog(), nullptr); // no day file yet: a new day asks for the start number

    // The start fires once, at exactly 5000 ms: not at 4999 ms, and not again in the following
    // minute.
    p.clock.advance(4999ms);
    EXPECT_EQ(starts, 0);
    EXPECT_FALSE(p.main->hall().StartReady);
    p.clock.advance(1ms);
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(p.main->hall().StartReady);
    p.clock.advance(60s);
    EXPECT_EQ(starts, 1);

    const QString dayFile = QDir(p.dir.path()).filePath(QStringLiteral("261204num.txt"));
    EXPECT_TRUE(QFile::exists(dayFile)); // the auto-save ran at 50 s
    p.main->hall().queues.KeyQueue[1].append("0001");
    w->move(40, 30);
    w->close();
    // In the day file, bytes 17 to 20 hold the first number of keypad 1. Closing the window writes
    // the number appended just before, not only what the 50-second auto-save wrote.
    EXPECT_EQ(readFile(dayFile).mid(17, 4), "0001");
    // Closing the window also writes the port and the window position under STARTUP, and COMPORT
    // is written as "1".
    for (const char* key : {"COMPORT", "PORTSPEED", "POSX", "POSY"})
        EXPECT_TRUE(p.settings.contains(QStringLiteral("STARTUP"), QLatin1String(key))) << key;
    EXPECT_EQ(p.settings.value(QStringLiteral("STARTUP"), QStringLiteral("COMPORT"), {}),
              QStringLiteral("1"));
}

TEST(Startup, MidnightResetsOnceAndSavesGoToTheNewDay)
{
    // The clock starts two minutes before midnight, so 119 s later it reads 23:59:59 and 5 s after
    // that it reads 00:00:04.
    TestProgram p(QDateTime(QDate(2026, 12, 4), QTime(23, 58, 0)));
    ASSERT_TRUE(p.main->Main());
    auto& hall = p.main->hall();
    hall.queues.KeyQueue[1].append("0001");
    hall.queues.boardLines[0] = "0001 2";
    int resets = 0;
    QObject::connect(&p.main->context().ledger, &NumberLedger::dayResetDone, [&] { ++resets; });

    p.clock.advance(119s); // 23:59:59
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(hall.queues.KeyQueue[1].State[1], QueueRecord::Waiting);
    p.clock.advance(5s); // first tick in 00:00
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(hall.queues.KeyQueue[1].State[1], QueueRecord::Empty);
    EXPECT_TRUE(hall.queues.boardLines[0].isEmpty());
    p.clock.advance(55s); // the rest of the minute 00:00: no second reset
    EXPECT_EQ(resets, 1);
    // From 23:59:50 on the next day, 15 s crosses midnight into the 6th, and the reset runs a
    // second time.
    p.clock.setNow(QDateTime(QDate(2026, 12, 5), QTime(23, 59, 50)));
    p.clock.advance(15s);
    EXPECT_EQ(resets, 2); // and the next midnight again

    // After the reset the saves go to the new day's file, while the old day's file stays on disk.
    EXPECT_TRUE(QFile::exists(QDir(p.dir.path()).filePath(QStringLiteral("261205num.txt"))));
    EXPECT_TRUE(QFile::exists(QDir(p.dir.path()).filePath(QStringLiteral("261204num.txt"))));
}

TEST(Startup, RestartRestoresTodaysNumbersAndLocks)
{
    TestProgram p(QDateTime(QDate(2026, 12, 4), QTime(9, 0)));
    ASSERT_TRUE(p.main->Main());
    p.main->hall().queues.KeyQueue[2].append("0001");
    p.main->mainWindow()->chkLock(1)->setChecked(true);
    p.main->mainWindow()->optLock()->setChecked(true);
    p.main->mainWindow()->close();

    CommandLine options;
    options.dataDir = p.dir.path();
    MemorySettingsStore settings;
    ScriptedPrompter prompter;
    // The second program gets a fresh settings store and prompter and shares only the data
    // directory and the clock. So the queue and both locks it shows must come from what the first
    // program wrote there when it closed.
    mMain again(options, p.clock, settings, prompter);
    ASSERT_TRUE(again.Main());
    EXPECT_EQ(again.hall().queues.KeyQueue[2].State[1], QueueRecord::Waiting);
    EXPECT_EQ(again.mainWindow()->resetDialog(), nullptr); // today's file: no new day
    EXPECT_TRUE(again.mainWindow()->chkLock(1)->isChecked());
    EXPECT_TRUE(again.hall().locks.keyLocked(1));
    EXPECT_TRUE(again.mainWindow()->optLock()->isChecked());
}

TEST(Ledger, FullDiskKeepsOldFileWholeAndMemoryAndRetries)
{
    QTemporaryDir dir;
    // A 200 KiB tmpfs holds one day file of 144006 bytes but not a second copy beside it (2 ×
    // 144006 > 204800), so a save that writes a new copy before replacing the old one runs out of
    // room.
    if (geteuid() != 0 ||
        ::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0, "size=200k") != 0)
        GTEST_SKIP() << "needs root to mount a tiny tmpfs";
    // The destructor unmounts the tmpfs even when an ASSERT ends the test early.
    struct Unmount
    {
        QByteArray path;
        ~Unmount() { ::umount(path.constData()); }
    } unmount{QFile::encodeName(dir.path())};

    FakeClock clock(QDateTime(QDate(2026, 12, 4), QTime(9, 0)));
    HallState hall;
    // The queues are set to their defaults before the first save, which fixes the file size
    // checked just below.
    hall.queues.InitDefault();
    NumberLedger ledger(hall, clock, DataDir(dir.path()));
    ASSERT_TRUE(ledger.SaveNum());
    const QByteArray before = readFile(ledger.todayFilePath());
    ASSERT_EQ(before.size(), 144006);

    hall.queues.KeyQueue[1].append("0001");
    QString message;
    QObject::connect(&ledger, &NumberLedger::saveFailed, [&](const QString& m) { message = m; });
    EXPECT_FALSE(ledger.SaveNum()); // no room for the new copy beside the old
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(readFile(ledger.todayFilePath()), before);
    // The failed save leaves only the old day file in the directory, with no partial copy beside
    // it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1); // no temporary file left behind
    EXPECT_EQ(hall.queues.KeyQueue[1].State[1], QueueRecord::Waiting);

    // Removing the old file frees enough room for a full copy, so the next save succeeds and
    // writes the queued number.
    QFile::remove(ledger.todayFilePath()); // room again: the next save succeeds
    EXPECT_TRUE(ledger.SaveNum());
    EXPECT_EQ(readFile(ledger.todayFilePath()).mid(17, 4), "0001");
}

// A day file that is there but cannot be read is never saved over: it is set aside whole.
TEST(Ledger, UnreadableDayFileIsSetAsideNotOverwritten)
{
    QTemporaryDir dir;
    FakeClock clock(QDateTime(QDate(2026, 12, 4), QTime(9, 0)));
    HallState hall;
    NumberLedger ledger(hall, clock, DataDir(dir.path()));
    // A directory where today's file should be: not a regular file, so not a day file to trust.
    ASSERT_TRUE(QDir().mkpath(ledger.todayFilePath()));
    // A file inside the directory shows that the whole directory is moved aside, with its
    // contents.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QC_TEST_DATA "/dayfile_after_reset_261204.txt"),
                            ledger.todayFilePath() + QStringLiteral("/keep")));
    QString message;
    QObject::connect(&ledger, &NumberLedger::dayFileUnreadable, [&](const QString& m) { message = m; });
    ledger.LoadNum();
    EXPECT_TRUE(message.contains(ledger.todayFilePath())) << message.toStdString();
    // The name of the set-aside copy is the day file's path followed by ".unreadable-" and the
    // clock's time as HHmmss, here 09:00:00.
    const QString aside = ledger.todayFilePath() + QStringLiteral(".unreadable-090000");
    EXPECT_TRUE(QFileInfo::exists(aside + QStringLiteral("/keep")));
    // Once the directory is out of the way, a save creates a regular day file at the usual path.
    EXPECT_TRUE(ledger.SaveNum());
    EXPECT_TRUE(QFileInfo(ledger.todayFilePath()).isFile());
}

TEST(StartNumber, CountdownOkAndRefusals)
{
    struct Case
    {
        const char* typed;
        bool pressOk;
        int expectedPos; // 0: nothing changes
        bool message;
        bool closedAfterOk;
    };
    // Typed text is trimmed (" 7 " gives 7). With OK, "abc", "0" and "1000" are refused with a
    // message and the dialog stays open, and empty text leaves the dialog open without a message.
    // When the countdown ends, "1" is applied, while "" and "12x" change nothing but still close
    // the dialog.
    const Case cases[] = {
        {"250", true, 250, false, true}, {" 7 ", true, 7, false, true},  {"abc", true, 0, true, false},
        {"0", true, 0, true, false},     {"1000", true, 0, true, false}, {"", true, 0, false, false},
        {"1", false, 1, false, true},    {"", false, 0, false, true},    {"12x", false, 0, false, true},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        HallState hall;
        hall.queues.InitDefault();
        // The two keypads start at different positions, 40 and 41, so a case that changes nothing
        // shows each one left where it was. An applied start number moves both keypads and the
        // issue counter to the same value.
        hall.queues.KeyQueue[1].WritePos = 40;
        hall.queues.KeyQueue[2].WritePos = 41;
        ScriptedPrompter prompter;
        QPointer<frmReset> dlg = new frmReset(hall, clock, prompter);
        dlg->show();
        dlg->findChild<QLineEdit*>(QStringLiteral("txtInput"))->setText(QLatin1String(c.typed));
        if (c.pressOk) {
            dlg->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
            EXPECT_EQ(dlg.isNull() || !dlg->isVisible(), c.closedAfterOk) << c.typed;
        } else {
            // After 14 of the 15 seconds, the button shows the one second left. At 15 s the dialog
            // deletes itself later, so the posted deferred deletes are sent before the pointer is
            // checked.
            clock.advance(14s);
            ASSERT_FALSE(dlg.isNull());
            EXPECT_EQ(dlg->findChild<QPushButton*>(QStringLiteral("cmdOK"))->text(),
                      QStringLiteral("&OK = 01"));
            clock.advance(1s);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(dlg.isNull()) << c.typed;
        }
        // An expectedPos of 0 means nothing was applied, so each keypad keeps its own start
        // position and the counter stays at 1.
        const int pos1 = c.expectedPos ? c.expectedPos : 40;
        const int pos2 = c.expectedPos ? c.expectedPos : 41;
        EXPECT_EQ(hall.queues.KeyQueue[1].WritePos, pos1) << c.typed;
        EXPECT_EQ(hall.queues.KeyQueue[2].WritePos, pos2) << c.typed;
        EXPECT_EQ(hall.queues.IssueCounter, c.expectedPos ? c.expectedPos : 1) << c.typed;
        EXPECT_EQ(!prompter.asked.empty(), c.message) << c.typed;
        // If the dialog is already deleted, the QPointer is null and deleting null does nothing.
        delete dlg.data();
    }
}

// Tickets issued while the dialog counts down are never issued again: the countdown leaves them alone,
// and the operator's OK asks before moving a keypad back over them.
TEST(StartNumber, NeverHandsOutAnIssuedNumberWithoutAsking)
{
    struct Case
    {
        const char* name;
        int issued; // tickets of keypad 1 before the dialog ends
        const char* typed;
        bool pressOk; // false: the countdown ends
        Prompter::Answer answer;
        bool asked;
        int nextSlot; // keypad 1's next number
    };
    // Three issued tickets take slots 1 to 3, so the next slot is 4. Starting at 2 would hand out
    // 0002 and 0003 again, so OK asks first, while 250 lies ahead of every issued ticket and needs
    // no question.
    const Case cases[] = {
        {"countdown after tickets keeps them", 3, "1", false, Prompter::Answer::Ok, false, 4},
        {"countdown before any ticket applies", 0, "1", false, Prompter::Answer::Ok, false, 1},
        {"OK back over tickets, refused", 3, "2", true, Prompter::Answer::No, true, 4},
        {"OK back over tickets, confirmed", 3, "2", true, Prompter::Answer::Yes, true, 2},
        {"OK forward needs no question", 3, "250", true, Prompter::Answer::Ok, false, 250},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        HallState hall;
        hall.queues.InitDefault();
        QueueRecord& keypad = hall.queues.KeyQueue[1];
        // Issues one ticket: the slot is taken, given its four-digit number and committed, as a
        // real issue would do.
        for (int i = 0; i < c.issued; ++i) {
            const int slot = keypad.writeSlot();
            keypad.setNumber(slot, RecordText::fourDigits(slot));
            keypad.commit(slot);
        }
        ScriptedPrompter prompter;
        prompter.answers.push_back(c.answer);
        QPointer<frmReset> dlg = new frmReset(hall, clock, prompter);
        dlg->show();
        dlg->findChild<QLineEdit*>(QStringLiteral("txtInput"))->setText(QLatin1String(c.typed));
        if (c.pressOk)
            dlg->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        else
            clock.advance(15s);
        EXPECT_EQ(keypad.writeSlot(), c.nextSlot) << c.name;
        EXPECT_EQ(!prompter.asked.empty(), c.asked) << c.name;
        if (c.asked) {
            // The question names the issued numbers that the new start would hand out again.
            EXPECT_TRUE(prompter.asked.front().text.contains(QStringLiteral("0002, 0003"))) << c.name;
        }
        delete dlg.data();
    }
}

// The question over issued numbers stays open while the clock runs: the countdown waits for it, and
// after a no it goes on from where it stopped and closes without moving a keypad.
TEST(StartNumber, TheCountdownWaitsForTheQuestion)
{
    FakeClock clock;
    HallState hall;
    hall.queues.InitDefault();
    QueueRecord& keypad = hall.queues.KeyQueue[1];
    for (int i = 0; i < 3; ++i) {
        const int slot = keypad.writeSlot();
        keypad.setNumber(slot, RecordText::fourDigits(slot));
        keypad.commit(slot);
    }
    ScriptedPrompter prompter;
    // Questions stay open until the test answers them, as a modal question on screen would.
    prompter.holdQuestions = true;
    QPointer<frmReset> dlg = new frmReset(hall, clock, prompter);
    dlg->show();
    // 5 of the 15 seconds pass before OK, which leaves 10 on the countdown. That value is still
    // shown after another 60 s, while the question is open.
    clock.advance(5s);
    dlg->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    ASSERT_EQ(prompter.open(), 1u);
    // While the question is open, a second press of OK asks nothing new.
    dlg->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click(); // asks once
    EXPECT_EQ(prompter.open(), 1u);
    clock.advance(60s);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(dlg.isNull());
    EXPECT_EQ(dlg->countdown(), 10);

    // After the No, the keypad keeps slot 4 and the countdown resumes from 10. The dialog is still
    // open after 9 s and is gone after the tenth.
    ASSERT_TRUE(prompter.answerPending(Prompter::Answer::No));
    EXPECT_EQ(keypad.writeSlot(), 4);
    clock.advance(9s);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(dlg.isNull());
    clock.advance(1s);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dlg.isNull());
    EXPECT_EQ(keypad.writeSlot(), 4);
    EXPECT_EQ(prompter.asked.size(), 1u);
}

TEST(Startup, FailedSaveShowsInTheStatusLineUntilASaveSucceeds)
{
    TestProgram p(QDateTime(QDate(2026, 12, 4), QTime(9, 0)));
    ASSERT_TRUE(p.main->Main());
    frmMain* w = p.main->mainWindow();
    // With the data directory gone, the auto-save at 50 s fails and the status line says so. Once
    // the directory is back, the next auto-save 50 s later succeeds and reports it.
    ASSERT_TRUE(QDir(p.dir.path()).removeRecursively()); // the data directory is gone
    p.clock.advance(50s);
    EXPECT_TRUE(w->statusText().contains(QStringLiteral("could not be saved")))
        << w->statusText().toStdString();
    ASSERT_TRUE(QDir().mkpath(p.dir.path()));
    p.clock.advance(50s);
    EXPECT_TRUE(w->statusText().contains(QStringLiteral("saved again")));
}
