/*
 * Builds the main queue window: counter and dispenser panels, lock check boxes, command buttons,
 * hidden maintenance controls and a status line that elides its text, then wires them to a Branch
 * when one is given, or straight to the NumberLedger when it is not. The lock check boxes write
 * into m_ctx.hall.locks and call dayChanged; refreshLocks copies that state back into the boxes.
 * Other windows open by name through m_windows; modal ones carry a property that the event filter
 * watches, so their hiding runs Form_Activate again. m_closing, set by the first close, stops new
 * windows, password callbacks and reset dialogs while the window shuts down.
 */
#include "windows/main/frmMain.h"

#include "core/DayCopies.h"
#include "core/DayFile.h"
#include "core/NumberLedger.h"
#include "core/PasswordGate.h"
#include "platform/Clock.h"
#include "platform/Logging.h"
#include "platform/Prompter.h"
#include "platform/RegularFile.h"
#include "platform/SettingsStore.h"
#include "windows/common/Display.h"
#include "windows/common/Named.h"
#include "windows/main/MainMenus.h"
#include "windows/main/frmPassWord.h"
#include "windows/main/frmReset.h"
#include "windows/main/frmRestoreDay.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStatusBar>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {
// A check box's state as the stored check-box value: 0 unchecked, 1 checked, 2 greyed.
quint8 checkValue(int state)
{
    // Example: Qt::PartiallyChecked gives 2, and any state other than Checked or PartiallyChecked
    // gives 0.
    return quint8(state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 0);
}

// Captions kept as raw bytes and turned into text by vni() where they are shown. Splitting the
// literals stops a following hex-digit letter (the A after one escape below) from being read into
// the escape.
const char* const kCounterCaption = "BA\xCC"
                                    "N ";
const char* const kKeypadCaption[2] = {"BA\xCC"
                                       "N PHI\xEC"
                                       "M 1",
                                       "BA\xCC"
                                       "N PHI\xEC"
                                       "M 2"};
const char* const kTotalCaption = "T\xD4\xD2"
                                  "NG C\xD4\xF2"
                                  "NG : ";
const char* const kWaitingHeading = "S\xD4\xEC"
                                    " NG\xDD\xD5\xCC"
                                    "I \xD0\xD5\xF2"
                                    "I";
const char* const kLockHeading = "KHO\xEC"
                                 "A PHI\xEC"
                                 "M VA\xCC"
                                 "O";
const char* const kServedHeading = "\xD0"
                                   "A\xDE"
                                   " DUY\xCA\xF2"
                                   "T";

// Marks a window opened modally from here, whose closing hands the activation back to the main window.
const char* const kModalProperty = "qcModalFromMain";

// Draws a 44 by 44 badge at run time: a rounded blue square with "QC" in bold white on a
// transparent background.
QPixmap logo()
{
    QPixmap pm(44, 44);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x1f, 0x4e, 0x9a));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(1, 1, 42, 42), 8, 8);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(18);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("QC"));
    return pm;
}

// What each maintenance text box is for, shown while it is empty.
QString maintenanceHint(const QString& name)
{
    if (name == QLatin1String("Text1"))
        return QObject::tr("last frame sent");
    if (name == QLatin1String("Text3"))
        return QObject::tr("last frame received");
    if (name == QLatin1String("Text5"))
        return QObject::tr("test number + counter");
    // Every name not matched above, Text7 among them, gets this hint.
    return QObject::tr("test key");
}

// A label that cuts its text to its width (with "...") and keeps the whole text as its tooltip, so a
// long status never widens the window or goes missing.
class ElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;
    // Keeps the whole text as both the stored value and the tooltip, then cuts the shown text to
    // the current width.
    void setFullText(const QString& text)
    {
        m_full = text;
        setToolTip(text);
        refit();
    }
    const QString& fullText() const { return m_full; }
    // A width hint of 0 keeps the label from ever asking the layout for room to fit its text.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {0, QLabel::sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        refit();
    }

private:
    void refit()
    {
        // std::max keeps a negative content width from reaching elidedText.
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, contentsRect().width())));
    }
    QString m_full;
};

} // namespace

