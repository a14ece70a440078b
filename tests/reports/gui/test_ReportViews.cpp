// The three statistics windows: their controls and captions, counts on every change of the date, the
// page flips, the print time, printing and the exports; and pictures of them to look at.
#include "DayFiles.h"
#include "core/HallState.h"
#include "core/LinkSink.h"
#include "core/TextCodec.h"
#include "platform/Clock.h"
#include "platform/LinePrinter.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"
#include "platform/gui/SystemPrinter.h"
#include "reports/Statistics.h"
#include "windows/reports/ReportPdf.h"
#include "windows/reports/frmPrintP.h"
#include "windows/reports/frmViewMonth.h"
#include "windows/reports/frmViewNum.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {
// Every visible caption gets the room it asks for and lies inside the window, or its text is cut off.
void expectNothingCutOff(QWidget* root)
{
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisible() || !(qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)))
            continue;
        EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString();
        EXPECT_GE(w->height(), w->minimumSizeHint().height()) << w->objectName().toStdString();
        const QRect inRoot(w->mapTo(root, QPoint(0, 0)), w->size());
        EXPECT_TRUE(root->rect().contains(inRoot)) << w->objectName().toStdString();
    }
}

class ReportViews : public ::testing::Test
{
protected:
    ReportViews()
        : hall(std::make_unique<HallState>()),
          stats(*hall, clock, DataDir(dir.path()), settings), services{stats, prompter, printer}
    {
        hall->queues.InitDefault();
        stats.reportPrinter().setOutlets({&link, [this] { return linkRunning; }, &lpt});
    }
    void day(const QDate& d, std::array<int, 4> n) { ASSERT_TRUE(DayFiles::write(dir.path(), d, n)); }
    template <typename T> T* child(QWidget* w, const QString& name)
    {
        T* c = w->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name.toStdString();
        return c;
    }
    QString text(QWidget* w, const QString& name) { return child<QLabel>(w, name)->text(); }
    QStringList column(QWidget* w, const char* name)
    {
        QStringList l;
        for (int t = 1; t <= 4; ++t)
            l << text(w, QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(t));
        return l;
    }
    QByteArray file(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void show(QWidget* w)
    {
        w->show();
        w->resize(w->sizeHint());
        QCoreApplication::sendPostedEvents();
    }

    QTemporaryDir dir;
    FakeClock clock; // 4 December 2026, 09:00
    MemorySettingsStore settings;
    ScriptedPrompter prompter;
    FakeSystemPrinter printer;
    RecordingLinkSink link;
    FakeLinePrinter lpt;
    bool linkRunning = true;
    std::unique_ptr<HallState> hall;
    Statistics stats;
    ReportServices services;
};
} // namespace

TEST_F(ReportViews, DailyViewListsTheQueuesAsTheyAreWhenShown)
{
    frmViewNum w(services);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Enumeration"));
    for (const auto& [name, caption] : {std::pair{"cmdNext", "&Next"}, std::pair{"cmdPrint", "&Print"},
                                        std::pair{"cmdOK", "OK"}, std::pair{"cmdExit", "EXIT"}})
        EXPECT_EQ(child<QPushButton>(&w, QLatin1String(name))->text(), QLatin1String(caption));
    EXPECT_EQ(text(&w, "lblPrint"), QStringLiteral(" Print time"));
    EXPECT_EQ(child<QLineEdit>(&w, "txtPrint")->text(), QStringLiteral("00:00")); // no time1.tmr
    EXPECT_EQ(text(&w, "lblTable_1"), QStringLiteral("BÀN 1"));
    for (const char* name : {"lblTable_28", "cboNum_28", "lblSo_28"})
        ASSERT_NE(w.findChild<QWidget*>(QLatin1String(name)), nullptr) << name;

    // Numbers arrive after the window was made: showing it lists them.
    auto& q = hall->queues.TableQueue[2];
    q.append("0007");
    q.State[1] = QueueRecord::Done;
    q.setCallTime(1, "09:01:00    04/12/26");
    q.setServiceSeconds(1, "0065");
    q.append("0009");
    show(&w);
    EXPECT_EQ(column(&w, "lblSo"), QStringList({"0", "2", "0", "0"}));
    auto* list = child<QComboBox>(&w, "cboNum_2");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentText(), QStringLiteral("0007--09:01:00    04/12/26---0065"));
    EXPECT_EQ(list->itemText(1), QStringLiteral("0009--                    ---    "));
    EXPECT_FALSE(w.findChild<QWidget*>("lblTable_5")->isVisible());
    EXPECT_FALSE(w.findChild<QWidget*>("lblSum_1")->isVisible());

    // The second page stands for tables 29 to 32: empty, count 0.
    w.cmdNext_Click();
    EXPECT_EQ(child<QPushButton>(&w, "cmdNext")->text(), QStringLiteral("&Back"));
    EXPECT_EQ(text(&w, "lblTable_1"), QStringLiteral("BÀN 29"));
    EXPECT_EQ(column(&w, "lblSo"), QStringList({"0", "0", "0", "0"}));
    w.cmdNext_Click();
    EXPECT_EQ(text(&w, "lblTable_4"), QStringLiteral("BÀN 4"));
    EXPECT_EQ(column(&w, "lblSo"), QStringList({"0", "2", "0", "0"}));
}

