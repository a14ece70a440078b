#pragma once

#include "reports/ReportTable.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QLineEdit;
class QBoxLayout;
class Prompter;
class Statistics;
class SystemPrinter;

// What the statistics windows need from the installation.
struct ReportServices
{
    Statistics& stats;
    Prompter& prompter;
    SystemPrinter& printer;
};

// VNI captions of the statistics windows (Windows-1258 bytes with combining tone marks).
namespace ReportCaptions {
extern const char* const kTable;      // "BÀN "
extern const char* const kTitle;      // count of the numbers that entered each table
extern const char* const kEntered;    // numbers entered
extern const char* const kTimeDate;   // time and date
extern const char* const kSeconds;    // seconds
extern const char* const kTotal;      // total
extern const char* const kMonthTotal; // total of the month
extern const char* const kYearTotal;  // total of the year
extern const char* const kDayTotal;   // total of the day
extern const char* const kToDate;     // total up to the day
extern const char* const kPeriod;     // total of the period
extern const char* const kPeriodName; // period
extern const char* const kDay;
extern const char* const kMonth;
extern const char* const kYear;
extern const char* const kFrom;
extern const char* const kTo;
} // namespace ReportCaptions

// What the three statistics windows share: the title, the exports to CSV and PDF, printing the
// window's image, and a status line with a progress bar for long counts.
class ReportWindow : public QDialog
{
    Q_OBJECT
public:
    ReportWindow(ReportServices services, const QString& objectName, const QString& caption, QWidget* parent);

    // What the window shows, for the exports.
    virtual ReportTable table() const = 0;
    // The exports go into the data directory's "exports" folder; the path written, or empty.
    QString exportCsv();
    QString exportPdf();
    // "&Print": the window's image on the system printer, on a white background.
    void printWindow();

    QString statusText() const;

protected:
    QLabel* heading(const char* vniBytes, const QString& name, QWidget* parent);
    QLabel* titleLabel();
    // cmdCSV and cmdPDF, the status line and the progress bar.
    QBoxLayout* exportRow();
    void showStatus(const QString& text);
    void showProgress(int done, int total);
    // A text box with its up-down control: the spin box is the up-down control, its edit field the box.
    QSpinBox* upDown(const QString& upDownName, const QString& boxName, int min, int max, QWidget* parent);
    virtual QString exportName() const = 0;

    ReportServices m_services;

private:
    QString writeExport(const QString& extension, const QByteArray* bytes);
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
};