// m_password is created before buildUi, and MainMenus after it, because the menus need the menu
// bar and the window registry of a built window. With a branch the constructor returns early, so
// the ledger's save signals reach the status line only when there is no branch.
frmMain::frmMain(AppContext& ctx, Branch* branch, QWidget* parent)
    : QMainWindow(parent), m_ctx(ctx), m_branch(branch)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("QuvelCall"));
    m_password = std::make_unique<PasswordGate>(ctx.settings);
    buildUi();
    // Windows registered after this line still get their menu items enabled, because refresh runs
    // again each time a menu is about to show.
    m_menus = new MainMenus(*this, menuBar());
    m_windows.add(QStringLiteral("frmSplash"), [](QWidget* parent) { return new frmSplash(parent); });
    m_windows.add(QStringLiteral("frmRestoreDay"),
                  [this](QWidget* parent) { return new frmRestoreDay(m_ctx, parent); });
    connect(&ctx.ledger, &NumberLedger::dayResetDone, this, &frmMain::showResetDialog);
    connect(&ctx.ledger, &NumberLedger::locksLoaded, this, &frmMain::refreshLocks);
    if (m_branch) {
        // The status parts already held by the branch are copied so the first update shows all
        // three.
        for (auto part : {StatusPart::Message, StatusPart::Link, StatusPart::Sound})
            m_status[size_t(part)] = m_branch->status(part);
        connect(m_branch, &Branch::statusChanged, this, &frmMain::setStatus);
        connect(m_branch, &Branch::linkRunningChanged, this, [this](bool running) {
            m_linkStopped = !running;
            // Re-sets the link part with its own text only to rebuild the line in the order for
            // the new link state.
            setStatus(StatusPart::Link, m_status[size_t(StatusPart::Link)]);
        });
        connect(m_branch, &Branch::countsChanged, this, &frmMain::refreshCounts);
        return;
    }
    connect(&ctx.ledger, &NumberLedger::saveFailed, this, &frmMain::showStatus);
    connect(&ctx.ledger, &NumberLedger::dayFileUnreadable, this, &frmMain::showStatus);
    connect(&ctx.ledger, &NumberLedger::saveRecovered, this,
            [this] { showStatus(tr("The day file is saved again.")); });
}

frmMain::~frmMain() = default;

