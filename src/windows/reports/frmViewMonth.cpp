/*
 * Builds the "Enumeration for Month" window: month and year up-down boxes and, per table, one
 * figure for the chosen month and one for its whole year. Each change of either box calls
 * recount(), which asks the ServedCounter for two ranges, the month then the year, and notes the
 * month and year it asked for. onCounted accepts only the answer to the last request, takes over
 * that month and year as the counted ones, and fills the labels. The export table, its file name
 * and the printed period all read the counted month and year, so they match the figures while a
 * newer count is running.
 */
#include "windows/reports/frmViewMonth.h"

#include "platform/Clock.h"
#include "reports/Statistics.h"
#include "windows/common/Display.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

using namespace ReportCaptions;

frmViewMonth::frmViewMonth(ReportServices services, QWidget* parent)
    : ReportWindow(services, QStringLiteral("frmViewMonth"), QStringLiteral("Enumeration for Month"), parent),
      m_counter(services.stats.history())
{
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(titleLabel());

    auto* dates = new QHBoxLayout;
    dates->addWidget(heading(kMonth, QStringLiteral("lblMonth"), this));
    m_UDDate = upDown(QStringLiteral("UDDate"), QStringLiteral("txtDate"), 1, 12, this);
    dates->addWidget(m_UDDate);
    dates->addSpacing(16);
    dates->addWidget(heading(kYear, QStringLiteral("lblYear"), this));
    m_UdYear = upDown(QStringLiteral("UdYear"), QStringLiteral("txtYear"), 2005, 2099, this);
    dates->addWidget(m_UdYear);
    dates->addStretch();
    outer->addLayout(dates);

    // Headings alternate between the month and the year total; the rows beyond the four tables and the
    // headings over them stay hidden.
    auto* grid = new QGridLayout;
    // Eight headings exist by name: even indexes for the month total, odd ones for the year total.
    // Only indexes 0 and 1 are shown, over grid columns 1 and 2.
    for (int i = 0; i < 8; ++i) {
        QLabel* h = heading(i % 2 == 0 ? kMonthTotal : kYearTotal, rowName("lblSum", i), this);
        h->setAlignment(Qt::AlignRight | Qt::AlignBottom);
        if (i < 2)
            grid->addWidget(h, 0, 1 + i);
        else
            h->hide();
    }
    // Labels exist for every index 1..kRows, and slot 0 of each array stays null. Rows past
    // QueueState::kTables stay hidden.
    for (int i = 1; i <= kRows; ++i) {
        m_lblTable[i] = new QLabel(vni(kTable) + QString::number(i), this);
        m_lblTable[i]->setObjectName(rowName("lblTable", i));
        m_lblSo[i] = countLabel(this, rowName("lblSo", i), true);
        m_lblNam[i] = countLabel(this, rowName("lblNam", i), false);
        if (i <= QueueState::kTables) {
            grid->addWidget(m_lblTable[i], i, 0);
            grid->addWidget(m_lblSo[i], i, 1);
            grid->addWidget(m_lblNam[i], i, 2);
        } else {
            m_lblTable[i]->hide();
            m_lblSo[i]->hide();
            m_lblNam[i]->hide();
        }
    }
    auto* figureRow = new QHBoxLayout;
    figureRow->addWidget(figures(grid));
    figureRow->addStretch();
    outer->addLayout(figureRow);
    outer->addLayout(exportRow());

    auto* buttons = new QHBoxLayout;
    auto* cmdPrint = new QPushButton(QStringLiteral("&Print"), this);
    cmdPrint->setObjectName(QStringLiteral("cmdPrint"));
    auto* cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    auto* cmdExit = new QPushButton(QStringLiteral("EXIT"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    buttons->addWidget(cmdPrint);
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdExit);
    outer->addLayout(buttons);
    connect(cmdPrint, &QPushButton::clicked, this, &ReportWindow::printWindow);
    connect(cmdOK, &QPushButton::clicked, this, &QWidget::close);
    connect(cmdExit, &QPushButton::clicked, this, &QWidget::close);

    // Progress of a superseded request is ignored, so the bar follows only the newest count.
    connect(&m_counter, &ServedCounter::progress, this, [this](quint64 id, int done, int total) {
        if (id == m_counter.lastRequest())
            showProgress(done, total);
    });
    connect(&m_counter, &ServedCounter::counted, this, &frmViewMonth::onCounted);

    // setMonthYear runs before the valueChanged connections exist, so it requests nothing itself;
    // the recount() at the end counts the starting month once.
    const QDate today = m_services.stats.clock().now().date();
    setMonthYear(today.month(), today.year());
    // Every change of the month or the year counts again, so the totals always belong to what is shown.
    connect(m_UDDate, &QSpinBox::valueChanged, this, &frmViewMonth::recount);
    connect(m_UdYear, &QSpinBox::valueChanged, this, &frmViewMonth::recount);
    recount();
}

int frmViewMonth::month() const
{
    return m_UDDate->value();
}

int frmViewMonth::year() const
{
    return m_UdYear->value();
}

// Once the connections exist, each box whose value changes triggers a recount. Changing both asks
// for two counts, and onCounted drops the first answer.
void frmViewMonth::setMonthYear(int month, int year)
{
    m_UDDate->setValue(month);
    m_UdYear->setValue(year);
}

void frmViewMonth::recount()
{
    // The month must come first: onCounted reads counts[0] as the month and counts[1] as the year.
    m_counter.request({Reports::monthOf(year(), month()), Reports::yearOf(year())}, m_services.stats.today());
    m_requestedMonth = month();
    m_requestedYear = year();
}

void frmViewMonth::onCounted(quint64 id, const std::vector<Reports::TableCounts>& counts)
{
    // An older answer, or one without exactly the two counts, leaves the figures as they were.
    if (id != m_counter.lastRequest() || counts.size() != 2)
        return;
    // The figures, the exports and the printout name the period that was counted, not one still counting.
    m_countedMonth = m_requestedMonth;
    m_countedYear = m_requestedYear;
    m_month = counts[0];
    m_year = counts[1];
    // The counts are indexed by table number, starting at 1 like the label arrays.
    for (int t = 1; t <= QueueState::kTables; ++t) {
        m_lblSo[t]->setText(QString::number(m_month[t]));
        m_lblNam[t]->setText(QString::number(m_year[t]));
    }
    showProgress(1, 1);
    // Both arguments fill %1 and %2, and %2 occurs twice. Month 3 of 2024 reads "Counted 03/2024
    // and the year 2024."
    showStatus(
        tr("Counted %1/%2 and the year %2.").arg(m_countedMonth, 2, 10, QLatin1Char('0')).arg(m_countedYear));
}

ReportTable frmViewMonth::table() const
{
    ReportTable t;
    t.title = windowTitle() +
              QStringLiteral(" %1-%2").arg(m_countedYear).arg(m_countedMonth, 2, 10, QLatin1Char('0'));
    t.headings = {vni(kTable).trimmed(), vni(kPeriodName), vni(kFrom), vni(kTo), vni(kEntered)};
    const Reports::DateRange month = Reports::monthOf(m_countedYear, m_countedMonth);
    const Reports::DateRange year = Reports::yearOf(m_countedYear);
    const QString fmt = QStringLiteral("yyyy-MM-dd");
    // Two rows per table, the month first and then the year, each with its first and last date.
    for (int table = 1; table <= QueueState::kTables; ++table) {
        t.rows.append({QString::number(table), vni(kMonth) + month.from.toString(QStringLiteral(" MM/yyyy")),
                       month.from.toString(fmt), month.to.toString(fmt), QString::number(m_month[table])});
        t.rows.append({QString::number(table), vni(kYear) + QStringLiteral(" %1").arg(m_countedYear),
                       year.from.toString(fmt), year.to.toString(fmt), QString::number(m_year[table])});
    }
    return t;
}

QString frmViewMonth::printedPeriod() const
{
    // The month is printed unpadded here, so month 3 shows as 3, not 03.
    return vni(kMonth) + QStringLiteral(" %1    ").arg(m_countedMonth) + vni(kYear) +
           QStringLiteral(" %1").arg(m_countedYear);
}

QString frmViewMonth::exportName() const
{
    // For example, "month-2024-03"; the padding keeps the files in calendar order when sorted by
    // name.
    return QStringLiteral("month-%1-%2").arg(m_countedYear).arg(m_countedMonth, 2, 10, QLatin1Char('0'));
}
