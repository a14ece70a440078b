// Reset stays one click, but it keeps what it destroys: the day as it stood goes to a dated copy first,
// from which the day comes back byte for byte. And the status line: composed from its parts, cut to
// the window and whole in its tooltip.
#include "core/AppContext.h"
#include "core/AtomicFile.h"
#include "core/DayCopies.h"
#include "core/NumberLedger.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"
#include "windows/main/frmMain.h"
#include "windows/main/frmPassWord.h"
#include "windows/main/frmRestoreDay.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// The members are initialised in declaration order: ledger needs hall, clock and the directory,
// ctx bundles them, and window takes ctx. Moving a member above one it depends on would hand it an
// unbuilt object.
class ResetCopies : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every path below lives in this directory, so the test stops at once if the directory
        // could not be made.
        ASSERT_TRUE(dir.isValid());
        window.prepare();
        ledger.LoadNum();
    }
    // The result of read is ignored. If the read fails, the caller gets whatever read left in an
    // array that started empty, and the byte comparisons then fail.
    QByteArray dayFile()
    {
        QByteArray bytes;
        AtomicFile::read(ledger.todayFilePath(), &bytes);
        return bytes;
    }
    // A morning's work: tickets waiting on both keys, a few served at counter 2, key 1 locked.
    void morning()
    {
        auto& q = hall.queues;
        // i % 2 alternates the key. Odd i goes to KeyQueue[2] and even i to KeyQueue[1], six
        // tickets each, padded to four digits, so 7 becomes "0007".
        for (int i = 1; i <= 12; ++i)
            q.KeyQueue[1 + i % 2].append(QByteArray::number(i).rightJustified(4, '0'));
        for (int i = 1; i <= 5; ++i) {
            // append returns the slot it filled. Tickets 0101 to 0105 are marked Done, with call
            // times 09:11:00 to 09:15:00 and service seconds "061 " to "065 ", each with a
            // trailing space.
            const int slot = q.TableQueue[2].append(QByteArray::number(100 + i).rightJustified(4, '0'));
            q.TableQueue[2].State[slot] = QueueRecord::Done;
            q.TableQueue[2].setCallTime(slot, "04/12/2026 09:1" + QByteArray::number(i) + ":00 ");
            q.TableQueue[2].setServiceSeconds(slot, "0" + QByteArray::number(60 + i) + " ");
        }
        // 13 follows the twelve tickets issued; the restore test expects this value back.
        q.IssueCounter = 13;
        hall.locks.chkLock[1] = 1;
    }

    QTemporaryDir dir;
    // A fixed clock makes both the copy's file name and the "Reset at 09:30:15" status
    // predictable.
    FakeClock clock{QDateTime(QDate(2026, 12, 4), QTime(9, 30, 15))};
    MemorySettingsStore settings;
    ScriptedPrompter prompter;
    HallState hall;
    NumberLedger ledger{hall, clock, DataDir(dir.path())};
    AppContext ctx{clock, settings, prompter, DataDir(dir.path()), hall, ledger};
    frmMain window{ctx};
};
} // namespace

TEST_F(ResetCopies, ResetKeepsTheDayAndRestoreGivesItBackByteForByte)
{
    morning();
    // The morning is saved first, so the bytes on disk are exactly what the reset must copy.
    ASSERT_TRUE(ledger.SaveNum());
    const QByteArray before = dayFile();

    // The time part of the copy's name comes from the clock: 09:30:15 gives the suffix 093015.
    window.cmdReset_Click();
    EXPECT_EQ(hall.queues.KeyQueue[1].countInState(QueueRecord::Waiting), 0);
    EXPECT_EQ(hall.queues.IssueCounter, 1);
    EXPECT_TRUE(window.statusText().startsWith(QLatin1String("Reset at 09:30:15")))
        << window.statusText().toStdString();
    const auto copies = DayCopies::list(DataDir(dir.path()));
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(QFileInfo(copies[0].path).fileName(), QStringLiteral("reset-261204-093015.txt"));
    QByteArray copied;
    ASSERT_TRUE(AtomicFile::read(copies[0].path, &copied));
    EXPECT_EQ(copied, before);

    // The auto-save writes the new day; customers come meanwhile.
    clock.advance(std::chrono::minutes(5));
    hall.queues.KeyQueue[1].append("0001");
    ASSERT_TRUE(ledger.SaveNum());
    const QByteArray afterReset = dayFile();
    // The file must differ from the morning's; otherwise the restore below would prove nothing.
    ASSERT_NE(afterReset, before);

    frmRestoreDay restore(ctx);
    ASSERT_EQ(restore.copies().size(), 1);
    // The restore asks for confirmation through the prompter, and the scripted Ok lets it go
    // ahead.
    prompter.answers = {Prompter::Answer::Ok};
    ASSERT_TRUE(restore.cmdRestore_Click());
    EXPECT_EQ(dayFile(), before);
    // The hall has the morning back, and saving it writes the same bytes again.
    EXPECT_EQ(hall.queues.IssueCounter, 13);
    EXPECT_EQ(hall.queues.TableQueue[2].countInState(QueueRecord::Done), 5);
    ASSERT_TRUE(ledger.SaveNum());
    EXPECT_EQ(dayFile(), before);
    // What stood before the restore is a copy of its own, so the restore can be undone too.
    const auto now = DayCopies::list(DataDir(dir.path()));
    // The list is newest first, as the cleanup test's expected order also shows, so now[0] is the
    // copy the restore made of the day after the reset.
    ASSERT_EQ(now.size(), 2);
    QByteArray undo;
    ASSERT_TRUE(AtomicFile::read(now[0].path, &undo));
    EXPECT_EQ(undo, afterReset);
}

