/*
 * Builds the service-levels window and drives its computation. compute() turns the date edits and
 * grouping combo into a LevelQuery and runs the injected read function on a QtConcurrent worker. A
 * shared Job carries the worker's progress back, and a 100 ms timer copies it into the bar. When
 * the watcher finishes, onFinished() takes the result, loads it into the model, redraws the three
 * charts and enables the exports. CSV and JSON go through saveText with QSaveFile. The PDF builds
 * a LevelsReport from the model's cells and chart pictures and hands it to LevelsPdf. A non-null
 * m_job is the only "busy" state.
 */
#include "windows/journal/frmServiceLevels.h"

#include "journal/TargetWait.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "windows/journal/LevelCharts.h"
#include "windows/journal/LevelsPdf.h"
#include "windows/journal/ServiceLevelsModel.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {
QChartView* chartView(const QString& name, QWidget* parent)
{
    auto* v = new QChartView(parent);
    v->setObjectName(name);
    v->setRenderHint(QPainter::Antialiasing);
    // This is large enough for the three charts to stay legible side by side. Each view gets its
    // chart later, from refreshCharts.
    v->setMinimumSize(360, 260);
    return v;
}

// A chart drawn as a picture for the printed report, at a size that keeps its labels readable there.
QImage chartImage(QChart* chart, QSize size)
{
    // The view takes ownership of the chart, as QChartView does, so the chart is freed with this
    // local view when the function returns, and callers must not keep it.
    QChartView view(chart);
    view.setRenderHint(QPainter::Antialiasing);
    view.resize(size);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The chart is sized to the picture before rendering so its layout fits that size. Equal
    // source and target rectangles render at 1:1.
    chart->resize(size);
    chart->scene()->render(&painter, QRectF(QPointF(0, 0), size), QRectF(QPointF(0, 0), size));
    return image;
}
} // namespace

