#include "LevelsFixture.h"
#include "journal/TargetWait.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"
#include "windows/journal/LevelCharts.h"
#include "windows/journal/LevelsPdf.h"
#include "windows/journal/ServiceLevelsModel.h"
#include "windows/journal/frmServiceLevels.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineSeries>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

// The window on fakes: a clock on Thursday 17/12/2026, settings in memory, a scripted prompter and a
// reader that hands back a value (and remembers what it was asked, from whichever thread).
struct LevelsWindow
{
    FakeClock clock{QDateTime(QDate(2026, 12, 17), QTime(15, 30))};
    MemorySettingsStore settings;
    ScriptedPrompter prompter;
    std::mutex mutex;
    std::vector<LevelQuery> asked;
    std::optional<ServiceLevels> answer = levels::scriptedDay();
    QString branch = QStringLiteral("Ngân hàng Quvel – Chi nhánh Hà Nội");

    ServiceLevelsServices services()
    {
        ServiceLevelsServices s;
        s.prompter = &prompter;
        s.clock = &clock;
        s.settings = &settings;
        s.read = [this](const LevelQuery& q, QString* error, const std::function<void(int)>& progress) {
            progress(50);
            std::lock_guard lock(mutex);
            asked.push_back(q);
            if (!answer)
                *error = QStringLiteral("journal.sqlite is damaged");
            if (!answer)
                return std::optional<ServiceLevels>();
            ServiceLevels l = *answer;
            l.query.targetWaitSeconds = q.targetWaitSeconds;
            return std::optional<ServiceLevels>(l);
        };
        s.branchName = [this] { return branch; };
        return s;
    }
};

