/*
 * Lets the operator choose the number both keypads restart from after a day reset. The dialog is
 * non-modal and deletes itself on close. A ClockTimer driven by the injected Clock counts
 * m_countdown down once a second and shows it on the OK button; at zero the dialog applies its
 * text on its own and closes. apply validates the text with parseStartNumber, then asks
 * reissuedFrom whether any issued number would be handed out again. If so, confirmOver asks the
 * operator and checks once more on Yes. startAt writes the issue counter and the write positions
 * of keypads 1 and 2, then tells the hall the day changed. frmSplash is a small about window that
 * closes on any click.
 */
#include "windows/main/frmReset.h"

#include "core/HallState.h"
#include "platform/Clock.h"
#include "platform/Logging.h"
#include "platform/Prompter.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {
// With 15 ticks of one second, the OK caption shows 14 down to 00 before the automatic apply.
constexpr auto kTick = 1000ms;
constexpr int kCountdownSeconds = 15;
} // namespace

// The text box starts at "1", and OK is the default button, so Enter in the text box presses OK.
frmReset::frmReset(HallState& hall, Clock& clock, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_hall(hall), m_prompter(prompter)
{
    setObjectName(QStringLiteral("frmReset"));
    setWindowTitle(QStringLiteral("RESET"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    m_lblInput = new QLabel(QStringLiteral("INPUT NUMBER :"), this);
    m_lblInput->setObjectName(QStringLiteral("lblInput"));
    m_txtInput = new QLineEdit(QStringLiteral("1"), this);
    m_txtInput->setObjectName(QStringLiteral("txtInput"));
    m_cmdOK = new QPushButton(QStringLiteral("&OK"), this);
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    // Wide enough for the "OK = 00" caption, so the button keeps its size once the countdown
    // appears on it.
    m_cmdOK->setMinimumWidth(m_cmdOK->fontMetrics().horizontalAdvance(QStringLiteral("OK = 00")) + 24);
    m_cmdOK->setDefault(true);
    m_cmdExit = new QPushButton(QStringLiteral("E&XIT"), this);
    m_cmdExit->setObjectName(QStringLiteral("cmdExit"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(m_lblInput, 0, 0);
    layout->addWidget(m_txtInput, 0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_cmdOK);
    buttons->addWidget(m_cmdExit);
    layout->addLayout(buttons, 1, 0, 1, 2);

    connect(m_cmdOK, &QPushButton::clicked, this, &frmReset::cmdOK_Click);
    connect(m_cmdExit, &QPushButton::clicked, this, &frmReset::cmdExit_Click);

    m_countdown = kCountdownSeconds;
    // The timer runs on the injected Clock rather than wall time and is owned by the dialog.
    m_tmrReset = new ClockTimer(clock, this);
    m_tmrReset->setObjectName(QStringLiteral("tmrReset"));
    m_tmrReset->setInterval(kTick);
    connect(m_tmrReset, &ClockTimer::timeout, this, &frmReset::onTick);
    m_tmrReset->start();
}

// The text is trimmed, then must be one to nine digits before toInt. This refuses signs, inner
// spaces and values that toInt cannot hold; then the range is checked. Examples: " 042 " gives 42,
// while "0", "1000" and "+5" all give nullopt.
std::optional<int> frmReset::parseStartNumber(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    const QString t = text.trimmed();
    if (!digits.match(t).hasMatch())
        return std::nullopt;
    const int n = t.toInt();
    if (n < 1 || n > 999)
        return std::nullopt;
    return n;
}

bool frmReset::apply(bool byCountdown)
{
    const QString text = m_txtInput->text();
    // Blank text is refused quietly, even from OK, with no warning logged.
    if (text.trimmed().isEmpty())
        return false;
    const auto n = parseStartNumber(text);
    if (!n) {
        qCWarning(lcLedger) << "start number refused:" << text;
        // The countdown's refusal is silent because the operator may not be at the window; only OK
        // shows the warning.
        if (!byCountdown)
            m_prompter.message(this, Prompter::Kind::Warning, QStringLiteral("RESET"),
                               tr("The start number must be a whole number from 1 to 999."));
        return false;
    }
    // On the countdown path, any issued ticket is enough to refuse, even when n would reissue
    // nothing.
    if (byCountdown && m_hall.queues.anyKeypadIssued()) {
        // Customers already hold tickets of this day: restarting the count would give their numbers again.
        qCInfo(lcLedger) << "start number" << *n << "not applied: tickets were issued since the day reset";
        return false;
    }
    // Passing an empty agreed list always leads to a question, because the non-empty list never
    // equals it. false keeps the window open while the question is asked.
    if (!reissuedFrom(*n).isEmpty()) {
        confirmOver(*n, QStringList());
        return false;
    }
    startAt(*n);
    return true;
}

// Each keypad from 1 to kKeys contributes one entry when it has numbers from n onward. Up to 8
// numbers are joined, as in "keypad 2: 7, 8, 9"; more than 8 are cut to the first and last as
// listed, joined by " to ".
QStringList frmReset::reissuedFrom(int n) const
{
    const auto& q = m_hall.queues;
    QStringList again;
    for (int k = 1; k <= QueueState::kKeys; ++k) {
        QStringList numbers;
        for (const QByteArray& number : q.KeyQueue[size_t(k)].numbersReissuedFrom(n))
            numbers << QString::fromLatin1(number);
        if (!numbers.isEmpty())
            again << tr("keypad %1: %2")
                         .arg(k)
                         .arg(numbers.size() > 8 ? numbers.first() + QStringLiteral(" to ") + numbers.last()
                                                 : numbers.join(QStringLiteral(", ")));
    }
    return again;
}

void frmReset::confirmOver(int n, const QStringList& agreed)
{
    const QStringList again = reissuedFrom(n);
    // The start goes ahead only when nothing would be reissued, or when the list now equals the
    // one the operator just agreed to.
    if (again.isEmpty() || again == agreed) {
        if (!again.isEmpty())
            qCWarning(lcLedger).noquote()
                << "keypads restarted at" << n << "over issued numbers:" << again.join(QStringLiteral("; "));
        // close() also deletes the dialog, since WA_DeleteOnClose is set.
        startAt(n);
        close();
        return;
    }
    // The hall is served while the question is open, so the numbers are looked at again when it is
    // answered: a ticket issued meanwhile is asked about too. The countdown waits for the operator.
    m_tmrReset->stop();
    // m_asking makes OK a no-op until the answer comes, so questions cannot stack.
    m_asking = true;
    m_prompter.ask(this, Prompter::Kind::Question, QStringLiteral("RESET"),
                   tr("Starting at %1 gives these numbers a second time (%2). Start at %1 all the same?")
                       .arg(n)
                       .arg(again.join(QStringLiteral("; "))),
                   false, [this, n, again](Prompter::Answer answer) {
                       m_asking = false;
                       if (answer == Prompter::Answer::Yes) {
                           // The check runs again with the list that was shown. If nothing
                           // changed, it applies; if a ticket was issued meanwhile, the lists
                           // differ and the operator is asked again.
                           confirmOver(n, again);
                           return;
                       }
                       qCInfo(lcLedger)
                           << "start number" << n << "not applied: the operator kept the issued numbers";
                       // On No the dialog stays open, and the countdown resumes only if it had
                       // time left.
                       if (m_countdown > 0)
                           m_tmrReset->start();
                   });
}

// n is at most 999, so the qint16 casts keep it whole. Only keypads 1 and 2 have their write
// positions set here.
void frmReset::startAt(int n)
{
    auto& q = m_hall.queues;
    q.IssueCounter = qint16(n);
    q.KeyQueue[1].WritePos = qint16(n);
    q.KeyQueue[2].WritePos = qint16(n);
    m_hall.dayChanged();
    qCInfo(lcLedger) << "keypads start at" << n;
}

void frmReset::cmdOK_Click()
{
    if (m_asking)
        return;
    // On false the window stays open, either for a correction or for the pending question.
    if (apply(false))
        close();
}

void frmReset::cmdExit_Click()
{
    close();
}

void frmReset::onTick()
{
    // Example: at 7 the caption is "00" + "7" = "007", cut by right(2) to "&OK = 07".
    --m_countdown;
    m_cmdOK->setText(QStringLiteral("&OK = ") +
                     (QStringLiteral("00") + QString::number(m_countdown)).right(2));
    // The window closes at zero whatever apply returns, so a refused start number simply leaves
    // the counters as they were.
    if (m_countdown <= 0) {
        m_tmrReset->stop();
        apply(true);
        close();
    }
}

// The labels get the names Label1 to Label3 in the order shown.
frmSplash::frmSplash(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral("About QuvelCall"));
    auto* layout = new QVBoxLayout(this);
    const QStringList lines = {QStringLiteral("QuvelCall queue system"),
                               QStringLiteral("Service line: ask your installer"),
                               QStringLiteral("support@quvelcall.invalid")};
    int i = 1;
    for (const QString& text : lines) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("Label%1").arg(i++));
        // Clicks pass through the labels to the window, which closes on any click.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(label);
    }
}

// Accepts the event so it goes no further, then closes the dialog as accepted.
void frmSplash::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    accept();
}