TEST_F(ReportViews, PrintTimeIsCheckedOnOkAndKeptByExit)
{
    const QString path = dir.filePath(QStringLiteral("time1.tmr"));
    struct Case
    {
        QString typed;
        bool saved;
        QByteArray file;
    } cases[] = {
        {"7:5", true, "\"07:05\"\r\n"},
        {"25:00", false, "\"07:05\"\r\n"},
        {"half past five", false, "\"07:05\"\r\n"},
        {"00:00", true, "\"00:00\"\r\n"},
        {"17:30", true, "\"17:30\"\r\n"},
    };
    for (const Case& c : cases) {
        auto* w = new frmViewNum(services);
        w->setAttribute(Qt::WA_DeleteOnClose);
        show(w);
        const size_t asked = prompter.asked.size();
        child<QLineEdit>(w, "txtPrint")->setText(c.typed);
        child<QPushButton>(w, "cmdOK")->click();
        EXPECT_EQ(prompter.asked.size(), asked + (c.saved ? 0 : 1)) << c.typed.toStdString();
        EXPECT_EQ(w->isVisible(), !c.saved) << c.typed.toStdString();
        EXPECT_EQ(file(path), c.file) << c.typed.toStdString();
        if (w->isVisible())
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(stats.printTime().printTime(), QTime(17, 30));

    // EXIT after an edit leaves the file as it was; the next opening shows the saved time.
    frmViewNum w(services);
    show(&w);
    child<QLineEdit>(&w, "txtPrint")->setText(QStringLiteral("08:00"));
    child<QPushButton>(&w, "cmdExit")->click();
    EXPECT_EQ(file(path), "\"17:30\"\r\n");
    frmViewNum again(services);
    EXPECT_EQ(child<QLineEdit>(&again, "txtPrint")->text(), QStringLiteral("17:30"));
}

TEST_F(ReportViews, DailyReportGoesToTheChosenPrinterOrSaysWhyNot)
{
    hall->queues.TableQueue[1].append("0001");
    frmViewNum w(services);
    auto* printerBox = child<QComboBox>(&w, "cboPrinter");
    EXPECT_EQ(stats.outlet(), ReportOutlet::Printer254); // no choice made, tickets not on the parallel port

    // Whoever spoke last, the report goes to printer 254 in "F2" pieces.
    w.cmdPrint_Click();
    ASSERT_FALSE(link.jobs.empty());
    for (const auto& job : link.jobs)
        EXPECT_TRUE(job.kind != RecordingLinkSink::Job::Kind::Command || job.address == 254);
    QByteArray sent;
    for (const auto& job : link.jobs)
        if (job.kind == RecordingLinkSink::Job::Kind::Command)
            sent += job.text.mid(1, job.text.left(1).toInt());
    EXPECT_TRUE(sent.startsWith("| Table 1 : 1\r\n| 0001--"));
    EXPECT_EQ(sent.count("\x1d\x56\x42\x05"), 4);

    // The parallel port, chosen in the window and kept with OK, is remembered for the automatic report.
    printerBox->setCurrentIndex(printerBox->findData(int(ReportOutlet::Parallel)));
    emit printerBox->activated(printerBox->currentIndex());
    w.cmdOK_Click();
    EXPECT_EQ(stats.outlet(), ReportOutlet::Parallel);
    w.cmdPrint_Click();
    ASSERT_EQ(lpt.jobs.size(), 1u);
    EXPECT_TRUE(lpt.jobs[0].startsWith("| Table 1 : 1\r\n"));

    // A printer that is off, or a link that is not running: nothing sent, and the operator is told.
    lpt.state = LinePrinter::Result::Off;
    w.cmdPrint_Click();
    ASSERT_FALSE(prompter.asked.empty());
    EXPECT_TRUE(prompter.asked.back().text.contains(QStringLiteral("not printed")));
    linkRunning = false;
    stats.setOutlet(ReportOutlet::Printer253);
    EXPECT_FALSE(stats.printDailyReport());
}

TEST_F(ReportViews, DailyViewKeepsThePrinterChoiceWithOkOnly)
{
    stats.setOutlet(ReportOutlet::Printer253);
    for (const char* button : {"cmdExit", "cmdOK"}) {
        frmViewNum w(services);
        show(&w);
        auto* printerBox = child<QComboBox>(&w, "cboPrinter");
        EXPECT_EQ(printerBox->currentData().toInt(), int(stats.outlet())) << button;
        printerBox->setCurrentIndex(printerBox->findData(int(ReportOutlet::Parallel)));
        emit printerBox->activated(printerBox->currentIndex());
        // Until the window is left with OK, the automatic report keeps the printer it had.
        EXPECT_EQ(stats.outlet(), ReportOutlet::Printer253) << button;
        child<QPushButton>(&w, button)->click();
        EXPECT_FALSE(w.isVisible()) << button;
    }
    EXPECT_EQ(stats.outlet(), ReportOutlet::Parallel);
    frmViewNum again(services);
    EXPECT_EQ(child<QComboBox>(&again, "cboPrinter")->currentData().toInt(), int(ReportOutlet::Parallel));
}

TEST_F(ReportViews, DailyViewWarnsOfAReportTimeInsideWorkingHoursOnADispensersPrinter)
{
    stats.isWorkingTime = [](const QTime& t) { return t >= QTime(8, 0) && t <= QTime(18, 0); };
    stats.setOutlet(ReportOutlet::Printer254);
    frmViewNum w(services);
    show(&w);
    auto* box = child<QLineEdit>(&w, "txtPrint");
    auto* printerBox = child<QComboBox>(&w, "cboPrinter");
    // As the operator types: "5:30 PM" is read as the working hours read it.
    box->setText(QStringLiteral("5:30 PM"));
    emit box->textEdited(box->text());
    EXPECT_TRUE(w.statusText().contains(QStringLiteral("17:30 falls inside working hours")))
        << w.statusText().toStdString();
    EXPECT_TRUE(w.statusText().contains(QStringLiteral("printer 254")));

    // The parallel port, where no tickets go: nothing to warn of.
    child<QLabel>(&w, "lblStatus")->clear();
    printerBox->setCurrentIndex(printerBox->findData(int(ReportOutlet::Parallel)));
    emit printerBox->activated(printerBox->currentIndex());
    EXPECT_TRUE(w.statusText().isEmpty()) << w.statusText().toStdString();

    // Saved with OK as 17:30; the next opening warns at once.
    printerBox->setCurrentIndex(printerBox->findData(int(ReportOutlet::Printer253)));
    emit printerBox->activated(printerBox->currentIndex());
    w.cmdOK_Click();
    EXPECT_EQ(file(stats.printTime().path()), "\"17:30\"\r\n");
    frmViewNum again(services);
    EXPECT_TRUE(again.statusText().contains(QStringLiteral("printer 253")))
        << again.statusText().toStdString();
}

TEST_F(ReportViews, MonthViewCountsMonthAndYearOnEveryChange)
{
    day(QDate(2026, 12, 1), {3, 0, 0, 0});
    day(QDate(2026, 11, 10), {5, 1, 0, 0});
    day(QDate(2026, 11, 11), {1, 0, 0, 0});
    day(QDate(2025, 11, 11), {4, 4, 4, 4});
    hall->queues.TableQueue[4].append("0001"); // today, from memory
    frmViewMonth w(services);
    w.counter().waitForIdle();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Enumeration for Month"));
    EXPECT_EQ(child<QLineEdit>(&w, "txtDate")->text(), QStringLiteral("12"));
    EXPECT_EQ(child<QLineEdit>(&w, "txtYear")->text(), QStringLiteral("2026"));
    EXPECT_EQ(column(&w, "lblSo"), QStringList({"3", "0", "0", "1"}));
    EXPECT_EQ(column(&w, "lblNam"), QStringList({"9", "1", "0", "1"}));
    ASSERT_NE(w.findChild<QLabel*>("lblTable_49"), nullptr);

    child<QSpinBox>(&w, "UDDate")->setValue(11);
    w.counter().waitForIdle();
    EXPECT_EQ(column(&w, "lblSo"), QStringList({"6", "1", "0", "0"}));
    EXPECT_EQ(column(&w, "lblNam"), QStringList({"9", "1", "0", "1"}));

    // The year alone recounts both columns, so nothing shown belongs to another year.
    child<QSpinBox>(&w, "UdYear")->setValue(2025);
    w.counter().waitForIdle();
    EXPECT_EQ(column(&w, "lblSo"), QStringList({"4", "4", "4", "4"}));
    EXPECT_EQ(column(&w, "lblNam"), QStringList({"4", "4", "4", "4"}));
    child<QSpinBox>(&w, "UdYear")->setValue(2024);
    w.counter().waitForIdle();
    EXPECT_EQ(column(&w, "lblNam"), QStringList({"0", "0", "0", "0"}));

    // The export: one row per table and period, UTF-8 that a spreadsheet reads.
    child<QSpinBox>(&w, "UdYear")->setValue(2026);
    w.counter().waitForIdle();
    const QString csv = w.exportCsv();
    ASSERT_FALSE(csv.isEmpty());
    EXPECT_TRUE(csv.endsWith(QStringLiteral("exports/month-2026-11.csv")));
    const QByteArray bytes = file(csv);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"
                                 "BÀN,KỲ,TỪ NGÀY,ĐẾN NGÀY,SỐ VÀO\r\n"));
    EXPECT_TRUE(bytes.contains("1,THÁNG 11/2026,2026-11-01,2026-11-30,6\r\n"));
    EXPECT_TRUE(bytes.contains("4,NĂM 2026,2026-01-01,2026-12-31,1\r\n"));
    EXPECT_EQ(bytes.count("\r\n"), 1 + 8);
    const QString pdf = w.exportPdf();
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_TRUE(file(pdf).startsWith("%PDF"));

    // Printing: the window's image on the system printer; a failure is told.
    w.printWindow();
    ASSERT_EQ(printer.printed.size(), 1u);
    EXPECT_EQ(printer.printed[0].name, QStringLiteral("Enumeration for Month"));
    printer.error = QStringLiteral("out of paper");
    w.printWindow();
    EXPECT_TRUE(prompter.asked.back().text.contains(QStringLiteral("out of paper")));
}