void frmMain::buildUi()
{
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);

    // Stays hidden unless prepare loads a title image.
    m_imgTitle = named(new QLabel(central), QStringLiteral("imgTitle"));
    m_imgTitle->setAlignment(Qt::AlignCenter);
    m_imgTitle->hide();
    outer->addWidget(m_imgTitle);

    auto* columns = new QHBoxLayout;
    outer->addLayout(columns);

    auto* counters = new QGroupBox(central);
    auto* cgrid = new QGridLayout(counters);
    auto* servedHeading = named(new QLabel(vni(kServedHeading), counters), QStringLiteral("lblHeadServed"));
    cgrid->addWidget(servedHeading, 0, 2);
    // Counters are numbered from 1 to kTables; counter i sits on grid row i, below the heading on
    // row 0.
    for (int i = 1; i <= kTables; ++i) {
        m_lblTable[i] = named(new QLabel(counters), QStringLiteral("lblTable_%1").arg(i));
        m_Check1[i] = named(new QCheckBox(counters), QStringLiteral("Check1_%1").arg(i));
        m_Check1[i]->setToolTip(tr("Counter unit %1 answers the controller").arg(i));
        m_lblDone[i] = named(new QLabel(counters), QStringLiteral("lblDone_%1").arg(i));
        m_lblDone[i]->setMinimumWidth(48);
        cgrid->addWidget(m_lblTable[i], i, 0);
        cgrid->addWidget(m_Check1[i], i, 1);
        cgrid->addWidget(m_lblDone[i], i, 2);
    }
    m_lblTotal = named(new QLabel(counters), QStringLiteral("lblTotal"));
    m_lblSum = named(new QLabel(counters), QStringLiteral("lblSum"));
    cgrid->addWidget(m_lblTotal, kTables + 1, 0, 1, 2);
    cgrid->addWidget(m_lblSum, kTables + 1, 2);
    columns->addWidget(counters);

    auto* keypads = new QGroupBox(central);
    auto* kgrid = new QGridLayout(keypads);
    kgrid->addWidget(named(new QLabel(vni(kWaitingHeading), keypads), QStringLiteral("lblHeadWaiting")), 0,
                     2);
    kgrid->addWidget(named(new QLabel(vni(kLockHeading), keypads), QStringLiteral("lblHeadLock")), 0, 3);
    for (int i = 0; i < 2; ++i) {
        m_lblMain[i] = named(new QLabel(keypads), QStringLiteral("lblMain_%1").arg(i));
        m_chkMain[i] = named(new QCheckBox(keypads), QStringLiteral("chkMain_%1").arg(i));
        m_chkMain[i]->setToolTip(tr("Dispenser %1 answers the controller").arg(i + 1));
        kgrid->addWidget(m_lblMain[i], i + 1, 0);
        kgrid->addWidget(m_chkMain[i], i + 1, 1);
    }
    // Every lock row is created and connected, but only rows 1 and 2 are placed in the grid;
    // prepare hides the others.
    for (int k = 1; k <= kLockRows; ++k) {
        m_lblRemain[k] = named(new QLabel(keypads), QStringLiteral("lblRemain_%1").arg(k));
        m_lblRemain[k]->setMinimumWidth(90);
        m_chkLock[k] = named(new QCheckBox(keypads), QStringLiteral("chkLock_%1").arg(k));
        if (k <= 2) {
            kgrid->addWidget(m_lblRemain[k], k, 2);
            kgrid->addWidget(m_chkLock[k], k, 3);
        }
        // Each box writes only its own entry and marks the day as changed.
        connect(m_chkLock[k], &QCheckBox::stateChanged, this, [this, k](int state) {
            m_ctx.hall.locks.chkLock[k] = checkValue(state);
            m_ctx.hall.dayChanged();
        });
    }
    m_optLock = named(new QCheckBox(QStringLiteral("Set / Reset"), keypads), QStringLiteral("optLock"));
    connect(m_optLock, &QCheckBox::stateChanged, this, [this](int state) {
        m_ctx.hall.locks.optLock = checkValue(state);
        m_ctx.hall.dayChanged();
    });
    kgrid->addWidget(m_optLock, 3, 3);
    kgrid->setRowStretch(4, 1);
    columns->addWidget(keypads);

    auto* buttons = new QHBoxLayout;
    m_Command4 = named(new QPushButton(QStringLiteral("Start"), central), QStringLiteral("Command4"));
    m_cmdStop = named(new QPushButton(QStringLiteral("Stop"), central), QStringLiteral("cmdStop"));
    m_cmdReset = named(new QPushButton(QStringLiteral("&Reset"), central), QStringLiteral("cmdReset"));
    m_cmdExit = named(new QPushButton(QStringLiteral("Exit"), central), QStringLiteral("cmdExit"));
    auto* cmdSelectCom =
        named(new QPushButton(QStringLiteral("Test &Printer"), central), QStringLiteral("cmdSelectCom"));
    // Disabled and never connected.
    cmdSelectCom->setEnabled(false);
    auto* cmdStopSnd =
        named(new QPushButton(QStringLiteral("S&top Sound"), central), QStringLiteral("cmdStopSnd"));
    for (auto* b : {m_Command4, m_cmdStop, m_cmdReset, cmdSelectCom, cmdStopSnd, m_cmdExit})
        buttons->addWidget(b);
    buttons->addStretch();
    outer->addLayout(buttons);

    // Maintenance controls, hidden until the reveal; their order is the reveal's order.
    auto* maintenance = new QGridLayout;
    // A null caption makes a text box instead of a button.
    const std::pair<const char*, const char*> controls[] = {
        {"Command1", "Test"},    {"cmdAskCPU", "ASK CPU"}, {"Command2", "New So IN"},
        {"cmdPrint1", "Emergy"}, {"Text1", nullptr},       {"Text3", nullptr},
        {"Text5", nullptr},      {"Text7", nullptr},       {"cmdTestQB", "Test QB"}};
    int buttonCol = 0;
    int textCol = 0;
    for (const auto& [name, caption] : controls) {
        QWidget* w = nullptr;
        if (caption) {
            w = new QPushButton(QLatin1String(caption), central);
        } else {
            auto* box = new QLineEdit(central);
            box->setPlaceholderText(maintenanceHint(QLatin1String(name)));
            w = box;
        }
        w->setObjectName(QLatin1String(name));
        w->hide();
        m_maintenance.append(w);
        // Buttons and text boxes keep separate column counters: the five buttons fill row 0,
        // columns 0 to 4, the four boxes fill row 1, columns 0 to 3, and Restore Day takes column
        // 5 of row 0.
        if (caption)
            maintenance->addWidget(w, 0, buttonCol++);
        else
            maintenance->addWidget(w, 1, textCol++);
    }
    // Not in m_maintenance: Label2_Click ties its visibility to the first maintenance control.
    m_cmdRestoreDay = named(new QPushButton(tr("Restore Day..."), central), QStringLiteral("cmdRestoreDay"));
    m_cmdRestoreDay->setToolTip(tr("Bring back the day as it stood before a Reset"));
    m_cmdRestoreDay->hide();
    maintenance->addWidget(m_cmdRestoreDay, 0, buttonCol++);
    connect(m_cmdRestoreDay, &QPushButton::clicked, this, &frmMain::cmdRestoreDay_Click);
    outer->addLayout(maintenance);

    auto* footer = new QHBoxLayout;
    m_Image1 = named(new QLabel(central), QStringLiteral("Image1"));
    m_Image1->setPixmap(logo());
    m_Image1->setToolTip(tr("About QuvelCall"));
    m_Image1->setCursor(Qt::PointingHandCursor);
    m_Label1 = named(new QLabel(QStringLiteral("QuvelCall queue system"), central), QStringLiteral("Label1"));
    m_Label2 = named(new QLabel(QStringLiteral("."), central), QStringLiteral("Label2"));
    // With the event filter installed, these labels react to clicks through eventFilter.
    for (QLabel* l : {m_Image1, m_Label1, m_Label2})
        l->installEventFilter(this);
    footer->addWidget(m_Image1);
    footer->addWidget(m_Label1);
    footer->addStretch();
    footer->addWidget(m_Label2);
    outer->addLayout(footer);
    connect(m_Command4, &QPushButton::clicked, this, &frmMain::Command4_Click);
    connect(m_cmdStop, &QPushButton::clicked, this, &frmMain::cmdStop_Click);
    connect(m_cmdReset, &QPushButton::clicked, this, &frmMain::cmdReset_Click);
    connect(m_cmdExit, &QPushButton::clicked, this, &frmMain::cmdExit_Click);

    setCentralWidget(central);
    statusBar()->setObjectName(QStringLiteral("statusLine"));
    // Stretch 1 gives the label all the width the status bar has left.
    m_statusLabel = named(new ElidedLabel(statusBar()), QStringLiteral("lblStatus"));
    statusBar()->addWidget(m_statusLabel, 1);
}

