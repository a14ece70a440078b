#include "windows/reports/ReportWindow.h"

#include "platform/Logging.h"
#include "platform/Prompter.h"
#include "platform/gui/SystemPrinter.h"
#include "reports/Statistics.h"
#include "windows/common/Display.h"
#include "windows/reports/ReportPdf.h"

#include <QBoxLayout>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>

namespace ReportCaptions {
const char* const kTable = "BA\xCC"
                           "N ";
const char* const kTitle = "TH\xD4\xEC"
                           "NG K\xCA S\xD4\xEC"
                           " VA\xCC"
                           "O CA\xEC"
                           "C BA\xCC"
                           "N";
const char* const kEntered = "S\xD4\xEC"
                             " VA\xCC"
                             "O";
const char* const kTimeDate = "GI\xD5\xCC"
                              " - NGA\xCC"
                              "Y";
const char* const kSeconds = "GI\xC2Y";
const char* const kTotal = "T\xD4\xD2NG";
const char* const kMonthTotal = "T\xD4\xD2NG THA\xEC"
                                "NG";
const char* const kYearTotal = "T\xD4\xD2NG N\xC3M";
const char* const kDayTotal = "T\xD4\xD2NG NGA\xCC"
                              "Y";
const char* const kToDate = "T\xD4\xD2NG \xD0\xCA\xEC"
                            "N NGA\xCC"
                            "Y";
const char* const kPeriod = "T\xD4\xD2NG KY\xCC";
const char* const kPeriodName = "KY\xCC";
const char* const kDay = "NGA\xCC"
                         "Y";
const char* const kMonth = "THA\xEC"
                           "NG";
const char* const kYear = "N\xC3M";
const char* const kFrom = "T\xDD\xCC"
                          " NGA\xCC"
                          "Y";
const char* const kTo = "\xD0\xCA\xEC"
                        "N NGA\xCC"
                        "Y";
} // namespace ReportCaptions

ReportWindow::ReportWindow(ReportServices services, const QString& objectName, const QString& caption,
                           QWidget* parent)
    : QDialog(parent), m_services(services)
{
    setObjectName(objectName);
    setWindowTitle(caption);
}

QLabel* ReportWindow::heading(const char* vniBytes, const QString& name, QWidget* parent)
{
    auto* l = new QLabel(vni(vniBytes), parent);
    l->setObjectName(name);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    // Tone marks above capitals rise above the font's ascent.
    l->setContentsMargins(0, l->fontMetrics().height() / 3, 0, 0);
    return l;
}

QLabel* ReportWindow::titleLabel()
{
    auto* title = heading(ReportCaptions::kTitle, QStringLiteral("lblTitle"), this);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    title->setContentsMargins(0, title->fontMetrics().height() / 3, 0, 0);
    return title;
}

QBoxLayout* ReportWindow::exportRow()
{
    auto* rows = new QVBoxLayout;
    auto* row = new QHBoxLayout;
    auto* csv = new QPushButton(tr("Export &CSV"), this);
    csv->setObjectName(QStringLiteral("cmdCSV"));
    csv->setToolTip(tr("Writes what the window shows as a spreadsheet file into the exports folder"));
    auto* pdf = new QPushButton(tr("Export P&DF"), this);
    pdf->setObjectName(QStringLiteral("cmdPDF"));
    pdf->setToolTip(tr("Writes what the window shows as a PDF into the exports folder"));
    connect(csv, &QPushButton::clicked, this, [this] { exportCsv(); });
    connect(pdf, &QPushButton::clicked, this, [this] { exportPdf(); });
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setWordWrap(true);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("prgCount"));
    m_progress->setMaximumWidth(160);
    m_progress->hide();
    row->addWidget(csv);
    row->addWidget(pdf);
    row->addWidget(m_progress);
    row->addStretch();
    rows->addLayout(row);
    rows->addWidget(m_status);
    return rows;
}

QSpinBox* ReportWindow::upDown(const QString& upDownName, const QString& boxName, int min, int max,
                               QWidget* parent)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(upDownName);
    s->setRange(min, max);
    s->setAccelerated(true);
    if (auto* box = s->findChild<QLineEdit*>())
        box->setObjectName(boxName);
    return s;
}

void ReportWindow::showStatus(const QString& text)
{
    if (m_status)
        m_status->setText(text);
}

QString ReportWindow::statusText() const
{
    return m_status ? m_status->text() : QString();
}

void ReportWindow::showProgress(int done, int total)
{
    if (!m_progress)
        return;
    if (done >= total) {
        m_progress->hide();
        return;
    }
    m_progress->setRange(0, total);
    m_progress->setValue(done);
    m_progress->show();
    showStatus(tr("Counting the day files: %1 of %2").arg(done).arg(total));
}

QString ReportWindow::writeExport(const QString& extension, const QByteArray* bytes)
{
    const QString folder = m_services.stats.history().dir().filePath(QStringLiteral("exports"));
    const QString path = QDir(folder).filePath(ReportTable::fileName({exportName()}, extension));
    QString error;
    bool ok = QDir().mkpath(folder);
    if (!ok) {
        error = tr("the folder %1 cannot be made").arg(folder);
    } else if (bytes) {
        QSaveFile f(path);
        ok = f.open(QIODevice::WriteOnly) && f.write(*bytes) == bytes->size() && f.commit();
        if (!ok)
            error = f.errorString();
    } else {
        ok = ReportPdf::write(table(), path, &error);
    }
    if (!ok) {
        m_services.prompter.message(this, Prompter::Kind::Warning, windowTitle(),
                                    tr("The export could not be written: %1").arg(error));
        return {};
    }
    qCInfo(lcReports) << "exported" << path;
    showStatus(tr("Exported to %1").arg(QDir::toNativeSeparators(path)));
    m_services.prompter.message(this, Prompter::Kind::Information, windowTitle(),
                                tr("Exported to %1").arg(QDir::toNativeSeparators(path)));
    return path;
}

QString ReportWindow::exportCsv()
{
    const QByteArray bytes = table().toCsv();
    return writeExport(QStringLiteral("csv"), &bytes);
}

QString ReportWindow::exportPdf()
{
    return writeExport(QStringLiteral("pdf"), nullptr);
}

void ReportWindow::printWindow()
{
    const QPalette saved = palette();
    const bool savedAuto = autoFillBackground();
    QPalette white = saved;
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    const QImage image = grab().toImage();
    setPalette(saved);
    setAutoFillBackground(savedAuto);

    const SystemPrinter::Result r = m_services.printer.printImage(image, windowTitle());
    if (!r.ok) {
        m_services.prompter.message(this, Prompter::Kind::Warning, windowTitle(),
                                    tr("Printing failed: %1").arg(r.error));
        return;
    }
    if (!r.pdfPath.isEmpty()) {
        showStatus(tr("No printer is installed: printed to %1").arg(QDir::toNativeSeparators(r.pdfPath)));
        m_services.prompter.message(this, Prompter::Kind::Information, windowTitle(),
                                    tr("No printer is installed. The page was written to %1")
                                        .arg(QDir::toNativeSeparators(r.pdfPath)));
    } else {
        showStatus(tr("Sent to the printer."));
    }
}