template <class T> T* child(QWidget& w, const char* name)
{
    T* c = w.findChild<T*>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

bool settled(frmServiceLevels& w)
{
    return QTest::qWaitFor([&] { return !w.computing(); }, 10000);
}

std::vector<double> values(QChartView* view)
{
    std::vector<double> v;
    const auto series = view->chart()->series();
    if (series.isEmpty())
        return v;
    auto* bars = qobject_cast<QBarSeries*>(series.first());
    for (int i = 0; i < bars->barSets().first()->count(); ++i)
        v.push_back(bars->barSets().first()->at(i));
    return v;
}

QStringList categories(QChartView* view)
{
    const auto axes = view->chart()->axes(Qt::Horizontal);
    auto* x = axes.isEmpty() ? nullptr : qobject_cast<QBarCategoryAxis*>(axes.first());
    return x ? x->categories() : QStringList();
}

TEST(ServiceLevelsModel, TimesAsMinutesAndSeconds)
{
    const struct
    {
        std::optional<double> seconds;
        const char* shown;
    } cases[] = {{std::nullopt, "–"}, {0, "0:00"},     {59.6, "1:00"},
                 {450, "7:30"},       {4505, "75:05"}, {-3, "0:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(ServiceLevelsModel::minutesSeconds(c.seconds), QString::fromUtf8(c.shown));
    EXPECT_EQ(ServiceLevelsModel::percent(87.54), QStringLiteral("87.5 %"));
    EXPECT_EQ(ServiceLevelsModel::percent(std::nullopt), QStringLiteral("–"));
}

// The scripted day: the window opens on this week, reads it, and shows the known figures in the table
// and the charts.
TEST(frmServiceLevels, ShowsTheScriptedDayInTableAndCharts)
{
    LevelsWindow s;
    frmServiceLevels w(s.services());
    w.show();
    ASSERT_TRUE(settled(w));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Service Levels"));
    const ServiceLevelsModel& m = w.model();
    ASSERT_EQ(m.rowCount(), 3);
    const QStringList h = m.headings();
    EXPECT_EQ(h.mid(0, 12), (QStringList{"Key", "Tickets", "Called", "Finished", "Never called",
                                         "Wait, median", "Wait, 90 %", "Wait, 95 %", "Longest wait",
                                         "Within target", "Service, median", "Service, 90 %"}));
    EXPECT_EQ(h.value(12), QStringLiteral("Served 0–3 min"));
    EXPECT_EQ(h.value(17), QStringLiteral("Served 15+ min"));
    EXPECT_FALSE(h.contains(QStringLiteral("Busy"))); // counters only
    const QStringList key1 = {m.cell(0, 0), m.cell(0, 1), m.cell(0, 2), m.cell(0, 3),  m.cell(0, 4),
                              m.cell(0, 5), m.cell(0, 8), m.cell(0, 9), m.cell(0, 10), m.cell(0, 13)};
    EXPECT_EQ(key1, (QStringList{"1", "3", "2", "2", "1", "7:30", "7:30", "50.0 %", "4:30", "2"}));
    EXPECT_EQ(m.cell(1, 5), QStringLiteral("–")); // key 2: nobody called
    EXPECT_EQ(m.cell(2, 0), QStringLiteral("Total"));

    // The waiting times as steps: two customers over the eighth minute, nobody elsewhere.
    auto* area = qobject_cast<QAreaSeries*>(child<QChartView>(w, "chtWaits")->chart()->series().value(0));
    ASSERT_NE(area, nullptr);
    const QList<QPointF> steps = area->upperSeries()->points();
    ASSERT_EQ(steps.size(), 62);
    for (int i = 0; i < 31; ++i) {
        EXPECT_EQ(steps[2 * i], QPointF(i, i == 7 ? 2 : 0));
        EXPECT_EQ(steps[2 * i + 1], QPointF(i + 1, i == 7 ? 2 : 0));
    }
    EXPECT_EQ(categories(child<QChartView>(w, "chtHours")), QStringList{"09"});
    EXPECT_EQ(categories(child<QChartView>(w, "chtDays")), QStringList{"14/12"});
    EXPECT_EQ(values(child<QChartView>(w, "chtDays")), std::vector<double>{50});
    EXPECT_TRUE(child<QLabel>(w, "lblStatus")->text().contains(QStringLiteral("3 tickets")));
    EXPECT_TRUE(child<QPushButton>(w, "cmdPdf")->isEnabled());

    // Grouped by hour and by counter: the group's heading and the counters' busy share.
    s.answer = levels::busyWeek(LevelGrouping::Counter);
    child<QComboBox>(w, "cboGroupBy")->setCurrentIndex(1);
    child<QPushButton>(w, "cmdShow")->click();
    ASSERT_TRUE(settled(w));
    EXPECT_EQ(s.asked.back().by, LevelGrouping::Counter);
    EXPECT_EQ(m.headings().first(), QStringLiteral("Counter"));
    EXPECT_EQ(m.headings().last(), QStringLiteral("Busy"));
    EXPECT_EQ(m.cell(3, 18), QStringLiteral("90.0 %"));
    s.answer = levels::busyWeek(LevelGrouping::Hour);
    child<QComboBox>(w, "cboGroupBy")->setCurrentIndex(2);
    child<QPushButton>(w, "cmdShow")->click();
    ASSERT_TRUE(settled(w));
    EXPECT_EQ(m.cell(1, 0), QStringLiteral("09:00"));
}

// The range is this week by default, the grouping key, and the target waits come from the settings
// (whole minutes per key; anything else is the default of 10). A range the wrong way round is refused.
// A chart is the caller's to delete, and nothing of it may outlive it: the window makes new ones for
// every answer it shows.
TEST(LevelCharts, DeletingAChartDeletesEverySeriesAndLineInIt)
{
    const ServiceLevels levels = levels::scriptedDay();
    for (QChart* chart : {LevelCharts::waitingTimes(levels), LevelCharts::perHour(levels),
                          LevelCharts::withinTargetPerDay(levels)}) {
        std::vector<QPointer<QObject>> parts;
        for (QAbstractSeries* s : chart->series()) {
            parts.emplace_back(s);
            if (auto* area = qobject_cast<QAreaSeries*>(s)) {
                parts.emplace_back(area->upperSeries());
                parts.emplace_back(area->lowerSeries());
            }
        }
        ASSERT_FALSE(parts.empty()) << chart->title().toStdString();
        const QString title = chart->title();
        delete chart;
        for (const auto& p : parts)
            EXPECT_TRUE(p.isNull()) << title.toStdString();
    }
}

TEST(frmServiceLevels, QueryFromTheControlsAndTheTargetSettings)
{
    LevelsWindow s;
    TargetWait::setMinutes(s.settings, 1, 5);
    s.settings.setValue(QStringLiteral("JOURNAL"), QStringLiteral("TargetWaitKey2"), QStringLiteral("soon"));
    frmServiceLevels w(s.services());
    ASSERT_TRUE(settled(w));
    ASSERT_EQ(s.asked.size(), 1u);
    const LevelQuery& q = s.asked.front();
    EXPECT_EQ(q.from, QDate(2026, 12, 14));
    EXPECT_EQ(q.to, QDate(2026, 12, 17));
    EXPECT_EQ(q.by, LevelGrouping::Key);
    EXPECT_EQ(q.targetWaitSeconds, (std::map<int, int>{{1, 300}, {2, 600}}));

    child<QDateEdit>(w, "dtpFrom")->setDate(QDate(2026, 12, 18));
    child<QPushButton>(w, "cmdShow")->click();
    EXPECT_FALSE(w.computing());
    EXPECT_EQ(s.asked.size(), 1u);
    EXPECT_TRUE(child<QLabel>(w, "lblStatus")->text().contains(QStringLiteral("after")));
}

// The journal is read on another thread with progress shown; the window stays usable meanwhile and can be
// closed before the reading ends. A reading that fails says why and offers no export.
TEST(frmServiceLevels, ReadsOffTheWindowThreadAndMayBeClosedMeanwhile)
{
    LevelsWindow s;
    std::atomic<bool> release{false};
    std::atomic<QThread*> readOn{nullptr};
    ServiceLevelsServices services = s.services();
    services.read = [&](const LevelQuery&, QString*, const std::function<void(int)>& progress) {
        readOn = QThread::currentThread();
        progress(40);
        while (!release)
            QThread::msleep(5);
        return std::optional<ServiceLevels>(levels::scriptedDay());
    };
    auto* w = new frmServiceLevels(services);
    w->show();
    auto* bar = child<QProgressBar>(*w, "prgCompute");
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() == 40; }, 5000));
    EXPECT_TRUE(w->computing());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_NE(readOn.load(), QThread::currentThread());
    EXPECT_FALSE(child<QPushButton>(*w, "cmdShow")->isEnabled());
    child<QComboBox>(*w, "cboGroupBy")->setCurrentIndex(3); // the window answers meanwhile
    EXPECT_EQ(w->query().by, LevelGrouping::Day);
    delete w;
    release = true;
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();

    LevelsWindow failing;
    failing.answer.reset();
    frmServiceLevels f(failing.services());
    ASSERT_TRUE(settled(f));
    EXPECT_EQ(child<QLabel>(f, "lblStatus")->text(), QStringLiteral("journal.sqlite is damaged"));
    EXPECT_FALSE(child<QPushButton>(f, "cmdCsv")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(f, "cmdShow")->isEnabled());
    EXPECT_FALSE(child<QProgressBar>(f, "prgCompute")->isVisible());
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// CSV and JSON are the shared written forms, byte for byte; a cancelled choice writes nothing, and a
// file that cannot be written is said so, leaving what was there.
TEST(frmServiceLevels, ExportsWriteTheSharedFormsOrSayWhyNot)
{
    LevelsWindow s;
    QTemporaryDir dir;
    frmServiceLevels w(s.services());
    ASSERT_TRUE(settled(w));
    const ServiceLevels shown = w.model().levels();

    const QString csv = dir.filePath(QStringLiteral("levels.csv"));
    const QString json = dir.filePath(QStringLiteral("levels.json"));
    s.prompter.files = {csv, json};
    child<QPushButton>(w, "cmdCsv")->click();
    child<QPushButton>(w, "cmdJson")->click();
    EXPECT_EQ(readAll(csv), serviceLevelsToCsv(shown).toUtf8());
    EXPECT_EQ(QJsonDocument::fromJson(readAll(json)).object(), serviceLevelsToJson(shown));
    EXPECT_TRUE(s.prompter.asked.front().text.endsWith(
        QStringLiteral("service-levels-2026-12-14-2026-12-14-key.csv")));

    s.prompter.files = {QString()}; // cancelled
    QFile::remove(csv);
    child<QPushButton>(w, "cmdCsv")->click();
    EXPECT_FALSE(QFile::exists(csv));

    const size_t before = s.prompter.asked.size();
    s.prompter.files = {dir.filePath(QStringLiteral("gone/levels.csv"))};
    child<QPushButton>(w, "cmdCsv")->click();
    ASSERT_EQ(s.prompter.asked.size(), before + 2); // the choice, then the warning
    EXPECT_EQ(s.prompter.asked.back().kind, Prompter::Kind::Warning);
    EXPECT_TRUE(child<QLabel>(w, "lblStatus")->text().contains(QStringLiteral("was not written")));
}

QString pdfText(const QString& pdf, int page)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
             QString::number(page), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPages(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(30000);
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("Pages:")))
            return line.mid(6).trimmed().toInt();
    return 0;
}

