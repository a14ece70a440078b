#pragma once

#include "journal/ServiceLevels.h"
#include "windows/journal/LevelsPdf.h"

#include <QFutureWatcher>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class Prompter;
class QChartView;
class QComboBox;
class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;
class ServiceLevelsModel;
class SettingsStore;

// Reads the service levels for a query. Runs on a worker thread: it must touch nothing of the window's
// and report progress (0-100) only through the function it is given.
using ServiceLevelsRead = std::function<std::optional<ServiceLevels>(
    const LevelQuery& query, QString* error, const std::function<void(int)>& progress)>;

struct ServiceLevelsServices
{
    Prompter* prompter = nullptr;
    Clock* clock = nullptr;
    // The target wait per key.
    SettingsStore* settings = nullptr;
    ServiceLevelsRead read;
    // The branch's name for the printed report; may be empty.
    std::function<QString()> branchName;
};

// How long customers waited and were served over a range of days, grouped by key, counter, hour or day:
// the table, the charts (waiting times, arrivals and calls per hour, the share within target per day)
// and exports to CSV, JSON and a PDF report. The journal is read off the window's thread, with
// progress; the window stays usable meanwhile and may be closed at any time.
class frmServiceLevels : public QWidget
{
    Q_OBJECT
public:
    explicit frmServiceLevels(ServiceLevelsServices services, QWidget* parent = nullptr);
    ~frmServiceLevels() override;

    // The query the controls stand for now.
    LevelQuery query() const;
    bool computing() const;
    // Shows a computed value (what a finished computation does).
    void showLevels(const ServiceLevels& levels);
    const ServiceLevelsModel& model() const { return *m_model; }
    // The printed report of what is shown: titles, the charts drawn for print, the table.
    LevelsReport report() const;

public slots:
    // Reads the levels for the controls' query; a computation under way is left to finish unseen.
    void compute();
    void exportCsv();
    void exportJson();
    void exportPdf();

signals:
    // A computation ended, with the levels or with an error shown.
    void computed(bool ok);

private:
    struct Job
    {
        std::atomic<int> progress{0};
    };
    using Result = std::pair<std::optional<ServiceLevels>, QString>;

    void onFinished();
    void refreshCharts();
    void setBusy(bool busy);
    QString suggestedName(const QString& extension) const;
    void saveText(const QString& title, const QString& extension, const QString& filter,
                  std::function<QByteArray()> bytes);
    void tell(const QString& text, bool failed);

    ServiceLevelsServices m_services;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QComboBox* m_by = nullptr;
    QPushButton* m_show = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QTableView* m_table = nullptr;
    QChartView* m_waits = nullptr;
    QChartView* m_hours = nullptr;
    QChartView* m_days = nullptr;
    QPushButton* m_csv = nullptr;
    QPushButton* m_json = nullptr;
    QPushButton* m_pdf = nullptr;
    ServiceLevelsModel* m_model = nullptr;
    QTimer* m_progressTimer = nullptr;
    QFutureWatcher<Result> m_watcher;
    // The computation under way, until its result has been taken (the watcher's finished() comes later
    // than the thread's end); null when none.
    std::shared_ptr<Job> m_job;
    bool m_haveLevels = false;
};