TEST_F(ReportViews, PeriodViewCountsDayYearToDateAndAnyPeriod)
{
    day(QDate(2026, 1, 1), {2, 0, 0, 0});
    day(QDate(2026, 2, 28), {1, 1, 0, 0});
    day(QDate(2026, 12, 3), {1, 0, 0, 0});
    day(QDate(2026, 12, 4), {9, 9, 9, 9}); // today's file is older than memory
    hall->queues.TableQueue[1].append("0001");
    frmPrintP w(services);
    w.counter().waitForIdle();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Enumeration for Day"));
    EXPECT_EQ(child<QPushButton>(&w, "cmdOK")->text(), QStringLiteral("&OK"));
    EXPECT_EQ(child<QPushButton>(&w, "cmdExit")->text(), QStringLiteral("&EXIT"));
    EXPECT_EQ(child<QLineEdit>(&w, "txtDay")->text(), QStringLiteral("4"));
    EXPECT_EQ(column(&w, "lblSo"), QStringList({"1", "0", "0", "0"}));
    EXPECT_EQ(column(&w, "lblNam"), QStringList({"5", "1", "0", "0"}));
    EXPECT_EQ(column(&w, "lblDaySum"), QStringList({"5", "1", "0", "0"}));
    EXPECT_EQ(column(&w, "lblRange"), QStringList({"5", "1", "0", "0"}));

    // 1 January: the day and up to the day agree.
    w.setChosenDate(QDate(2026, 1, 1));
    w.counter().waitForIdle();
    EXPECT_EQ(column(&w, "lblSo"), column(&w, "lblDaySum"));
    EXPECT_EQ(column(&w, "lblSo"), QStringList({"2", "0", "0", "0"}));

    // The day box follows the month's length: no 31/04, no 29/02 in a common year.
    auto* days = child<QSpinBox>(&w, "UDDay");
    child<QSpinBox>(&w, "UDDate")->setValue(2);
    EXPECT_EQ(days->maximum(), 28);
    child<QSpinBox>(&w, "UdYear")->setValue(2028);
    EXPECT_EQ(days->maximum(), 29);
    child<QSpinBox>(&w, "UDDate")->setValue(4);
    EXPECT_EQ(days->maximum(), 30);

    // Any period, here the end of February to the day before today.
    w.setPeriod(QDate(2026, 2, 28), QDate(2026, 12, 3));
    w.counter().waitForIdle();
    EXPECT_EQ(column(&w, "lblRange"), QStringList({"2", "1", "0", "0"}));

    // The second page stands for tables 29 to 32, which have no counts; the date goes back to today.
    w.cmdNext_Click();
    w.counter().waitForIdle();
    EXPECT_EQ(text(&w, "lblTable_1"), QStringLiteral("BÀN 29"));
    EXPECT_EQ(column(&w, "lblSo"), QStringList({"0", "0", "0", "0"}));
    EXPECT_EQ(column(&w, "lblNam"), QStringList({"0", "0", "0", "0"}));
    EXPECT_EQ(w.chosenDate(), QDate(2026, 12, 4));
}

