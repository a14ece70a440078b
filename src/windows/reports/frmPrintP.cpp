/*
 * Builds the "Enumeration for Day" window: up-down boxes for a day, a month and a year, two date
 * editors for a period, and a grid of figures per table for four date ranges. Each edit of those
 * controls ends in recount(), which builds the ranges in the order of the Column enum and hands
 * them to the ServedCounter. The counter answers through its progress and counted signals, tagged
 * with a request id, and only the answer to the last request is shown. m_setting holds off
 * recounts while the window sets several controls at once. The counted ranges, not the controls,
 * feed the figures, the export table, its file name and the printed period.
 */
#include "windows/reports/frmPrintP.h"

#include "platform/Clock.h"
#include "reports/Statistics.h"
#include "windows/common/Display.h"

#include <QBoxLayout>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

using namespace ReportCaptions;

namespace {
// Indexes both into the ranges handed to the counter and into the counts it returns, so ranges()
// must list the ranges in this order.
enum Column
{
    Day,
    Year,
    ToDate,
    Period
};
} // namespace

frmPrintP::frmPrintP(ReportServices services, QWidget* parent)
    : ReportWindow(services, QStringLiteral("frmPrintP"), QStringLiteral("Enumeration for Day"), parent),
      m_counter(services.stats.history())
{
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(titleLabel());

    auto* dates = new QHBoxLayout;
    dates->addWidget(heading(kDay, QStringLiteral("lblDay"), this));
    // The day's upper bound of 31 is only a start: setChosenDate and dateEdited keep it at the
    // length of the chosen month.
    m_UDDay = upDown(QStringLiteral("UDDay"), QStringLiteral("txtDay"), 1, 31, this);
    dates->addWidget(m_UDDay);
    dates->addSpacing(12);
    dates->addWidget(heading(kMonth, QStringLiteral("lblMonth"), this));
    m_UDDate = upDown(QStringLiteral("UDDate"), QStringLiteral("txtDate"), 1, 12, this);
    dates->addWidget(m_UDDate);
    dates->addSpacing(12);
    dates->addWidget(heading(kYear, QStringLiteral("lblYear"), this));
    m_UdYear = upDown(QStringLiteral("UdYear"), QStringLiteral("txtYear"), 2005, 2099, this);
    dates->addWidget(m_UdYear);
    dates->addStretch();
    outer->addLayout(dates);

    // The period: any range of dates, both ends included.
    auto* period = new QHBoxLayout;
    period->addWidget(heading(kFrom, QStringLiteral("lblFrom"), this));
    m_dtpFrom = new QDateEdit(this);
    m_dtpFrom->setObjectName(QStringLiteral("dtpFrom"));
    period->addWidget(m_dtpFrom);
    period->addSpacing(12);
    period->addWidget(heading(kTo, QStringLiteral("lblTo"), this));
    m_dtpTo = new QDateEdit(this);
    m_dtpTo->setObjectName(QStringLiteral("dtpTo"));
    period->addWidget(m_dtpTo);
    for (QDateEdit* e : {m_dtpFrom, m_dtpTo}) {
        e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        e->setCalendarPopup(true);
        // The period editors accept years from 2000 while the year box starts at 2005, so a period
        // can reach back further than the chosen day.
        e->setDateRange(QDate(2000, 1, 1), QDate(2099, 12, 31));
    }
    period->addStretch();
    outer->addLayout(period);

    // Headings: the day, the year and up to the day, for each of the two columns of rows; the second
    // column is never used, since there are four tables.
    auto* grid = new QGridLayout;
    // Headings come in pairs, one per column of rows. Only even indexes are placed, at grid
    // columns 1, 2 and 3 as columnOf gives them. For example, i = 2 puts the year total over
    // column 2 and i = 3 is hidden. The odd ones exist only so each name is there.
    const char* const headings[] = {kDayTotal, kDayTotal, kYearTotal, kYearTotal, kToDate, kToDate};
    const int columnOf[] = {1, 0, 2, 0, 3, 0};
    for (int i = 0; i < 6; ++i) {
        QLabel* h = heading(headings[i], rowName("lblSum", i), this);
        h->setAlignment(Qt::AlignRight | Qt::AlignBottom);
        if (i % 2 == 0)
            grid->addWidget(h, 0, columnOf[i]);
        else
            h->hide();
    }
    // The period heading goes over column 4, beside the three placed by the loop above.
    QLabel* periodHeading = heading(kPeriod, QStringLiteral("lblRangeSum"), this);
    periodHeading->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    grid->addWidget(periodHeading, 0, 4);
    // Labels are made for every index 1..kRows, so slot 0 of each array stays null. Only rows up
    // to QueueState::kTables join the grid; the others stay hidden.
    for (int i = 1; i <= kRows; ++i) {
        m_lblTable[i] = new QLabel(vni(kTable) + QString::number(i), this);
        m_lblTable[i]->setObjectName(rowName("lblTable", i));
        m_lblSo[i] = countLabel(this, rowName("lblSo", i), true);
        m_lblNam[i] = countLabel(this, rowName("lblNam", i), false);
        m_lblDaySum[i] = countLabel(this, rowName("lblDaySum", i), true);
        m_lblRange[i] = countLabel(this, rowName("lblRange", i), false);
        QWidget* row[] = {m_lblTable[i], m_lblSo[i], m_lblNam[i], m_lblDaySum[i], m_lblRange[i]};
        for (int c = 0; c < 5; ++c) {
            if (i <= QueueState::kTables)
                grid->addWidget(row[c], i, c);
            else
                row[c]->hide();
        }
    }
    // Passing the grid through figures() makes it the part that printWindow() prints.
    auto* figureRow = new QHBoxLayout;
    figureRow->addWidget(figures(grid));
    figureRow->addStretch();
    outer->addLayout(figureRow);
    outer->addLayout(exportRow());

    auto* buttons = new QHBoxLayout;
    m_cmdNext = new QPushButton(QStringLiteral("&Next"), this);
    m_cmdNext->setObjectName(QStringLiteral("cmdNext"));
    auto* cmdPrint = new QPushButton(QStringLiteral("&Print"), this);
    cmdPrint->setObjectName(QStringLiteral("cmdPrint"));
    auto* cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    auto* cmdExit = new QPushButton(QStringLiteral("&EXIT"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    buttons->addWidget(m_cmdNext);
    buttons->addWidget(cmdPrint);
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdExit);
    outer->addLayout(buttons);
    connect(m_cmdNext, &QPushButton::clicked, this, &frmPrintP::cmdNext_Click);
    connect(cmdPrint, &QPushButton::clicked, this, &ReportWindow::printWindow);
    connect(cmdOK, &QPushButton::clicked, this, &QWidget::close);
    connect(cmdExit, &QPushButton::clicked, this, &QWidget::close);

    // Progress of a superseded request is dropped, so a slow old count cannot move the bar of the
    // newer one.
    connect(&m_counter, &ServedCounter::progress, this, [this](quint64 id, int done, int total) {
        if (id == m_counter.lastRequest())
            showProgress(done, total);
    });
    connect(&m_counter, &ServedCounter::counted, this, &frmPrintP::onCounted);

    // setChosenDate and setPeriod each end in recount(), and so does the last line, so the window
    // asks for several counts at start. onCounted keeps only the answer to the last one.
    const QDate today = m_services.stats.clock().now().date();
    setChosenDate(today);
    setPeriod(QDate(today.year(), 1, 1), today);
    for (QSpinBox* s : {m_UDDay, m_UDDate, m_UdYear})
        connect(s, &QSpinBox::valueChanged, this, &frmPrintP::dateEdited);
    for (QDateEdit* e : {m_dtpFrom, m_dtpTo})
        connect(e, &QDateEdit::dateChanged, this, &frmPrintP::recount);
    recount();
}

// The result is a valid date only while the day box's maximum matches the month, which
// setChosenDate and dateEdited maintain.
QDate frmPrintP::chosenDate() const
{
    return QDate(m_UdYear->value(), m_UDDate->value(), m_UDDay->value());
}

void frmPrintP::setChosenDate(const QDate& date)
{
    m_setting = true;
    m_UdYear->setValue(date.year());
    m_UDDate->setValue(date.month());
    // The maximum is raised before the day is set, or the old month's limit would clamp it. For
    // example, going from 15/02/2023 to 31/01/2023 sets the month to 1 with the day still 15, then
    // the maximum to 31, then the day to 31.
    m_UDDay->setMaximum(date.daysInMonth());
    m_UDDay->setValue(date.day());
    m_setting = false;
    // The valueChanged signals above reach dateEdited and return at m_setting, so the three boxes
    // cost this one recount.
    recount();
}

void frmPrintP::setPeriod(const QDate& from, const QDate& to)
{
    m_setting = true;
    m_dtpFrom->setDate(from);
    m_dtpTo->setDate(to);
    m_setting = false;
    recount();
}

void frmPrintP::dateEdited()
{
    if (m_setting)
        return;
    // No 31/04 and no 29/02 outside leap years: the day box follows the month's length.
    m_setting = true;
    // Lowering the maximum clamps the day: 31 with the month moved to 4 becomes 30, and 29/02/2024
    // with the year moved to 2023 becomes 28. That clamp re-enters here and returns at m_setting,
    // so a single recount follows.
    m_UDDay->setMaximum(QDate(m_UdYear->value(), m_UDDate->value(), 1).daysInMonth());
    m_setting = false;
    recount();
}

// The ranges are the day alone, its year as Reports::yearOf gives it, 1 January up to the day, and
// the period as the editors hold it. In that period, from may lie after to; the display code
// orders the ends with min and max.
std::vector<Reports::DateRange> frmPrintP::ranges() const
{
    const QDate day = chosenDate();
    return {{day, day},
            Reports::yearOf(day.year()),
            {QDate(day.year(), 1, 1), day},
            {m_dtpFrom->date(), m_dtpTo->date()}};
}

void frmPrintP::recount()
{
    if (m_setting || !m_UDDay)
        return;
    // Kept so that onCounted can name what was counted. Each newer request overwrites it, and the
    // id check there means it always matches the answer that is accepted.
    m_requested = ranges();
    m_counter.request(m_requested, m_services.stats.today());
}

void frmPrintP::onCounted(quint64 id, const std::vector<Reports::TableCounts>& counts)
{
    // An answer to an older request, or one without all four counts, is ignored and the previous
    // figures stay.
    if (id != m_counter.lastRequest() || counts.size() != 4)
        return;
    // The figures, the exports and the printout name the dates that were counted, not those still counting.
    m_counted = m_requested;
    m_counts = counts;
    showCounts();
    // The count is complete, so the bar is shown full whatever the last progress step was.
    showProgress(1, 1);
    const QString fmt = QStringLiteral("dd/MM/yyyy");
    const QDate day = m_counted[Day].from;
    const Reports::DateRange& period = m_counted[Period];
    showStatus(tr("Counted the day %1, its year, from 1 January up to it, and the period %2 to %3.")
                   .arg(day.toString(fmt), std::min(period.from, period.to).toString(fmt),
                        std::max(period.from, period.to).toString(fmt)));
}

void frmPrintP::showCounts()
{
    for (int i = 1; i <= QueueState::kTables; ++i) {
        // Row i shows table m_base + i - 1. On the first page row 1 shows table 1; after Next
        // m_base is 29, so row 1 shows table 29.
        const int table = m_base + i - 1;
        // The second page stands for tables 29 to 32, which have no queue: they show 0.
        auto value = [&](Column c) {
            // A zero stands in for tables past QueueState::kTables, and for every table before the
            // first answer, while m_counts is still empty.
            return table <= QueueState::kTables && size_t(c) < m_counts.size() ? m_counts[size_t(c)][table]
                                                                               : 0;
        };
        m_lblTable[i]->setText(vni(kTable) + QString::number(table));
        m_lblSo[i]->setText(QString::number(value(Day)));
        m_lblNam[i]->setText(QString::number(value(Year)));
        m_lblDaySum[i]->setText(QString::number(value(ToDate)));
        m_lblRange[i]->setText(QString::number(value(Period)));
    }
}

void frmPrintP::cmdNext_Click()
{
    // The button's text tells which page is shown, so each click toggles between the two.
    const bool toSecond = m_cmdNext->text() == QLatin1String("&Next");
    m_base = toSecond ? 29 : 1;
    m_cmdNext->setText(toSecond ? QStringLiteral("&Back") : QStringLiteral("&Next"));
    showCounts();
    // Changing page also resets the day to the clock's today and recounts, while the period is
    // kept.
    setChosenDate(m_services.stats.clock().now().date());
}

ReportTable frmPrintP::table() const
{
    ReportTable t;
    // Before the first answer nothing has been counted, and the export gets an empty table with no
    // title.
    if (m_counted.size() != 4)
        return t;
    const QDate day = m_counted[Day].from;
    t.title = windowTitle() + QLatin1Char(' ') + day.toString(QStringLiteral("yyyy-MM-dd"));
    t.headings = {vni(kTable).trimmed(), vni(kPeriodName), vni(kFrom), vni(kTo), vni(kEntered)};
    const QString fmt = QStringLiteral("yyyy-MM-dd");
    const char* const names[] = {kDayTotal, kYearTotal, kToDate, kPeriod};
    for (int i = 1; i <= QueueState::kTables; ++i) {
        const int table = m_base + i - 1;
        // Each table gets four rows, one per range, with the ends in order. For example, a period
        // entered as 31/12/2024 to 01/01/2024 is written from 2024-01-01 to 2024-12-31.
        for (int c = Day; c <= Period; ++c) {
            const auto& r = m_counted[size_t(c)];
            const qint64 n =
                table <= QueueState::kTables && size_t(c) < m_counts.size() ? m_counts[size_t(c)][table] : 0;
            t.rows.append({QString::number(table), vni(names[c]), std::min(r.from, r.to).toString(fmt),
                           std::max(r.from, r.to).toString(fmt), QString::number(n)});
        }
    }
    return t;
}

QString frmPrintP::exportName() const
{
    // Until something is counted the file is named only "period".
    if (m_counted.size() != 4)
        return QStringLiteral("period");
    const QString fmt = QStringLiteral("yyyy-MM-dd");
    const Reports::DateRange& period = m_counted[Period];
    // For example, the period 01/01/2024 to 31/03/2024 with the day 15/03/2024 gives
    // "period-2024-01-01-to-2024-03-31-day-2024-03-15".
    return QStringLiteral("period-%1-to-%2-day-%3")
        .arg(std::min(period.from, period.to).toString(fmt), std::max(period.from, period.to).toString(fmt),
             m_counted[Day].from.toString(fmt));
}

QString frmPrintP::printedPeriod() const
{
    if (m_counted.size() != 4)
        return {};
    const QString fmt = QStringLiteral("dd/MM/yyyy");
    const Reports::DateRange& period = m_counted[Period];
    // Same ordering of the period's ends as the status line, so an inverted period prints from the
    // earlier date.
    return vni(kDay) + QLatin1Char(' ') + m_counted[Day].from.toString(fmt) + QStringLiteral("    ") +
           vni(kFrom) + QLatin1Char(' ') + std::min(period.from, period.to).toString(fmt) + QLatin1Char(' ') +
           vni(kTo) + QLatin1Char(' ') + std::max(period.from, period.to).toString(fmt);
}