frmServiceLevels::frmServiceLevels(ServiceLevelsServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_model(new ServiceLevelsModel(this)),
      m_progressTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("frmServiceLevels"));
    setWindowTitle(tr("Service Levels"));

    // This week, Monday to today.
    const QDate today = m_services.clock ? m_services.clock->now().date() : QDate::currentDate();
    // dayOfWeek is 1 for Monday through 7 for Sunday, so 1 - dayOfWeek steps back to Monday. On a
    // Thursday (4) it goes back 3 days, and on a Monday it stays on today. The injected clock is
    // used when given, otherwise the system date.
    m_from = new QDateEdit(today.addDays(1 - today.dayOfWeek()), this);
    m_from->setObjectName(QStringLiteral("dtpFrom"));
    m_to = new QDateEdit(today, this);
    m_to->setObjectName(QStringLiteral("dtpTo"));
    for (QDateEdit* d : {m_from, m_to}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    }
    m_by = new QComboBox(this);
    m_by->setObjectName(QStringLiteral("cboGroupBy"));
    for (LevelGrouping g :
         {LevelGrouping::Key, LevelGrouping::Counter, LevelGrouping::Hour, LevelGrouping::Day})
        m_by->addItem(ServiceLevelsModel::groupHeading(g), int(g));
    m_show = new QPushButton(tr("&Show"), this);
    m_show->setObjectName(QStringLiteral("cmdShow"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("prgCompute"));
    // The range 0–100 matches the clamp the worker's progress goes through.
    m_progress->setRange(0, 100);
    m_progress->setMaximumWidth(200);
    m_progress->hide();
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(tr("From"), this));
    top->addWidget(m_from);
    top->addWidget(new QLabel(tr("to"), this));
    top->addWidget(m_to);
    top->addSpacing(12);
    top->addWidget(new QLabel(tr("Grouped by"), this));
    top->addWidget(m_by);
    top->addWidget(m_show);
    top->addWidget(m_progress);
    top->addWidget(m_status, 1);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tblLevels"));
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    m_table->setAlternatingRowColors(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Headings wrap, and the minimum height leaves room for two-line headings.
    m_table->horizontalHeader()->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    m_table->horizontalHeader()->setMinimumHeight(44);

    m_waits = chartView(QStringLiteral("chtWaits"), this);
    m_hours = chartView(QStringLiteral("chtHours"), this);
    m_days = chartView(QStringLiteral("chtDays"), this);
    auto* charts = new QWidget(this);
    auto* chartsLayout = new QHBoxLayout(charts);
    chartsLayout->setContentsMargins(0, 0, 0, 0);
    chartsLayout->addWidget(m_waits);
    chartsLayout->addWidget(m_hours);
    chartsLayout->addWidget(m_days);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_table);
    split->addWidget(charts);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);

    m_csv = new QPushButton(tr("Export &CSV..."), this);
    m_csv->setObjectName(QStringLiteral("cmdCsv"));
    m_json = new QPushButton(tr("Export &JSON..."), this);
    m_json->setObjectName(QStringLiteral("cmdJson"));
    m_pdf = new QPushButton(tr("&PDF report..."), this);
    m_pdf->setObjectName(QStringLiteral("cmdPdf"));
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("cmdClose"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_csv);
    bottom->addWidget(m_json);
    bottom->addWidget(m_pdf);
    bottom->addStretch(1);
    bottom->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split, 1);
    layout->addLayout(bottom);
    resize(1280, 820);

    connect(m_show, &QPushButton::clicked, this, &frmServiceLevels::compute);
    connect(m_csv, &QPushButton::clicked, this, &frmServiceLevels::exportCsv);
    connect(m_json, &QPushButton::clicked, this, &frmServiceLevels::exportJson);
    connect(m_pdf, &QPushButton::clicked, this, &frmServiceLevels::exportPdf);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(&m_watcher, &QFutureWatcher<Result>::finished, this, &frmServiceLevels::onFinished);
    m_progressTimer->setInterval(100);
    // The timer only reads the atomic the worker writes, so no signal crosses threads for
    // progress.
    connect(m_progressTimer, &QTimer::timeout, this, [this] {
        if (m_job)
            m_progress->setValue(m_job->progress.load());
    });

    // Exports stay disabled until a result is shown. The charts are first drawn for the empty
    // value, then a computation starts at once.
    for (QPushButton* b : {m_csv, m_json, m_pdf})
        b->setEnabled(false);
    refreshCharts();
    compute();
}

// The worker holds what it needs by value; a computation still running when the window goes finishes
// on its own and its result is dropped with the watcher.
frmServiceLevels::~frmServiceLevels() = default;

LevelQuery frmServiceLevels::query() const
{
    LevelQuery q;
    q.from = m_from->date();
    q.to = m_to->date();
    q.by = LevelGrouping(m_by->currentData().toInt());
    // Without a settings store, the target wait keeps whatever LevelQuery sets by default.
    if (m_services.settings)
        q.targetWaitSeconds = TargetWait::seconds(*m_services.settings);
    return q;
}

bool frmServiceLevels::computing() const
{
    return m_job != nullptr;
}

void frmServiceLevels::setBusy(bool busy)
{
    m_show->setEnabled(!busy);
    m_progress->setVisible(busy);
    if (busy) {
        m_progress->setValue(0);
        m_progressTimer->start();
    } else {
        m_progressTimer->stop();
    }
}

void frmServiceLevels::compute()
{
    // A second request while one runs is ignored. The Show button is disabled then, but compute is
    // also a public slot.
    if (computing())
        return;
    LevelQuery q = query();
    if (q.from > q.to) {
        tell(tr("The first day comes after the last."), true);
        return;
    }
    if (!m_services.read) {
        tell(tr("No journal to read."), true);
        return;
    }
    tell(tr("Reading the journal..."), false);
    setBusy(true);
    // The job is shared, not owned by the window. The worker lambda captures read, the query and
    // the job by value and never this, so its progress writes stay valid if the window is
    // destroyed first.
    auto job = std::make_shared<Job>();
    m_job = job;
    m_watcher.setFuture(QtConcurrent::run([read = m_services.read, q, job]() -> Result {
        QString error;
        std::optional<ServiceLevels> levels =
            read(q, &error, [job](int percent) { job->progress.store(std::clamp(percent, 0, 100)); });
        // A failure without a message gets a generic one, so onFinished always has text for the
        // status line.
        if (!levels && error.isEmpty())
            error = tr("The journal could not be read.");
        return {std::move(levels), error};
    }));
}

