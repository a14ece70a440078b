// Start-up registers the settings windows by name and starts the clock that checks the time points; closing the
// main window saves the hidden service groups.
#include "TestProgram.h"
#include "app/mMain.h"
#include "config/Configuration.h"
#include "core/NumberLedger.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"
#include "windows/main/frmMain.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(Wiring, WindowsRegisteredAndShutdownSaves)
{
    TestProgram program;
    mMain& app = *program.main;
    const QTemporaryDir& dir = program.dir;
    ASSERT_TRUE(app.Main());
    frmMain* w = app.mainWindow();
    for (const char* name : {"frmGroups", "frmTable", "frmStair", "frmTime", "frmTitle"})
        EXPECT_TRUE(w->windows().has(QLatin1String(name))) << name;
    // The clock that checks the working hours' time points runs.
    EXPECT_TRUE(app.branch().tmrTime()->isEnabled());
    // The hall view is the program's too, and opens beside the main window without blocking it.
    QWidget* hall = w->showWindow(QStringLiteral("frmHall"), false);
    ASSERT_NE(hall, nullptr);
    EXPECT_TRUE(hall->isVisible());
    EXPECT_EQ(hall->windowModality(), Qt::NonModal);
    hall->close();

    // A lookup loads the groups hidden; an open title window is dropped unsaved at shutdown.
    app.configuration().groups().cboTables[0] = {"1"};
    QWidget* title = w->windows().open(QStringLiteral("frmTitle"), w);
    title->show();
    app.configuration().title().txtTitle[0] = "unsaved";
    w->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(QFile::exists(dir.filePath("groups.txt")));
    EXPECT_FALSE(QFile::exists(dir.filePath("title.txt")));
    EXPECT_FALSE(app.configuration().groupsFile().loaded());
}
