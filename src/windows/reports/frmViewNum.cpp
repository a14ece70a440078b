/*
 * Builds the "Enumeration" window. Per table it shows a drop-down list of the entries of its
 * queue, as they stood when the window was last filled, with their count. It also holds the time
 * of the automatic daily report and the outlet it prints on. fill() reads the hall's queues into
 * m_shown and the lists, and the export table and its file name come from m_shown and m_shownDay.
 * The print time and the outlet are stored only by OK, where SavePrintTime() must succeed before
 * the outlet is set and the window closes. Editing either one only shows a warning in the status
 * line, and that line also shows the report printer's status changes.
 */
#include "windows/reports/frmViewNum.h"

#include "core/HallState.h"
#include "core/TextCodec.h"
#include "platform/Clock.h"
#include "platform/Logging.h"
#include "platform/Prompter.h"
#include "reports/Statistics.h"
#include "windows/common/Display.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace ReportCaptions;

frmViewNum::frmViewNum(ReportServices services, QWidget* parent)
    : ReportWindow(services, QStringLiteral("frmViewNum"), QStringLiteral("Enumeration"), parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(titleLabel());

    // Two columns of 14 rows; only the first four rows stand for a table queue, the others stay hidden.
    auto* grid = new QGridLayout;
    // The entries are fixed-length records (see DailyReport::kEntryLength), so a fixed-width font
    // keeps their parts lined up down the list.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (int c = 0; c < 2; ++c) {
        // Column c starts at grid column c * 4: the table label goes at col, the list at col + 2
        // and the count at col + 3, with col + 1 left empty.
        const int col = c * 4;
        // Over the parts of an entry: the number, its call time and date, its seconds.
        auto* entered = heading(kEntered, rowName("lblSovao", c), this);
        auto* times = heading(kTimeDate, rowName("lblNgay", c), this);
        auto* seconds = heading(kSeconds, rowName("lblSecond", c), this);
        auto* headings = new QHBoxLayout;
        headings->addWidget(entered);
        headings->addStretch();
        headings->addWidget(times);
        headings->addStretch();
        headings->addWidget(seconds);
        grid->addLayout(headings, 0, col + 2);
        grid->addWidget(heading(kTotal, rowName("lblSum", c), this), 0, col + 3);
    }
    for (int i = 1; i <= kRows; ++i) {
        // Rows 1 to 14 go in the first column and 15 to 28 in the second. For example, i = 14
        // gives row 14, grid column 0, and i = 15 gives row 1, grid column 4.
        const int row = (i - 1) % 14 + 1;
        const int col = (i - 1) / 14 * 4;
        m_lblTable[i] = new QLabel(this);
        m_lblTable[i]->setObjectName(rowName("lblTable", i));
        m_cboNum[i] = new QComboBox(this);
        m_cboNum[i]->setObjectName(rowName("cboNum", i));
        m_cboNum[i]->setFont(fixed);
        m_cboNum[i]->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        m_cboNum[i]->setMinimumContentsLength(DailyReport::kEntryLength);
        m_lblSo[i] = new QLabel(this);
        m_lblSo[i]->setObjectName(rowName("lblSo", i));
        m_lblSo[i]->setAttribute(Qt::WA_TranslucentBackground);
        QFont f = m_lblSo[i]->font();
        f.setPointSize(10);
        m_lblSo[i]->setFont(f);
        m_lblSo[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Wide enough for a five-digit count.
        m_lblSo[i]->setMinimumWidth(m_lblSo[i]->fontMetrics().horizontalAdvance(QStringLiteral("00000")));
        grid->addWidget(m_lblTable[i], row, col);
        grid->addWidget(m_cboNum[i], row, col + 2);
        grid->addWidget(m_lblSo[i], row, col + 3);
        if (i > QueueState::kTables) {
            m_lblTable[i]->hide();
            m_cboNum[i]->hide();
            m_lblSo[i]->hide();
        }
    }
    // The second column's headings (index 1) stand over rows that are all hidden, so they are
    // hidden too.
    for (const char* name : {"lblSum", "lblSovao", "lblNgay", "lblSecond"})
        findChild<QLabel*>(rowName(name, 1))->hide();
    outer->addLayout(grid);

    auto* printRow = new QHBoxLayout;
    auto* lblPrint = new QLabel(QStringLiteral(" Print time"), this);
    lblPrint->setObjectName(QStringLiteral("lblPrint"));
    m_txtPrint = new QLineEdit(QStringLiteral("00:00"), this);
    m_txtPrint->setObjectName(QStringLiteral("txtPrint"));
    // The box is sized to a little more than its eight-character limit.
    m_txtPrint->setMaxLength(8);
    m_txtPrint->setMaximumWidth(m_txtPrint->fontMetrics().horizontalAdvance(QStringLiteral("000000000")));
    m_txtPrint->setToolTip(tr("Time of the automatic daily report, hh:mm; 00:00 prints none"));
    auto* lblPrinter = new QLabel(tr("Printer:"), this);
    lblPrinter->setObjectName(QStringLiteral("lblPrinter"));
    m_cboPrinter = new QComboBox(this);
    m_cboPrinter->setObjectName(QStringLiteral("cboPrinter"));
    // Each item carries its ReportOutlet as an int, which currentData() turns back into the outlet
    // wherever the choice is read.
    for (ReportOutlet o : {ReportOutlet::Printer254, ReportOutlet::Printer253, ReportOutlet::Parallel})
        m_cboPrinter->addItem(DailyReportPrinter::describe(o), int(o));
    m_cboPrinter->setCurrentIndex(m_cboPrinter->findData(int(m_services.stats.outlet())));
    // The choice is kept with OK only, as the print time is: EXIT leaves both as they were.
    connect(m_cboPrinter, &QComboBox::activated, this, &frmViewNum::showPrintTimeWarning);
    connect(m_txtPrint, &QLineEdit::textEdited, this, &frmViewNum::showPrintTimeWarning);
    printRow->addWidget(lblPrint);
    printRow->addWidget(m_txtPrint);
    printRow->addSpacing(12);
    printRow->addWidget(lblPrinter);
    printRow->addWidget(m_cboPrinter);
    printRow->addStretch();
    outer->addLayout(printRow);

    outer->addLayout(exportRow());

    auto* buttons = new QHBoxLayout;
    m_cmdNext = new QPushButton(QStringLiteral("&Next"), this);
    m_cmdNext->setObjectName(QStringLiteral("cmdNext"));
    auto* cmdPrint = new QPushButton(QStringLiteral("&Print"), this);
    cmdPrint->setObjectName(QStringLiteral("cmdPrint"));
    auto* cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    auto* cmdExit = new QPushButton(QStringLiteral("EXIT"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    buttons->addWidget(m_cmdNext);
    buttons->addWidget(cmdPrint);
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdExit);
    outer->addLayout(buttons);
    connect(m_cmdNext, &QPushButton::clicked, this, &frmViewNum::cmdNext_Click);
    connect(cmdPrint, &QPushButton::clicked, this, &frmViewNum::cmdPrint_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmViewNum::cmdOK_Click);
    connect(cmdExit, &QPushButton::clicked, this, &QWidget::close);
    // Messages from the daily report printer appear in this window's status line for as long as
    // the window exists.
    connect(&m_services.stats.reportPrinter(), &DailyReportPrinter::statusChanged, this,
            &frmViewNum::showStatus);

    // The order matters: the warning is computed from the print time just loaded and the outlet
    // already selected.
    fill();
    LoadPrintTime();
    showPrintTimeWarning();
}

void frmViewNum::showEvent(QShowEvent* event)
{
    // The queues move all day: the lists are those of the moment the window is shown.
    fill();
    ReportWindow::showEvent(event);
}

void frmViewNum::fill()
{
    const QueueState& queues = m_services.stats.hall().queues;
    m_shownDay = m_services.stats.clock().now().date();
    for (int i = 1; i <= QueueState::kTables; ++i) {
        // Row i shows table m_base + i - 1, so after Next, with m_base at 29, row 1 stands for
        // table 29.
        const int table = m_base + i - 1;
        m_lblTable[i]->setText(vni(kTable) + QString::number(table));
        m_cboNum[i]->clear();
        // Tables beyond the four queues (the second page) have no numbers.
        m_shown[i] = table <= QueueState::kTables ? DailyReport::entries(queues.TableQueue[table])
                                                  : QList<QByteArray>();
        for (const QByteArray& e : m_shown[i])
            m_cboNum[i]->addItem(TextCodec::toDisplay(e));
        // An empty list gets index -1, so its box shows nothing rather than a stale entry.
        m_cboNum[i]->setCurrentIndex(m_cboNum[i]->count() > 0 ? 0 : -1);
        // The count is the number of items in the list, so it always matches what the list shows.
        m_lblSo[i]->setText(QString::number(m_cboNum[i]->count()));
    }
}

void frmViewNum::cmdNext_Click()
{
    const bool toSecond = m_cmdNext->text() == QLatin1String("&Next");
    m_base = toSecond ? 29 : 1;
    m_cmdNext->setText(toSecond ? QStringLiteral("&Back") : QStringLiteral("&Next"));
    fill();
    // Reloading the stored print time here discards any unsaved edit of the box.
    LoadPrintTime();
}

void frmViewNum::cmdPrint_Click()
{
    // The lists are refreshed first. The outlet used is the one chosen in the box, even if OK has
    // not stored it yet.
    fill();
    QString why;
    const ReportOutlet outlet = ReportOutlet(m_cboPrinter->currentData().toInt());
    // On failure the printer's reason is shown as a warning, and the window stays open.
    if (!m_services.stats.reportPrinter().PrintNumber(outlet, &why))
        m_services.prompter.message(this, Prompter::Kind::Warning, windowTitle(), why);
}

void frmViewNum::LoadPrintTime()
{
    // When nothing is loaded, the box keeps its current text, "00:00" on first opening.
    if (const auto text = m_services.stats.printTime().LoadPrintTime())
        m_txtPrint->setText(TextCodec::toDisplay(*text));
}

bool frmViewNum::SavePrintTime()
{
    // Text that does not normalize to a time of day is refused here, before anything is written,
    // and the focus goes back to the box.
    const auto time = PrintTimeFile::normalize(TextCodec::fromDisplay(m_txtPrint->text()));
    if (!time) {
        m_services.prompter.message(this, Prompter::Kind::Warning, windowTitle(),
                                    tr("The print time must be a time of day as hh:mm, for example 17:30. "
                                       "00:00 prints no daily report."));
        m_txtPrint->setFocus();
        return false;
    }
    QString error;
    if (!m_services.stats.printTime().SavePrintTime(*time, &error)) {
        m_services.prompter.message(this, Prompter::Kind::Warning, windowTitle(),
                                    tr("The print time could not be saved: %1").arg(error));
        return false;
    }
    // After a successful save the box shows the normalized form that was written.
    m_txtPrint->setText(QString::fromLatin1(*time));
    if (const QString warning = printTimeWarning(); !warning.isEmpty())
        qCWarning(lcReports).noquote() << warning;
    return true;
}

QString frmViewNum::printTimeWarning() const
{
    // Text that is not a valid time gives no warning here; it is refused later, when OK calls
    // SavePrintTime().
    const auto time = PrintTimeFile::normalize(TextCodec::fromDisplay(m_txtPrint->text()));
    if (!time)
        return {};
    return m_services.stats.printTimeWarning(
        QTime::fromString(QString::fromLatin1(*time), QStringLiteral("HH:mm")),
        ReportOutlet(m_cboPrinter->currentData().toInt()));
}

void frmViewNum::showPrintTimeWarning()
{
    if (const QString warning = printTimeWarning(); !warning.isEmpty())
        showStatus(warning);
}

void frmViewNum::cmdOK_Click()
{
    // The outlet is stored only when the print time was saved, so a refused time leaves both
    // settings as they were and the window open.
    if (!SavePrintTime())
        return;
    m_services.stats.setOutlet(ReportOutlet(m_cboPrinter->currentData().toInt()));
    close();
}

ReportTable frmViewNum::table() const
{
    // The lists as the window shows them, not the queues as they are by now: numbers issued since the
    // window was filled are not on screen, so they are not in the export either.
    ReportTable t;
    // The date is the day fill() last ran, not the day of the export.
    t.title = windowTitle() + QStringLiteral(" - ") + m_shownDay.toString(QStringLiteral("yyyy-MM-dd"));
    t.headings = {vni(kTable).trimmed(), vni(kEntered), vni(kTimeDate), vni(kSeconds)};
    for (int i = 1; i <= QueueState::kTables; ++i) {
        for (const QByteArray& e : m_shown[i])
            t.rows.append({QString::number(m_base + i - 1), QString::fromLatin1(e.left(4)),
                           DailyReport::isoCallTime(e.mid(6, 20)),
                           QString::fromLatin1(e.right(4)).trimmed()});
    }
    return t;
}

QString frmViewNum::exportName() const
{
    // For example, lists filled on 15/03/2024 are exported as "day-2024-03-15".
    return QStringLiteral("day-") + m_shownDay.toString(QStringLiteral("yyyy-MM-dd"));
}
