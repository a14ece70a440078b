/*
 * Gives report dialogs their shared parts and their ways out. A window builds its layout from the
 * helpers here: a title label, a figures panel, spin boxes and an export row with its status line
 * and progress bar. These helpers set m_title, m_figures, m_status and m_progress, and every later
 * use checks them for null, so a window that skips one still works. Exports take a snapshot
 * through table() and exportName(), write CSV or PDF through AtomicFile into a chosen or
 * remembered folder, and ask before replacing a file. Printing renders the title, the period and
 * the figures into an image and hands it to the system printer.
 */
#include "windows/reports/ReportWindow.h"

#include "core/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/Logging.h"
#include "platform/Prompter.h"
#include "platform/gui/SystemPrinter.h"
#include "reports/Statistics.h"
#include "windows/common/Display.h"
#include "windows/reports/ReportPdf.h"

#include <QBoxLayout>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>

#include <memory>

namespace ReportCaptions {
// These byte strings are shown through vni(), as heading() does. The literals are split wherever a
// hex escape is followed by a letter that C++ would read as part of the escape.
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

// For example, rowName("lbl", 3) gives "lbl_3".
QString rowName(const char* name, int i)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i);
}

// The label starts at "0", right-aligned, and is at least seven zeros wide, so its column keeps
// its width as counts grow; small sets 10 points before that width is measured.
QLabel* countLabel(QWidget* parent, const QString& name, bool small)
{
    auto* l = new QLabel(QStringLiteral("0"), parent);
    l->setObjectName(name);
    l->setAttribute(Qt::WA_TranslucentBackground);
    if (small) {
        QFont f = l->font();
        f.setPointSize(10);
        l->setFont(f);
    }
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("0000000")));
    return l;
}

ReportWindow::ReportWindow(ReportServices services, const QString& objectName, const QString& caption,
                           QWidget* parent)
    : QDialog(parent), m_services(services)
{
    setObjectName(objectName);
    setWindowTitle(caption);
}

QLabel* ReportWindow::heading(const char* vniBytes, const QString& name, QWidget* parent)
{
    // The caption goes through vni() before it is shown, so callers pass raw bytes such as the
    // ReportCaptions strings.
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
    // The margin is set again after the font is enlarged, because it is a third of the new, taller
    // font height.
    title->setContentsMargins(0, title->fontMetrics().height() / 3, 0, 0);
    m_title = title;
    return title;
}

QWidget* ReportWindow::figures(QLayout* grid)
{
    m_figures = new QWidget(this);
    m_figures->setObjectName(QStringLiteral("fraFigures"));
    // With zero margins, the panel's size, which printImage measures and renders, is just its
    // grid's contents.
    grid->setContentsMargins(0, 0, 0, 0);
    m_figures->setLayout(grid);
    return m_figures;
}

QBoxLayout* ReportWindow::exportRow()
{
    auto* rows = new QVBoxLayout;
    auto* row = new QHBoxLayout;
    // Both buttons go through chooseAndExport, so either one asks for a folder first.
    auto* csv = new QPushButton(tr("Export &CSV"), this);
    csv->setObjectName(QStringLiteral("cmdCSV"));
    csv->setToolTip(tr("Writes what the window shows as a spreadsheet file into a folder you choose"));
    auto* pdf = new QPushButton(tr("Export P&DF"), this);
    pdf->setObjectName(QStringLiteral("cmdPDF"));
    pdf->setToolTip(tr("Writes what the window shows as a PDF into a folder you choose"));
    connect(csv, &QPushButton::clicked, this, [this] { chooseAndExport(Format::Csv); });
    connect(pdf, &QPushButton::clicked, this, [this] { chooseAndExport(Format::Pdf); });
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
    // findChild finds nothing if the spin box has no inner line edit; then only the spin box
    // itself is named.
    if (auto* box = s->findChild<QLineEdit*>())
        box->setObjectName(boxName);
    return s;
}