TEST_F(ReportViews, DailyViewGrowsToShowAWrappedStatusAfterPrint)
{
    QDir().mkpath(QStringLiteral(QC_SCREENSHOT_DIR));
    hall->queues = *DayFiles::queues({14, 9, 3, 0});
    // A printer that goes off a third of the way through: the longest thing the status line says.
    struct GoesOff : FakeLinePrinter
    {
        Result printLong(const QByteArray& job, QObject*, Progress, Ended ended) override
        {
            ended(Result::Off, job.size() / 3);
            return Result::Ok;
        }
    } goesOff;
    stats.reportPrinter().setOutlets({&link, [] { return true; }, &goesOff});
    stats.setOutlet(ReportOutlet::Parallel);
    frmViewNum w(services);
    show(&w);
    const int before = w.height();
    child<QPushButton>(&w, "cmdPrint")->click();
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(w.statusText().contains(QStringLiteral("cut short at table")))
        << w.statusText().toStdString();
    auto* status = child<QLabel>(&w, "lblStatus");
    EXPECT_GT(status->height(), status->fontMetrics().height() * 3 / 2) << "the status is a short one";
    // The window made room for the status; the headings and the rows kept theirs.
    EXPECT_GT(w.height(), before);
    expectNothingCutOff(&w);
    EXPECT_GE(status->height(), status->heightForWidth(status->width()));
    EXPECT_TRUE(w.grab().save(QStringLiteral(QC_SCREENSHOT_DIR "/frmViewNum-after-print.png")));
}

