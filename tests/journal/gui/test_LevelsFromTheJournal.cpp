// The window over a real journal file, fed the hall's events on the fake clock.
#include "JournalFixture.h"
#include "WaitSim.h"
#include "journal/ServiceLevels.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"
#include "windows/journal/LevelsPdf.h"
#include "windows/journal/ServiceLevelsModel.h"
#include "windows/journal/frmServiceLevels.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct OnJournal
{
    explicit OnJournal(const QString& path, QDateTime now) : path(path), clock(now) {}
    ServiceLevelsServices services()
    {
        ServiceLevelsServices s;
        s.prompter = &prompter;
        s.clock = &clock;
        s.settings = &settings;
        s.read = [p = path](const LevelQuery& q, QString* error, const std::function<void(int)>& progress) {
            return ServiceLevelReader(p).compute(q, error, progress);
        };
        s.branchName = [] { return QStringLiteral("Ngân hàng Quvel – Chi nhánh Hà Nội"); };
        return s;
    }
    QString path;
    FakeClock clock;
    MemorySettingsStore settings;
    ScriptedPrompter prompter;
};

bool settled(frmServiceLevels& w)
{
    return QTest::qWaitFor([&] { return !w.computing(); }, 30000);
}

// A ticket taken at 09:00:00, called at 09:07:30 and finished at 09:12:00, and one never called: the
// window shows those waits from the file.
TEST(LevelsFromTheJournal, AScriptedDayShowsItsKnownWaits)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(JournalFile::kFileName));
    {
        ScriptedHall h(path);
        h.at(14, 9, 0, 0);
        h.events.raise(HallEvent::ticketIssued(255, 1, "0001", 1));
        h.at(14, 9, 1, 0);
        h.events.raise(HallEvent::ticketIssued(255, 1, "0002", 2));
        h.at(14, 9, 7, 30);
        h.events.raise(HallEvent::counterAsked(1));
        h.events.raise(HallEvent::numberCalled(1, "0001", 1, 1));
        h.at(14, 9, 12, 0);
        h.events.raise(HallEvent::numberFinished(1, "0001", 270));
        ASSERT_TRUE(h.journal->flush());
    }
    OnJournal s(path, QDateTime(QDate(2026, 12, 14), QTime(18, 0)));
    frmServiceLevels w(s.services());
    ASSERT_TRUE(settled(w));
    const ServiceLevelsModel& m = w.model();
    ASSERT_EQ(m.rowCount(), 2); // key 1 and the total: key 2 took no ticket
    EXPECT_EQ(m.cell(0, 0), QStringLiteral("1"));
    EXPECT_EQ(m.cell(0, 1), QStringLiteral("2"));     // tickets
    EXPECT_EQ(m.cell(0, 4), QStringLiteral("1"));     // never called
    EXPECT_EQ(m.cell(0, 5), QStringLiteral("7:30"));  // wait, median
    EXPECT_EQ(m.cell(0, 10), QStringLiteral("4:30")); // service, median
    EXPECT_EQ(m.cell(1, 0), QStringLiteral("Total"));
}

// Six simulated days of a busy branch through the journal: pictures of the window and of its printed
// report, for looking at.
TEST(LevelsFromTheJournal, ScreenshotsOfABusyWeek)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(JournalFile::kFileName));
    {
        ScriptedHall h(path);
        // The simulated hall's events, each at its own time, into the journal's stream.
        struct IntoJournal : HallEventSink
        {
            ScriptedHall& h;
            explicit IntoJournal(ScriptedHall& hall) : h(hall) {}
            void onHallEvent(const HallEvent& e) override
            {
                h.clock.setNow(e.time);
                h.events.raise(e);
            }
        } into(h);
        const waitsim::Result r =
            waitsim::simulate(6, 20261207, nullptr, waitsim::kDefaultSigma, &into, QDate(2026, 12, 7));
        ASSERT_GT(r.tickets, 1500);
        ASSERT_TRUE(h.journal->flush());
    }
    OnJournal s(path, QDateTime(QDate(2026, 12, 12), QTime(18, 0)));
    frmServiceLevels w(s.services());
    w.resize(1400, 900);
    w.show();
    ASSERT_TRUE(settled(w));
    EXPECT_EQ(w.model().levels().query.from, QDate(2026, 12, 7));
    EXPECT_GT(w.model().levels().total.tickets, 1500);

    QDir().mkpath(QStringLiteral(QC_SCREENSHOT_DIR));
    const QString base = QStringLiteral(QC_SCREENSHOT_DIR "/service-levels");
    EXPECT_TRUE(w.grab().save(base + QStringLiteral("-window.png")));
    s.prompter.files = {base + QStringLiteral("-report.pdf")};
    w.findChild<QPushButton*>(QStringLiteral("cmdPdf"))->click();
    ASSERT_TRUE(QFile::exists(base + QStringLiteral("-report.pdf")));
    // The printed pages: from the PDF where poppler is installed, else the same layout painted.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) {
        const std::vector<QImage> pages = LevelsPdf::pages(w.report(), 1400);
        for (size_t i = 0; i < pages.size(); ++i)
            EXPECT_TRUE(pages[i].save(base + QStringLiteral("-report-%1.png").arg(i + 1)));
    } else {
        EXPECT_EQ(QProcess::execute(QStringLiteral("pdftoppm"),
                                    {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
                                     base + QStringLiteral("-report.pdf"), base + QStringLiteral("-report")}),
                  0);
    }

    // By counter: the counters' busy share from the journal.
    w.findChild<QComboBox*>(QStringLiteral("cboGroupBy"))->setCurrentIndex(1);
    w.findChild<QPushButton*>(QStringLiteral("cmdShow"))->click();
    ASSERT_TRUE(settled(w));
    EXPECT_EQ(w.model().rowCount(), 5);
    EXPECT_TRUE(w.grab().save(base + QStringLiteral("-window-counters.png")));
}

} // namespace