void ReportWindow::showStatus(const QString& text)
{
    // A window without an export row has no status label, so the text is dropped.
    if (!m_status)
        return;
    m_status->setText(text);
    fitToContents();
}

void ReportWindow::fitToContents()
{
    QLayout* l = layout();
    // The window only ever grows here, never shrinks. Hidden windows and windows without a layout
    // are left alone.
    if (!l || !isVisible())
        return;
    l->activate();
    const int need =
        l->hasHeightForWidth() ? l->totalHeightForWidth(width()) : l->totalMinimumSize().height();
    if (height() < need)
        resize(width(), need);
}

QString ReportWindow::statusText() const
{
    return m_status ? m_status->text() : QString();
}

void ReportWindow::showProgress(int done, int total)
{
    if (!m_progress)
        return;
    // When done reaches total the bar is hidden and the last status text stays; a total of 0 also
    // hides it. For example, showProgress(3, 10) shows the bar at 3 of 10 and the matching status
    // text.
    if (done >= total) {
        m_progress->hide();
        return;
    }
    m_progress->setRange(0, total);
    m_progress->setValue(done);
    m_progress->show();
    showStatus(tr("Counting the day files: %1 of %2").arg(done).arg(total));
}

void ReportWindow::chooseAndExport(Format format)
{
    // What the window shows at the click goes out, whatever the hall does while the dialog is open.
    const ReportTable shown = table();
    // The name is taken at the click too, along with the table, and both are copied into the
    // callback.
    const QString name = exportName();
    // The answer may come after this returns. An empty folder means the choice was dismissed, and
    // the window just says so.
    m_services.prompter.chooseFolder(this, tr("Export to"), m_services.stats.exportFolder(),
                                     [this, format, shown, name](const QString& folder) {
                                         if (folder.isEmpty()) {
                                             showStatus(tr("Nothing was exported."));
                                             return;
                                         }
                                         exportInto(folder, format, shown, name);
                                     });
}

QString ReportWindow::exportCsv()
{
    // These export into the remembered folder without asking for one, and return the written path,
    // or an empty string when nothing was written.
    return exportInto(m_services.stats.exportFolder(), Format::Csv, table(), exportName());
}

QString ReportWindow::exportPdf()
{
    return exportInto(m_services.stats.exportFolder(), Format::Pdf, table(), exportName());
}

QString ReportWindow::exportInto(const QString& folder, Format format, const ReportTable& table,
                                 const QString& name)
{
    // The file name comes from the export name and the format's extension, so exporting the same
    // period again lands on the same path.
    const QString path = QDir(folder).filePath(
        ReportTable::fileName({name}, format == Format::Csv ? QStringLiteral("csv") : QStringLiteral("pdf")));
    // mkpath also succeeds when the folder exists already; it fails only when the folder cannot be
    // made.
    if (!QDir().mkpath(folder)) {
        m_services.prompter.message(this, Prompter::Kind::Warning, windowTitle(),
                                    tr("The export could not be written: the folder %1 cannot be made.")
                                        .arg(QDir::toNativeSeparators(folder)));
        return {};
    }
    QString error;
    // An empty result is a failure for both formats, but only the PDF path fills error, so a
    // failed CSV reports an empty reason.
    const QByteArray bytes = format == Format::Csv
                                 ? table.toCsv()
                                 : ReportPdf::bytes(table, m_services.stats.clock().now(), &error);
    if (bytes.isEmpty()) {
        m_services.prompter.message(this, Prompter::Kind::Warning, windowTitle(),
                                    tr("The export could not be written: %1").arg(error));
        return {};
    }
    // The folder is remembered for the next export once it has taken one (or holds the same period's
    // file already): a stick pulled out or a folder that cannot be written is not offered again.
    auto remember = [this, folder] { m_services.stats.setExportFolder(folder); };
    // A new file is written at once; a failed write has already shown its own warning in
    // writeFile.
    if (!QFileInfo::exists(path)) {
        if (!writeFile(path, bytes))
            return {};
        remember();
        return path;
    }

    // The same period exported before: that file may be the only copy of an earlier count.
    auto written = std::make_shared<QString>();
    m_services.prompter.ask(
        this, Prompter::Kind::Question, windowTitle(),
        tr("%1 exists already: an export of the same period. Replace it?")
            .arg(QDir::toNativeSeparators(path)),
        false, [this, path, bytes, written, remember](Prompter::Answer answer) {
            if (answer != Prompter::Answer::Yes) {
                // Declining still remembers the folder, because it already held this period's
                // file.
                remember();
                showStatus(
                    tr("Nothing was exported: %1 was kept as it was.").arg(QDir::toNativeSeparators(path)));
                return;
            }
            if (writeFile(path, bytes)) {
                remember();
                *written = path;
            }
        });
    return *written;
}