TEST_F(ReportViews, DailyViewExportsTheListsItShowsWithIsoDates)
{
    auto& q = hall->queues.TableQueue[3];
    for (int n = 1; n <= 6; ++n) {
        const int slot = q.append(QByteArray::number(n).rightJustified(4, '0'));
        if (n < 6) {
            q.State[slot] = QueueRecord::Done;
            q.setCallTime(slot, "09:01:0" + QByteArray::number(n) + "    04/12/26");
            q.setServiceSeconds(slot, "0065");
        }
    }
    frmViewNum w(services);
    show(&w);
    // Two more numbers while the window is open: it shows six, and so does what it exports.
    q.append("0007");
    q.append("0008");
    const QByteArray csv = file(w.exportCsv());
    EXPECT_EQ(csv.count("\r\n"), 1 + 6) << csv.toStdString();
    EXPECT_TRUE(csv.contains("\r\n3,0001,2026-12-04T09:01:01,0065\r\n")) << csv.toStdString();
    EXPECT_TRUE(csv.contains("\r\n3,0006,,\r\n")) << csv.toStdString(); // waiting: no call time yet
    EXPECT_FALSE(csv.contains("/26")) << csv.toStdString();
    EXPECT_FALSE(csv.contains("0007"));

    // Shown again, the window lists all eight, and the export follows.
    w.hide();
    show(&w);
    QFile::remove(dir.filePath(QStringLiteral("exports/day-2026-12-04.csv")));
    EXPECT_EQ(file(w.exportCsv()).count("\r\n"), 1 + 8);
    EXPECT_EQ(w.table().title, QStringLiteral("Enumeration - 2026-12-04"));

    struct Case
    {
        QByteArray stored;
        QString exported;
    } cases[] = {
        {"23:59:59    31/12/26", "2026-12-31T23:59:59"},
        {"                    ", ""},
        {"07:05:00    31/02/26", "07:05:00 31/02/26"}, // no such day: kept as it stands
        {"garbage", "garbage"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DailyReport::isoCallTime(c.stored), c.exported) << c.stored.toStdString();
}

TEST_F(ReportViews, ExportsGoToTheChosenFolderAndReplaceAFileOnlyWhenTold)
{
    QTemporaryDir stick;
    day(QDate(2026, 12, 1), {3, 0, 0, 0});
    frmViewMonth w(services);
    w.counter().waitForIdle();
    auto* csvButton = child<QPushButton>(&w, "cmdCSV");
    const QString path = QDir(stick.path()).filePath(QStringLiteral("month-2026-12.csv"));

    // The chooser opens on the exports folder at first; the folder chosen is remembered.
    prompter.files = {stick.path()};
    csvButton->click();
    ASSERT_EQ(prompter.asked.size(), 2u); // the folder, then the notice of the file written
    EXPECT_EQ(prompter.asked[0].text, dir.filePath(QStringLiteral("exports")));
    ASSERT_TRUE(file(path).contains("1,THÁNG 12/2026,2026-12-01,2026-12-31,3\r\n"));
    EXPECT_EQ(stats.exportFolder(), stick.path());

    // The same month again: asked first; No keeps the file, Yes replaces it.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("an earlier export");
    f.close();
    for (auto [answer, kept] :
         {std::pair{Prompter::Answer::No, true}, std::pair{Prompter::Answer::Yes, false}}) {
        prompter.files = {stick.path()};
        prompter.answers = {answer};
        const size_t asked = prompter.asked.size();
        csvButton->click();
        ASSERT_EQ(prompter.asked.size(), asked + 2 + (kept ? 0 : 1)); // folder, question, notice
        EXPECT_EQ(prompter.asked[asked].text, stick.path());
        EXPECT_TRUE(prompter.asked[asked + 1].text.contains(QStringLiteral("Replace it?")));
        EXPECT_EQ(file(path) == "an earlier export", kept);
    }

    // Cancelled: nothing written, nothing forgotten.
    QFile::remove(path);
    csvButton->click();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(w.statusText(), QStringLiteral("Nothing was exported."));
    EXPECT_EQ(stats.exportFolder(), stick.path());

    // A folder that takes nothing (a file stands where it should be) is not offered next time.
    const QString blocked = QDir(stick.path()).filePath(QStringLiteral("not-a-folder"));
    QFile blocker(blocked);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    prompter.files = {blocked};
    const size_t before = prompter.asked.size();
    csvButton->click();
    ASSERT_EQ(prompter.asked.size(), before + 2); // the folder, then the warning
    EXPECT_TRUE(prompter.asked[before + 1].text.contains(QStringLiteral("could not be written")));
    EXPECT_EQ(stats.exportFolder(), stick.path());

    // What goes out is what the window showed at the click, whatever changes while the chooser is open.
    prompter.holdQuestions = true;
    prompter.files = {stick.path()};
    child<QPushButton>(&w, "cmdPDF")->click();
    child<QSpinBox>(&w, "UDDate")->setValue(11);
    w.counter().waitForIdle();
    ASSERT_TRUE(prompter.answerPending());
    EXPECT_TRUE(file(QDir(stick.path()).filePath(QStringLiteral("month-2026-12.pdf"))).startsWith("%PDF"));
    EXPECT_FALSE(QFile::exists(QDir(stick.path()).filePath(QStringLiteral("month-2026-11.pdf"))));

    // The period view names its file by its period and its day, so each period keeps its own file.
    prompter.holdQuestions = false;
    frmPrintP period(services);
    for (const QDate& from : {QDate(2026, 11, 1), QDate(2026, 11, 15)}) {
        period.setPeriod(from, QDate(2026, 12, 4));
        period.counter().waitForIdle();
        EXPECT_TRUE(period.statusText().contains(
            QStringLiteral("the period %1 to 04/12/2026.").arg(from.toString(QStringLiteral("dd/MM/yyyy")))))
            << period.statusText().toStdString();
        prompter.files = {stick.path()};
        child<QPushButton>(&period, "cmdCSV")->click();
    }
    for (const char* name : {"period-2026-11-01-to-2026-12-04-day-2026-12-04.csv",
                             "period-2026-11-15-to-2026-12-04-day-2026-12-04.csv"})
        EXPECT_TRUE(QFile::exists(QDir(stick.path()).filePath(QLatin1String(name)))) << name;
    EXPECT_EQ(period.table().title, QStringLiteral("Enumeration for Day 2026-12-04"));

    // A folder that cannot be made (a stick pulled out): told, nothing written.
    prompter.files = {QStringLiteral("/proc/no-such-stick")};
    const size_t asked = prompter.asked.size();
    csvButton->click();
    ASSERT_EQ(prompter.asked.size(), asked + 2);
    EXPECT_EQ(prompter.asked.back().kind, Prompter::Kind::Warning);
}

TEST(ReportPages, EveryPageStartsWithTheHeadingRow)
{
    QDir().mkpath(QStringLiteral(QC_SCREENSHOT_DIR));
    ReportTable t;
    t.title = QStringLiteral("Enumeration - 2026-12-04");
    t.headings = {QStringLiteral("BÀN"), QStringLiteral("SỐ VÀO"), QStringLiteral("GIỜ - NGÀY"),
                  QStringLiteral("GIÂY")};
    for (int n = 1; n <= 300; ++n)
        t.rows.append({QStringLiteral("1"), QString::number(n).rightJustified(4, QLatin1Char('0')),
                       QStringLiteral("2026-12-04T09:01:00"), QStringLiteral("65")});
    // An A4 page at 100 dots per inch, less the margins.
    QImage page(QSize(709, 1051), QImage::Format_RGB32);
    page.setDotsPerMeterX(3937);
    page.setDotsPerMeterY(3937);
    const ReportPages pages(t, QDateTime(QDate(2026, 12, 4), QTime(9, 0)), page.size(), &page);
    ASSERT_GE(pages.count(), 3);
    int rows = 0;
    std::vector<QImage> images;
    for (int i = 0; i < pages.count(); ++i) {
        const auto [first, end] = pages.rowsOn(i);
        EXPECT_EQ(first, rows);
        EXPECT_GT(end, first);
        rows = end;
        page.fill(Qt::white);
        QPainter p(&page);
        pages.paint(p, i);
        p.end();
        images.push_back(page.copy(0, int(pages.headingTop(i)), page.width(), int(pages.rowHeight())));
        if (i < 2) {
            EXPECT_TRUE(page.save(QStringLiteral(QC_SCREENSHOT_DIR "/export-pdf-page-%1.png").arg(i + 1)));
        }
    }
    EXPECT_EQ(rows, 300);
    // The heading row stands at the top of each page, drawn the same as on the first.
    QImage blank(images[0].size(), QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_NE(images[0], blank) << "no heading drawn";
    for (size_t i = 1; i < images.size(); ++i)
        EXPECT_EQ(images[i], images[0]) << "page " << i + 1;

    // The PDF holds as many pages.
    const QByteArray pdf = ReportPdf::bytes(t, QDateTime(QDate(2026, 12, 4), QTime(9, 0)));
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    static const QRegularExpression pageObject(QStringLiteral("/Type\\s*/Page[^s]"));
    EXPECT_EQ(QString::fromLatin1(pdf).count(pageObject), pages.count());
}

TEST_F(ReportViews, PrintedPageHoldsTheTitleThePeriodAndTheFiguresOnly)
{
    QDir().mkpath(QStringLiteral(QC_SCREENSHOT_DIR));
    for (int d = 1; d <= 30; ++d)
        day(QDate(2026, 11, d), {40 + d, 35, d % 7, 12});
    hall->queues = *DayFiles::queues({14, 9, 3, 0});
    frmPrintP w(services);
    w.setPeriod(QDate(2026, 11, 15), QDate(2026, 12, 4));
    w.counter().waitForIdle();
    show(&w);
    auto* figures = child<QWidget>(&w, "fraFigures");
    // The figures and their headings, and none of the boxes, buttons or the status line.
    for (const char* name : {"lblSum_0", "lblSum_2", "lblSum_4", "lblRangeSum", "lblTable_1", "lblSo_1",
                             "lblNam_4", "lblDaySum_2", "lblRange_3"})
        EXPECT_TRUE(figures->isAncestorOf(w.findChild<QWidget*>(QLatin1String(name)))) << name;
    EXPECT_TRUE(figures->findChildren<QAbstractSpinBox*>().isEmpty());
    EXPECT_TRUE(figures->findChildren<QAbstractButton*>().isEmpty());
    EXPECT_FALSE(figures->isAncestorOf(child<QLabel>(&w, "lblStatus")));

    w.printWindow();
    ASSERT_EQ(printer.printed.size(), 1u);
    const QImage& image = printer.printed[0].image;
    const QSizeF onScreen = QSizeF(image.size()) / image.devicePixelRatio();
    // The title, a line with the period and the rows: less than the window with its controls.
    EXPECT_LT(onScreen.height(), w.height() - child<QPushButton>(&w, "cmdPrint")->height() * 3);
    EXPECT_GE(onScreen.width(), figures->childrenRect().width());
    EXPECT_TRUE(image.save(QStringLiteral(QC_SCREENSHOT_DIR "/frmPrintP-printed.png")));
    EXPECT_TRUE(QtSystemPrinter::writePdf(image, QStringLiteral(QC_SCREENSHOT_DIR "/frmPrintP-printed.pdf"),
                                          w.windowTitle()));
    frmViewMonth month(services);
    month.counter().waitForIdle();
    show(&month);
    month.printWindow();
    ASSERT_EQ(printer.printed.size(), 2u);
    EXPECT_TRUE(printer.printed[1].image.save(QStringLiteral(QC_SCREENSHOT_DIR "/frmViewMonth-printed.png")));
}

TEST(SystemPrinterPdf, WithoutAPrinterThePageGoesToAPdf)
{
    QTemporaryDir dir;
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    EXPECT_TRUE(
        QtSystemPrinter::writePdf(image, dir.filePath(QStringLiteral("page.pdf")), QStringLiteral("t")));
    QFile f(dir.filePath(QStringLiteral("page.pdf")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("%PDF"));
}

// Pictures of the three windows with data, and of an export as text, to look at.
TEST_F(ReportViews, Screenshots)
{
    QDir().mkpath(QStringLiteral(QC_SCREENSHOT_DIR));
    for (int d = 1; d <= 30; ++d)
        day(QDate(2026, 11, d), {40 + d, 35, d % 7, 12});
    day(QDate(2026, 12, 1), {52, 31, 4, 9});
    auto fromFile = DayFiles::queues({14, 9, 3, 0});
    hall->queues = *fromFile;
    hall->queues.TableQueue[1].State[14] = QueueRecord::Waiting;

    frmViewNum num(services);
    show(&num);
    expectNothingCutOff(&num);
    EXPECT_TRUE(num.grab().save(QStringLiteral(QC_SCREENSHOT_DIR "/frmViewNum.png")));

    frmViewMonth month(services);
    month.counter().waitForIdle();
    show(&month);
    expectNothingCutOff(&month);
    EXPECT_TRUE(month.grab().save(QStringLiteral(QC_SCREENSHOT_DIR "/frmViewMonth.png")));

    frmPrintP period(services);
    period.setPeriod(QDate(2026, 11, 15), QDate(2026, 12, 4));
    period.counter().waitForIdle();
    show(&period);
    expectNothingCutOff(&period);
    EXPECT_TRUE(period.grab().save(QStringLiteral(QC_SCREENSHOT_DIR "/frmPrintP.png")));

    const QString csv = period.exportCsv();
    QFile::remove(QStringLiteral(QC_SCREENSHOT_DIR "/period-export.csv"));
    EXPECT_TRUE(QFile::copy(csv, QStringLiteral(QC_SCREENSHOT_DIR "/period-export.csv")));
    // The export as a text editor shows it.
    QPlainTextEdit asText(QString::fromUtf8(file(csv)));
    asText.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    asText.show();
    asText.resize(560, 380);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(asText.grab().save(QStringLiteral(QC_SCREENSHOT_DIR "/period-export-csv.png")));
    const QString pdf = month.exportPdf();
    QFile::remove(QStringLiteral(QC_SCREENSHOT_DIR "/month-export.pdf"));
    EXPECT_TRUE(QFile::copy(pdf, QStringLiteral(QC_SCREENSHOT_DIR "/month-export.pdf")));
}