void frmServiceLevels::onFinished()
{
    setBusy(false);
    // m_job is cleared before the result is read, so computing() is false from here on.
    m_job.reset();
    const Result result = m_watcher.result();
    // On failure, the previous table and charts stay as they were, and only the status line and
    // the signal report it.
    if (!result.first) {
        tell(result.second, true);
        emit computed(false);
        return;
    }
    showLevels(*result.first);
    emit computed(true);
}

void frmServiceLevels::showLevels(const ServiceLevels& levels)
{
    // The model is reset before sizing columns, enabling exports and redrawing the charts, because
    // the charts read the model's copy of the levels.
    m_model->setLevels(levels);
    m_haveLevels = true;
    m_table->resizeColumnsToContents();
    for (QPushButton* b : {m_csv, m_json, m_pdf})
        b->setEnabled(true);
    refreshCharts();
    const LevelRow& t = levels.total;
    // For example "…: 120 tickets, 87.5 % called within target". The clause after the count is
    // dropped when the total has no within-target figure.
    tell(tr("%1 to %2: %3 tickets")
                 .arg(levels.query.from.toString(QStringLiteral("dd/MM/yyyy")),
                      levels.query.to.toString(QStringLiteral("dd/MM/yyyy")), QString::number(t.tickets)) +
             (t.withinTargetPct
                  ? tr(", %1 called within target").arg(ServiceLevelsModel::percent(t.withinTargetPct))
                  : QString()),
         false);
}

void frmServiceLevels::refreshCharts()
{
    const ServiceLevels& levels = m_model->levels();
    // setChart releases the view's previous chart without deleting it, so the old chart is deleted
    // here, after the new one is set.
    auto replace = [](QChartView* view, QChart* chart) {
        QChart* old = view->chart();
        view->setChart(chart);
        delete old;
    };
    replace(m_waits, LevelCharts::waitingTimes(levels));
    replace(m_hours, LevelCharts::perHour(levels));
    replace(m_days, LevelCharts::withinTargetPerDay(levels));
}

void frmServiceLevels::tell(const QString& text, bool failed)
{
    m_status->setText(text);
    m_status->setStyleSheet(failed ? QStringLiteral("color: #b00000;") : QString());
}

QString frmServiceLevels::suggestedName(const QString& extension) const
{
    const LevelQuery& q = m_model->levels().query;
    // The name comes from the shown result's query, not from the controls, giving
    // "service-levels-<from>-<to>-<grouping>.<extension>" in the home directory.
    return QDir::home().filePath(QStringLiteral("service-levels-%1-%2-%3.%4")
                                     .arg(q.from.toString(Qt::ISODate), q.to.toString(Qt::ISODate),
                                          QLatin1String(groupingName(q.by)), extension));
}

void frmServiceLevels::saveText(const QString& title, const QString& extension, const QString& filter,
                                std::function<QByteArray()> bytes)
{
    // Nothing can be saved before a first result, or without a prompter to choose the path.
    if (!m_haveLevels || !m_services.prompter)
        return;
    m_services.prompter->chooseSaveFile(
        this, title, suggestedName(extension), filter, [this, bytes = std::move(bytes)](const QString& path) {
            // An empty path writes nothing.
            if (path.isEmpty())
                return;
            // The bytes are produced only once a path is chosen.
            const QByteArray data = bytes();
            QSaveFile file(path);
            bool ok = file.open(QIODevice::WriteOnly);
            // Every byte or nothing: a short write leaves the file that was there.
            ok = ok && file.write(data) == data.size();
            // Cancelling discards the temporary file, so the commit below is skipped and the old
            // file stays.
            if (!ok)
                file.cancelWriting();
            ok = ok && file.commit();
            if (!ok) {
                // The failure appears both in the status line and in a warning with the file error
                // as detail.
                const QString why = file.errorString();
                tell(tr("%1 was not written: %2").arg(path, why), true);
                m_services.prompter->message(this, Prompter::Kind::Warning, tr("Service Levels"),
                                             tr("%1 was not written.").arg(path), false, why);
                return;
            }
            tell(tr("Written: %1").arg(path), false);
        });
}