// The report: the branch's Vietnamese name as written, the charts, and a table long enough for several
// pages with its heading row on each.
TEST(frmServiceLevels, PdfReportRepeatsTheHeadingsOnEveryPage)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    LevelsWindow s;
    // Three months by day.
    ServiceLevels many = levels::empty(QDate(2026, 9, 1), QDate(2026, 11, 30), LevelGrouping::Day);
    for (const LevelDay& d : many.perDay) {
        LevelRow r = levels::busyWeek().total;
        r.group = d.day.toString(Qt::ISODate);
        many.rows.push_back(r);
    }
    many.total = levels::busyWeek().total;
    s.answer = many;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("levels.pdf"));
    frmServiceLevels w(s.services());
    ASSERT_TRUE(settled(w));
    s.prompter.files = {pdf};
    child<QPushButton>(w, "cmdPdf")->click();
    ASSERT_TRUE(QFile::exists(pdf));
    const int pages = pdfPages(pdf);
    ASSERT_GE(pages, 3);
    const QString first = pdfText(pdf, 1);
    EXPECT_TRUE(first.contains(QStringLiteral("Service Levels")));
    EXPECT_TRUE(first.contains(s.branch)) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("01/09/2026 to 30/11/2026, grouped by day")));
    int withRows = 0;
    for (int page = 1; page <= pages; ++page) {
        const QString text = pdfText(pdf, page);
        // A page of the table shows many days; a page of charts only the range's two.
        if (text.count(QRegularExpression(QStringLiteral("\\d\\d/\\d\\d/2026"))) < 5)
            continue;
        ++withRows;
        EXPECT_TRUE(text.contains(QStringLiteral("Never"))) << "page " << page;
        EXPECT_TRUE(text.contains(QStringLiteral("Longest"))) << "page " << page;
        // A date whole on its line, not broken in the middle.
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("/202\\n")))) << "page " << page;
    }
    EXPECT_GE(withRows, 2);
    EXPECT_TRUE(pdfText(pdf, pages).contains(QStringLiteral("Total")));
}

// Without a PDF reader at hand: the report's layout itself runs over several pages, and its table keeps
// its heading row to repeat at the top of each.
TEST(LevelsPdf, ALongTableRunsOverPagesUnderItsHeadings)
{
    LevelsReport report;
    report.title = QStringLiteral("Service Levels");
    report.charts.assign(3, QImage(QSize(900, 560), QImage::Format_RGB32));
    report.headings = {QStringLiteral("Day"), QStringLiteral("Tickets")};
    for (int d = 0; d < 120; ++d)
        report.rows.push_back({QDate(2026, 8, 1).addDays(d).toString(Qt::ISODate), QString::number(d)});
    const auto doc = LevelsPdf::document(report);
    EXPECT_GE(doc->pageCount(), 3);
    QTextTable* table = nullptr;
    for (QTextFrame* f : doc->rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(f); t && t->rows() == 121)
            table = t;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->format().headerRowCount(), 1);
    EXPECT_EQ(table->cellAt(0, 0).firstCursorPosition().block().text(), QStringLiteral("Day"));
    EXPECT_EQ(LevelsPdf::pages(report, 800).size(), size_t(doc->pageCount()));
}

} // namespace