// A Cancel answer makes cmdRestore_Click return false. The file keeps its bytes, and only the
// reset's copy exists, so a cancelled restore makes no copy of its own.
TEST_F(ResetCopies, ACancelledRestoreChangesNothing)
{
    morning();
    window.cmdReset_Click();
    ASSERT_TRUE(ledger.SaveNum());
    const QByteArray reset = dayFile();
    frmRestoreDay restore(ctx);
    prompter.answers = {Prompter::Answer::Cancel};
    EXPECT_FALSE(restore.cmdRestore_Click());
    EXPECT_EQ(dayFile(), reset);
    EXPECT_EQ(DayCopies::list(DataDir(dir.path())).size(), 1);
}

TEST_F(ResetCopies, CopiesOlderThanAMonthAreRemovedAtTheNextReset)
{
    const DataDir d(dir.path());
    const QDate today = clock.now().date();
    // Copies aged 40, 32, 31 and 3 days. After the reset only the 31-day and 3-day copies remain
    // beside the new one, so a copy 31 days old is still kept and one 32 days old is removed.
    for (int age : {40, 32, 31, 3}) {
        QFile f(d.filePath(DayCopies::fileName(today.addDays(-age), QTime(10, 0))));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // This file starts with the same prefix but is not named like a copy, so it must be neither
    // listed nor deleted.
    QFile other(d.filePath(QStringLiteral("reset-notes.txt")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    window.cmdReset_Click();
    QStringList left;
    for (const auto& c : DayCopies::list(d))
        left << QFileInfo(c.path).fileName();
    EXPECT_EQ(left,
              QStringList({"reset-261204-093015.txt", "reset-261201-100000.txt", "reset-261103-100000.txt"}));
    EXPECT_TRUE(other.exists()) << "a file that is not one of the copies is left alone";
}

TEST_F(ResetCopies, RestoreDayIsBesideTheMaintenanceButtonsBehindThePassword)
{
    QPushButton* restore = window.cmdRestoreDay();
    ASSERT_NE(restore, nullptr);
    EXPECT_TRUE(restore->isHidden());
    // Label2_Click shows a message about the password state through the prompter, so an answer is
    // scripted before each click.
    prompter.answers = {Prompter::Answer::Ok};
    window.Label2_Click();
    EXPECT_FALSE(restore->isHidden());
    // Clicking only opens the password prompt; no frmRestoreDay exists yet, and closing the prompt
    // opens nothing.
    restore->click();
    frmPassWord* prompt = window.passwordPrompt();
    ASSERT_NE(prompt, nullptr) << "the restore asks for the password first";
    EXPECT_EQ(window.windows().existing(QStringLiteral("frmRestoreDay")), nullptr);
    prompt->close();
    prompter.answers = {Prompter::Answer::Ok};
    window.Label2_Click();
    EXPECT_TRUE(restore->isHidden());
}

TEST_F(ResetCopies, TheStatusLineIsComposedCutToTheWindowAndWholeInItsTooltip)
{
    // Parts are joined as the shown message first, then Link, then Sound, separated by two spaces,
    // a bar and two spaces. An empty message drops out together with its separator, as the second
    // check shows.
    window.setStatus(frmMain::StatusPart::Link, QStringLiteral("Polling the controller on /dev/ttyS0."));
    window.setStatus(frmMain::StatusPart::Sound, QStringLiteral("No sound: no audio output"));
    window.showStatus(QStringLiteral("Ticket printed again."));
    EXPECT_EQ(window.statusText(), QStringLiteral("Ticket printed again.  |  Polling the controller on "
                                                  "/dev/ttyS0.  |  No sound: no audio output"));
    window.setStatus(frmMain::StatusPart::Link, QStringLiteral("Stopped: the controller is not polled."));
    window.showStatus(QString());
    EXPECT_EQ(window.statusText(),
              QStringLiteral("Stopped: the controller is not polled.  |  No sound: no audio output"));

    // 400 extra characters make sure the text cannot fit in a 500-pixel window.
    const QString longText =
        QStringLiteral("The day file could not be saved: ") + QString(400, QLatin1Char('x'));
    window.showStatus(longText);
    window.show();
    window.resize(500, window.height());
    QCoreApplication::sendPostedEvents();
    // Both posted and pending events are handled so that the resize reaches the label before its
    // text is read.
    QCoreApplication::processEvents();
    auto* label = window.findChild<QLabel*>(QStringLiteral("lblStatus"));
    ASSERT_NE(label, nullptr);
    EXPECT_LE(window.width(), 800) << "a long status must not widen the window";
    // U+2026 is the ellipsis. The label shows a shortened text ending in it, while the tooltip
    // holds the whole of statusText.
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
    EXPECT_LT(label->text().size(), window.statusText().size());
    EXPECT_EQ(label->toolTip(), window.statusText());
}
