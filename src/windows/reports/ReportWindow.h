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

// The objectName of row i of a column of figures ("lblDay_3").
QString rowName(const char* name, int i);
// A figure of a statistics table: right-aligned, wide enough for seven digits, smaller where asked.
QLabel* countLabel(QWidget* parent, const QString& name, bool small);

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
// window's figures, and a status line with a progress bar for long counts.
class ReportWindow : public QDialog
{
    Q_OBJECT
public:
    enum class Format
    {
        Csv,
        Pdf
    };

    ReportWindow(ReportServices services, const QString& objectName, const QString& caption, QWidget* parent);

    // What the window shows, for the exports.
    virtual ReportTable table() const = 0;
    // cmdCSV and cmdPDF: what the window shows now is exported into a folder the operator chooses,
    // starting from the one chosen last.
    void chooseAndExport(Format format);
    // Writes what the window shows into the folder chosen last (at first the data directory's "exports").
    // The path written, or empty when nothing was written, or not yet: a file of the same name is
    // replaced only when the operator says so.
    QString exportCsv();
    QString exportPdf();
    // "&Print": the title, the period and the figures under their headings on the system printer,
    // without the window's boxes and buttons.
    void printWindow();
    // The page that printWindow() prints.
    QImage printImage() const;

    QString statusText() const;

protected:
    QLabel* heading(const char* vniBytes, const QString& name, QWidget* parent);
    QLabel* titleLabel();
    // The figures and their headings, as the printout shows them.
    QWidget* figures(QLayout* grid);
    // cmdCSV and cmdPDF, the status line and the progress bar.
    QBoxLayout* exportRow();
    void showStatus(const QString& text);
    void showProgress(int done, int total);
    // A text box with its up-down control: the spin box is the up-down control, its edit field the box.
    QSpinBox* upDown(const QString& upDownName, const QString& boxName, int min, int max, QWidget* parent);
    // The file name of an export without its extension: what it is and its period.
    virtual QString exportName() const = 0;
    // The period of the figures shown, under the title of the printout.
    virtual QString printedPeriod() const { return {}; }

    ReportServices m_services;

private:
    QString exportInto(const QString& folder, Format format, const ReportTable& table, const QString& name);
    bool writeFile(const QString& path, const QByteArray& bytes);
    // The window grows to show the whole of a status that wraps, rather than squeezing the rows.
    void fitToContents();

    QLabel* m_title = nullptr;
    QWidget* m_figures = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
};
