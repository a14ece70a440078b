/*
 * Builds the main window the way the program does, on a temporary data directory with in-memory
 * settings, a fake clock and a scripted prompter. It then checks that every visible label and
 * button gets its full preferred width and its minimum height, and lies inside its window. The
 * check runs with the maintenance controls hidden, again after Label2_Click shows them, and then
 * on the password prompt and on the change-password dialog that the prompt opens. Each state is
 * saved as a PNG under QC_SCREENSHOT_DIR so a person can look at it.
 */
#include "core/NumberLedger.h"
#include "core/PasswordGate.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"
#include "windows/main/frmMain.h"
#include "windows/main/frmPassWord.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Every visible caption must get at least the width it asks for, or its text is cut off.
void expectNothingCutOff(QWidget* root)
{
    // findChildren searches recursively, so captions nested in inner layouts are checked too;
    // widgets that are neither labels nor buttons are skipped.
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisible() || !(qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)))
            continue;
        // Width is held to sizeHint, which is the full text, while height is held only to
        // minimumSizeHint, so a caption squeezed narrower than its text fails here.
        EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString();
        EXPECT_GE(w->height(), w->minimumSizeHint().height()) << w->objectName().toStdString();
        // The widget's origin is mapped into root coordinates, so a caption of the right size that
        // is pushed past the window edge still fails.
        const QRect inRoot(w->mapTo(root, QPoint(0, 0)), w->size());
        EXPECT_TRUE(root->rect().contains(inRoot)) << w->objectName().toStdString();
    }
}
} // namespace

// Loads the window as the program does, saves a picture of it to look at, and checks the layout.
TEST(MainWindowLayout, CaptionsFitWithMaintenanceHiddenAndShown)
{
    QTemporaryDir dir;
    FakeClock clock;
    MemorySettingsStore settings;
    ScriptedPrompter prompter;
    HallState hall;
    NumberLedger ledger(hall, clock, DataDir(dir.path()));
    AppContext ctx{clock, settings, prompter, DataDir(dir.path()), hall, ledger};
    frmMain window(ctx);
    window.prepare();
    ledger.LoadNum();
    window.refreshCounts();
    // A long status message is set before sizing, so the size hint taken below has to make room
    // for it.
    window.showStatus(QStringLiteral("The day file could not be saved: the disk is full."));
    window.show();
    // Sizing to the layout's own hint makes any failure come from the layout and not from a
    // default window size.
    window.resize(window.sizeHint());
    // Lets the layouts settle as the event loop would before the first paint.
    QCoreApplication::sendPostedEvents();

    // Tables are numbered from 1 up to and including kTables.
    for (int i = 1; i <= frmMain::kTables; ++i)
        EXPECT_TRUE(window.lblTable(i)->isVisible() && window.lblDone(i)->isVisible() &&
                    window.Check1(i)->isVisible());
    // Only keys 1 and 2 are shown. lblMain is indexed from 0, so key k pairs with lblMain(k-1),
    // and a third key's label must stay hidden.
    for (int k = 1; k <= 2; ++k)
        EXPECT_TRUE(window.lblRemain(k)->isVisible() && window.chkLock(k)->isVisible() &&
                    window.lblMain(k - 1)->isVisible());
    EXPECT_FALSE(window.lblRemain(3)->isVisible());
    expectNothingCutOff(&window);

    // The directory is created first, since saving the picture into a missing directory fails.
    QDir().mkpath(QStringLiteral(QC_SCREENSHOT_DIR));
    EXPECT_TRUE(window.grab().save(QStringLiteral(QC_SCREENSHOT_DIR "/frmMain.png")));

    window.Label2_Click();
    // Showing the maintenance controls changes the size hint, so the window is sized again before
    // the second check.
    window.resize(window.sizeHint());
    QCoreApplication::sendPostedEvents();
    expectNothingCutOff(&window);
    EXPECT_TRUE(window.grab().save(QStringLiteral(QC_SCREENSHOT_DIR "/frmMain-maintenance.png")));

    // The support text is stored before the prompt is built, and the prompt's lblSupport label is
    // then expected to end with it.
    settings.setValue(PasswordGate::kSection, PasswordGate::kSupportKey, QStringLiteral("0903 123 456"));
    frmPassWord prompt(window.password(), prompter);
    prompt.show();
    QCoreApplication::sendPostedEvents();
    expectNothingCutOff(&prompt);
    EXPECT_TRUE(prompt.findChild<QLabel*>(QStringLiteral("lblSupport"))
                    ->text()
                    .endsWith(QStringLiteral("0903 123 456")));
    EXPECT_TRUE(prompt.grab().save(QStringLiteral(QC_SCREENSHOT_DIR "/frmPassWord.png")));
    // cmdChP_Click returns the change-password dialog it opens, which gets the same layout check
    // and picture.
    frmCHPW* change = prompt.cmdChP_Click();
    QCoreApplication::sendPostedEvents();
    expectNothingCutOff(change);
    EXPECT_TRUE(change->grab().save(QStringLiteral(QC_SCREENSHOT_DIR "/frmCHPW.png")));
}