void frmServiceLevels::exportCsv()
{
    // The levels are copied into the lambda, so a later computation cannot change what this export
    // writes.
    const ServiceLevels levels = m_model->levels();
    saveText(tr("Export CSV"), QStringLiteral("csv"), tr("CSV files (*.csv)"),
             [levels] { return serviceLevelsToCsv(levels).toUtf8(); });
}

void frmServiceLevels::exportJson()
{
    const ServiceLevels levels = m_model->levels();
    saveText(tr("Export JSON"), QStringLiteral("json"), tr("JSON files (*.json)"),
             [levels] { return QJsonDocument(serviceLevelsToJson(levels)).toJson(QJsonDocument::Indented); });
}

LevelsReport frmServiceLevels::report() const
{
    const ServiceLevels& levels = m_model->levels();
    LevelsReport report;

    report.title = tr("Service Levels");
    const QString branch = m_services.branchName ? m_services.branchName() : QString();
    // A branch name that is blank after trimming adds no line.
    if (!branch.trimmed().isEmpty())
        report.subtitle << branch.trimmed();
    report.subtitle << tr("%1 to %2, grouped by %3")
                           .arg(levels.query.from.toString(QStringLiteral("dd/MM/yyyy")),
                                levels.query.to.toString(QStringLiteral("dd/MM/yyyy")),
                                ServiceLevelsModel::groupHeading(levels.query.by).toLower());
    const QDateTime made = m_services.clock ? m_services.clock->now() : QDateTime::currentDateTime();
    report.subtitle << tr("Made %1").arg(made.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    // The order is fixed: LevelsPdf puts the first two pictures side by side and any later one
    // full width, so the per-day chart comes third and is drawn wide.
    for (auto* make : {&LevelCharts::waitingTimes, &LevelCharts::perHour, &LevelCharts::withinTargetPerDay}) {
        QChart* chart = make(levels);
        const bool wide = make == &LevelCharts::withinTargetPerDay;
        // Drawn near the size they are printed at, so that their labels stay readable there: two side by
        // side, the days below them across the page.
        report.charts.push_back(chartImage(chart, wide ? QSize(1300, 330) : QSize(680, 400)));
    }
    report.headings = m_model->headings();
    // Rows are the model's own cell text, so the PDF matches the screen. The last row is the
    // total, hence boldRow, which is -1 when there are no rows.
    for (int r = 0; r < m_model->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < m_model->columnCount(); ++c)
            row << m_model->cell(r, c);
        report.rows.push_back(row);
    }
    report.boldRow = int(report.rows.size()) - 1;
    return report;
}

void frmServiceLevels::exportPdf()
{
    if (!m_haveLevels || !m_services.prompter)
        return;
    m_services.prompter->chooseSaveFile(this, tr("PDF report"), suggestedName(QStringLiteral("pdf")),
                                        tr("PDF files (*.pdf)"), [this](const QString& path) {
                                            if (path.isEmpty())
                                                return;
                                            // The report is built once a path is chosen, so its
                                            // "Made" time is the time of writing.
                                            const LevelsReport report = this->report();
                                            QString error;
                                            // On failure, write fills error with the path that
                                            // could not be written, and the same text goes to the
                                            // status line and a warning.
                                            if (!LevelsPdf::write(report, path, &error)) {
                                                tell(error, true);
                                                m_services.prompter->message(this, Prompter::Kind::Warning,
                                                                             tr("Service Levels"), error);
                                                return;
                                            }
                                            tell(tr("Written: %1").arg(path), false);
                                        });
}