bool ReportWindow::writeFile(const QString& path, const QByteArray& bytes)
{
    QString error;
    // The write goes through AtomicFile, and a failure is shown with AtomicFile's reason and
    // leaves the status line unchanged.
    if (!AtomicFile::write(path, bytes, &error)) {
        m_services.prompter.message(this, Prompter::Kind::Warning, windowTitle(),
                                    tr("The export could not be written: %1").arg(error));
        return false;
    }
    qCInfo(lcReports) << "exported" << path;
    showStatus(tr("Exported to %1").arg(QDir::toNativeSeparators(path)));
    m_services.prompter.message(this, Prompter::Kind::Information, windowTitle(),
                                tr("Exported to %1").arg(QDir::toNativeSeparators(path)));
    return true;
}

QImage ReportWindow::printImage() const
{
    // Drawn three times as fine as the screen, so that the page is sharp on paper.
    constexpr qreal kScale = 3;
    // Fonts follow the title label when there is one. The period line is 1.4 times smaller,
    // undoing the enlargement made in titleLabel.
    const QFont periodFont = m_title ? m_title->font() : font();
    QFont smaller = periodFont;
    smaller.setPointSizeF(periodFont.pointSizeF() / 1.4);
    const QString period = printedPeriod();
    const QFontMetrics pm(smaller);
    // The period band is two lines of the smaller font high, or nothing when printedPeriod() is
    // empty.
    const int periodHeight = period.isEmpty() ? 0 : pm.height() * 2;
    const QSize title = m_title ? m_title->size() : QSize();
    const QSize figs = m_figures ? m_figures->size() : QSize();
    const int margin = 16;
    // The image is as wide as its widest part plus 16 pixels on each side: a title 400 wide,
    // figures 520 and a period 300 give 552.
    const int width = std::max({title.width(), figs.width(), pm.horizontalAdvance(period)}) + 2 * margin;
    const int height = title.height() + periodHeight + figs.height() + 2 * margin;

    // The pixel buffer is three times the logical size, and the device pixel ratio lets the
    // painter keep working in logical units.
    QImage image(QSize(width, height) * kScale, QImage::Format_RGB32);
    image.setDevicePixelRatio(kScale);
    image.fill(Qt::white);
    QPainter p(&image);
    int y = margin;
    if (m_title) {
        // The widgets are rendered at their current on-screen size, each centred across the image
        // width.
        m_title->render(&p, QPoint((width - title.width()) / 2, y), QRegion(), QWidget::DrawChildren);
        y += title.height();
    }
    if (!period.isEmpty()) {
        p.setFont(smaller);
        p.setPen(Qt::black);
        p.drawText(QRect(margin, y, width - 2 * margin, periodHeight), Qt::AlignCenter, period);
        y += periodHeight;
    }
    if (m_figures)
        m_figures->render(&p, QPoint((width - figs.width()) / 2, y), QRegion(), QWidget::DrawChildren);
    p.end();
    return image;
}

void ReportWindow::printWindow()
{
    // A result with a PDF path means there was no printer and the page went to that file; the
    // window reports that instead of a printed page.
    const SystemPrinter::Result r = m_services.printer.printImage(printImage(), windowTitle());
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