void frmMain::prepare()
{
    // Read as bytes first: a FIFO or a device named title.jpg is not opened, it would hold the start.
    constexpr qint64 kMaxTitleBytes = 16 * 1024 * 1024;
    QByteArray titleBytes;
    QPixmap title;
    // The image is used only if the read returns Read within 16 MiB and the bytes decode as an
    // image; otherwise the title stays hidden.
    if (RegularFile::read(m_ctx.dataDir.filePath(QStringLiteral("title.jpg")), &titleBytes, kMaxTitleBytes) ==
            RegularFile::Result::Read &&
        title.loadFromData(titleBytes)) {
        m_imgTitle->setPixmap(title);
        m_imgTitle->show();
    }
    for (int i = 1; i <= kTables; ++i) {
        m_lblTable[i]->setText(vni(kCounterCaption) + QString::number(i));
        m_lblTable[i]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_Check1[i]->setChecked(false);
    }
    for (int i = 0; i < 2; ++i) {
        m_lblMain[i]->setText(vni(kKeypadCaption[i]));
        m_lblMain[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_chkMain[i]->setChecked(false);
    }
    for (int i = 1; i <= kTables; ++i)
        m_lblDone[i]->clear();
    m_lblRemain[1]->clear();
    m_lblRemain[2]->clear();
    // Rows from 3 up are hidden; only the two rows placed in the grid are shown.
    for (int k = 3; k <= kLockRows; ++k) {
        m_lblRemain[k]->hide();
        m_chkLock[k]->hide();
    }
    m_lblSum->setText(QStringLiteral("0"));
    m_lblTotal->setText(vni(kTotalCaption));
}

void frmMain::Command4_Click()
{
    // Without a branch Start only writes a log line.
    if (m_branch)
        m_branch->start();
    else
        qCInfo(lcCore) << "Start pressed; no controller link in this build";
}

void frmMain::cmdStop_Click()
{
    if (m_branch)
        m_branch->stop();
}

void frmMain::cmdReset_Click()
{
    // One click, no question: so the day as it stood is copied first, and a Reset whose copy cannot be
    // written does not run.
    if (m_branch) {
        m_branch->reset();
        return;
    }
    // Without a branch, resetKeepingCopy fills in the text shown on the status line.
    QString status;
    m_ctx.ledger.resetKeepingCopy(&status);
    showStatus(status);
}

void frmMain::cmdRestoreDay_Click()
{
    // The restore window opens modal, and only after the password is accepted.
    askPassword([this] { showWindow(QStringLiteral("frmRestoreDay"), true); });
}

void frmMain::cmdExit_Click()
{
    // Stops first, then close() runs closeEvent, which saves.
    cmdStop_Click();
    close();
}

QPushButton* frmMain::button(const QString& objectName) const
{
    // findChild searches all descendants and returns nullptr when no button has that name.
    return findChild<QPushButton*>(objectName);
}

QLineEdit* frmMain::textBox(const QString& objectName) const
{
    return findChild<QLineEdit*>(objectName);
}

void frmMain::refreshCounts()
{
    const auto& q = m_ctx.hall.queues;
    // Dispenser rows 1 and 2 show how many records in each key queue are still waiting.
    for (int k = 1; k <= 2; ++k)
        m_lblRemain[k]->setText(vni("PHI\xEC"
                                    "M ") +
                                QString::number(k) + QStringLiteral(" : ") +
                                QString::number(q.KeyQueue[k].countInState(QueueRecord::Waiting)));
    int sum = 0;
    // Example: done counts of 3, 0 and 5 show a sum of 8.
    for (int t = 1; t <= kTables; ++t) {
        const int done = q.TableQueue[t].countInState(QueueRecord::Done);
        m_lblDone[t]->setText(QString::number(done));
        sum += done;
    }
    m_lblSum->setText(QString::number(sum));
}

void frmMain::setStatus(StatusPart part, const QString& text)
{
    // The text is stored for its part and the whole line is rebuilt, so one part's update keeps
    // the others.
    m_status[size_t(part)] = text;
    QStringList parts;
    // A line that stopped or would not start matters most, whatever else was said: its cause goes first, so a
    // long notice (no working hours, say) does not push it out of the window.
    const bool linkDown = m_branch && m_linkStopped;
    const auto order = linkDown ? std::array{StatusPart::Link, StatusPart::Message, StatusPart::Sound}
                                : std::array{StatusPart::Message, StatusPart::Link, StatusPart::Sound};
    // Empty parts are left out. Example: message "A", link "B", no sound, link down gives "B  |
    // A".
    for (StatusPart p : order) {
        if (!m_status[size_t(p)].isEmpty())
            parts << m_status[size_t(p)];
    }
    static_cast<ElidedLabel*>(m_statusLabel)->setFullText(parts.join(QStringLiteral("  |  ")));
}

QString frmMain::statusText() const
{
    // The whole text, not the cut version the label shows.
    return static_cast<const ElidedLabel*>(m_statusLabel)->fullText();
}

void frmMain::refreshLocks()
{
    const auto locks = m_ctx.hall.locks; // the check boxes write back into the state as they change
    auto apply = [](QCheckBox* box, quint8 v) {
        // A value of 2 makes the box tristate; 0 and 1 make it two-state again. Values other than
        // 1 and 2 show as unchecked.
        box->setTristate(v == 2);
        box->setCheckState(v == 1 ? Qt::Checked : v == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
    };
    for (int k = 1; k <= kLockRows; ++k)
        apply(m_chkLock[k], locks.chkLock[k]);
    apply(m_optLock, locks.optLock);
}

void frmMain::Form_Activate()
{
    // Skipped while closing or while optLock is checked; otherwise every activation clears the
    // lock boxes.
    if (m_closing || m_optLock->checkState() == Qt::Checked)
        return;
    for (int k = 1; k <= kLockRows; ++k)
        m_chkLock[k]->setCheckState(Qt::Unchecked);
    m_ctx.hall.testCount = 5;
}

void frmMain::Label2_Click()
{
    // Each control flips on its own, so all of them show or hide together from one click.
    for (QWidget* w : std::as_const(m_maintenance))
        w->setVisible(w->isHidden());
    // The Restore Day button follows the first maintenance control and stays hidden when there are
    // none.
    m_cmdRestoreDay->setVisible(!m_maintenance.isEmpty() && !m_maintenance.first()->isHidden());
    // The password itself is never shown; only whether there is one.
    m_ctx.prompter.message(this, Prompter::Kind::Information, QStringLiteral("Password"),
                           m_password->isSet() ? tr("A password is set.") : tr("No password is set."));
}

void frmMain::Image1_Click()
{
    showWindow(QStringLiteral("frmSplash"), true);
}

QWidget* frmMain::showWindow(const QString& name, bool modal)
{
    // Returns nullptr while closing and when the registry cannot open the name, so callers must
    // check it.
    if (m_closing)
        return nullptr;
    QWidget* w = m_windows.open(name, this);
    if (!w) {
        showStatus(tr("The window %1 is not available in this version.").arg(name));
        return nullptr;
    }
    if (!w->isWindow())
        w->setWindowFlag(Qt::Window, true);
    // Modality is set only on a window not yet shown; one already open is just raised, keeping its
    // modality.
    if (modal && !w->isVisible()) {
        w->setWindowModality(Qt::ApplicationModal);
        w->setProperty(kModalProperty, true);
        w->installEventFilter(this);
    }
    qCInfo(lcCore) << "opening" << name << (modal ? "modal" : "");
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

void frmMain::askPassword(std::function<void()> onPass)
{
    // WA_DeleteOnClose deletes the prompt when it closes. The property and the filter make its
    // hiding run Form_Activate like a modal window's.
    auto* prompt = new frmPassWord(*m_password, m_ctx.prompter, this);
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    prompt->setProperty(kModalProperty, true);
    prompt->installEventFilter(this);
    connect(prompt, &QDialog::finished, this, [this, prompt, onPass = std::move(onPass)] {
        // onPass runs only for an accepted password and not once closing has begun.
        if (prompt->PassOK() && !m_closing)
            onPass();
    });
    m_prompt = prompt;
    // show() does not wait for the answer: askPassword returns at once and onPass runs later from
    // finished.
    prompt->show();
}

frmPassWord* frmMain::passwordPrompt() const
{
    // Null when there is no prompt or it is not visible.
    return m_prompt && m_prompt->isVisible() ? m_prompt.data() : nullptr;
}

void frmMain::changeEvent(QEvent* event)
{
    // Runs Form_Activate only when this window becomes active, not when it loses activation.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Form_Activate();
    QMainWindow::changeEvent(event);
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // A left-button release on either footer label runs Label2_Click; returning true keeps the
        // event from going further.
        if (watched == m_Label1 || watched == m_Label2) {
            Label2_Click();
            return true;
        }
        if (watched == m_Image1) {
            Image1_Click();
            return true;
        }
    }
    // A modal window closing gives the activation back here, whether or not the window system says so
    // (it does not without a desktop).
    if (event->type() == QEvent::Hide && !event->spontaneous() && watched->property(kModalProperty).toBool())
        Form_Activate();
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::showResetDialog()
{
    // No reset dialog is started once the window is closing.
    if (m_closing)
        return;
    if (m_frmReset) {
        // A second reset while the dialog is open shows it again with its running countdown.
        m_frmReset->show();
        m_frmReset->raise();
        return;
    }
    // One reset dialog at a time: a later reset reaches the branch above.
    m_frmReset = new frmReset(m_ctx.hall, m_ctx.clock, m_ctx.prompter, this);
    m_frmReset->show();
    centreOver(m_frmReset);
}

void frmMain::centreOver(QWidget* dialog)
{
    // The first day's reset comes while the day file loads, before this window is placed: it is centred
    // again when this window shows.
    if (!isVisible() || !dialog)
        return;
    // Moves the dialog's frame so its centre lands on this window's frame centre.
    QRect r = dialog->frameGeometry();
    r.moveCenter(frameGeometry().center());
    dialog->move(r.topLeft());
}

void frmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Re-centres a reset dialog that was shown before this window first appeared.
    if (m_frmReset && m_frmReset->isVisible())
        centreOver(m_frmReset);
}

void frmMain::closeEvent(QCloseEvent* event)
{
    // A second close event, for example from code run by Form_Unload, is accepted without saving
    // again.
    if (m_closing) {
        event->accept();
        return;
    }
    m_closing = true;
    if (m_frmReset)
        m_frmReset->close();
    auto& port = m_ctx.hall.port;
    // The position is kept only when the window is not minimized, so a minimized window does not
    // overwrite the stored place.
    if (!isMinimized()) {
        port.PosX = x();
        port.PosY = y();
    }
    if (m_branch) {
        // The branch closes the settings windows through aboutToUnload, then saves everything.
        m_branch->Form_Unload();
        m_exitSaveFailed = m_branch->exitSaveFailed();
    } else {
        // Without a branch, the numbers are saved and the settings written here; a failed save is
        // kept in m_exitSaveFailed.
        m_exitSaveFailed = !m_ctx.ledger.SaveNum();
        WriteSettings(m_ctx.settings, port);
    }
    qCInfo(lcCore) << "main window closed";
    event->accept();
    // Emitted after the saves, as the last step of closing.
    emit unloaded();
}
