/*
 * Builds and updates the hall view. The constructor creates widgets for each counter, both
 * dispensers, each LED board and each kept ticket slip, holds pointers to them in fixed arrays,
 * and connects the watch's changed signal to refresh and its ticked signal to refreshTimes.
 * refresh reads everything again from m_watch into those widgets; refreshTimes rewrites only the
 * texts that move with the clock. The watch runs only between showEvent and hideEvent. When the
 * sources carry HallControls, a demo bar and buttons on each device call into them. Fonts
 * registered through scaleFont grow with the window's height.
 */
#include "windows/hall/frmHall.h"

#include "core/QueueState.h"
#include "core/TextCodec.h"
#include "hall/HallControls.h"
#include "journal/WaitEstimate.h"
#include "link/LineRecovery.h"
#include "windows/hall/LedStrip.h"
#include "windows/hall/TicketSlip.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// Daylight colours: dark text on light fills, the state in the fill.
const QString kGood = QStringLiteral("background:#d7f2d0;color:#174d12;");
const QString kBad = QStringLiteral("background:#ffd3cc;color:#7a0f05;font-weight:bold;");
const QString kWarn = QStringLiteral("background:#ffeaa8;color:#5a4300;");
const QString kNone = QStringLiteral("background:#e6e6e6;color:#444;");
const QColor kCounterLed(255, 150, 20); // the counters' amber displays
const QColor kBoardLed(255, 48, 32);    // the plain boards are red
constexpr int kSlipSpacing = 8;
constexpr double kBaseHeight = 700.0; // the window's height at which nothing is scaled
constexpr double kMaxScale = 1.5;

QString clockText(const QDateTime& t)
{
    // An invalid time gives an empty string, so the label shows no time at all rather than a
    // placeholder.
    return t.isValid() ? t.toString(QStringLiteral("HH:mm:ss")) : QString();
}

QString duration(qint64 seconds)
{
    // Negative spans count as zero. 3725 seconds gives "1:02:05" and 125 gives "2:05"; below an
    // hour the minutes are not padded.
    seconds = std::max<qint64>(0, seconds);
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void setLabel(QLabel* label, const QString& text, const QString& style = QString())
{
    // Text and sheet are set only when they differ, so the per-tick refresh does not restyle or
    // re-lay-out labels that have not changed.
    if (label->text() != text)
        label->setText(text);
    // An empty style clears the sheet, and the label then falls back to its inherited look.
    const QString sheet = style.isEmpty()
                              ? QString()
                              : QStringLiteral("QLabel{%1padding:2px 6px;border-radius:3px;}").arg(style);
    if (label->styleSheet() != sheet)
        label->setStyleSheet(sheet);
}

QLabel* newLabel(const QString& name, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    // Every label made here wraps, so long status texts grow downward instead of widening the
    // window.
    l->setWordWrap(true);
    return l;
}
} // namespace

// m_watch is built from the sources before any widget, because the build functions read unit
// addresses and controls from it.
frmHall::frmHall(HallViewSources sources, QWidget* parent) : QWidget(parent), m_watch(std::move(sources))
{
    setObjectName(QStringLiteral("frmHall"));
    setWindowTitle(tr("The hall"));
    scaleFont(this, 14, false);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(246, 246, 242));
    setPalette(pal);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(10, 8, 10, 8);
    root->setSpacing(8);

    m_link = newLabel(QStringLiteral("lblLink"), this);
    scaleFont(m_link, 15, false);
    root->addWidget(m_link);
    // The demo bar exists only with controls; m_plug and m_pause stay null otherwise, and
    // refreshLink touches them only when controls is set.
    if (m_watch.sources().controls)
        root->addWidget(buildDemoBar());

    auto* body = new QHBoxLayout;
    body->setSpacing(10);
    auto* left = new QVBoxLayout;
    auto* counters = new QGroupBox(tr("Counters"), this);
    auto* grid = new QGridLayout(counters);
    grid->setSpacing(8);
    // Two counters to a row: counter 1 goes to (0,0), 2 to (0,1) and 3 to (1,0).
    for (int k = 1; k <= HallWatch::kCounters; ++k)
        grid->addWidget(buildCounter(k), (k - 1) / 2, (k - 1) % 2);
    left->addWidget(counters);
    auto* dispensers = new QGroupBox(tr("Dispensers and their printers"), this);
    auto* row = new QHBoxLayout(dispensers);
    for (int i = 0; i < 2; ++i)
        row->addWidget(buildDispenser(i));
    left->addWidget(dispensers);
    // The devices take three parts of the width, while the boards and slips take two.
    body->addLayout(left, 3);

    auto* right = new QVBoxLayout;
    right->addWidget(buildBoards());
    right->addWidget(buildSlips(), 1);
    body->addLayout(right, 2);
    root->addLayout(body, 1);

    // The signals are connected before the first refresh, which fills every widget once before the
    // window is shown.
    connect(&m_watch, &HallWatch::changed, this, &frmHall::refresh);
    connect(&m_watch, &HallWatch::ticked, this, &frmHall::refreshTimes);
    refresh();

    // The default size is shrunk to fit the primary screen's free area, less 20×40 for the frame.
    QSize size(1340, 720);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() - QSize(20, 40));
    resize(size);
}

frmHall::~frmHall() = default;

void frmHall::scaleFont(QWidget* w, int pixels, bool bold)
{
    // The widget is recorded so resizeEvent can apply a new scale later. The size is multiplied by
    // the current scale, so a widget registered after a resize still starts at the right size.
    m_scaled.push_back({w, pixels, bold});
    QFont f = w->font();
    f.setPixelSize(int(pixels * m_scale));
    f.setBold(bold);
    w->setFont(f);
}

// On a large screen the texts and the counters' displays grow, so the hall reads from further away.
void frmHall::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The height over 700 is rounded to tenths and kept within 1.0–1.5. Height 910 gives 1.3, 600
    // gives 0.9 and so 1.0, and 1200 gives 1.7 and so 1.5. Rounding means small resizes keep the
    // scale and return early.
    const double scale = std::clamp(std::round(height() / kBaseHeight * 10) / 10, 1.0, kMaxScale);
    if (scale == m_scale)
        return;
    m_scale = scale;
    for (const Scaled& s : m_scaled) {
        QFont f = s.widget->font();
        f.setPixelSize(int(s.pixels * scale));
        f.setBold(s.bold);
        s.widget->setFont(f);
    }
    // The counters' LED displays are given a minimum of their hint times the scale, so they grow
    // with the text.
    for (CounterWidgets& w : m_counters)
        w.display->setMinimumSize(w.display->sizeHint() * scale);
}

// The view watches only while it is on the screen.
void frmHall::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The watch starts after the base show and stops before the base hide.
    m_watch.start();
}

void frmHall::hideEvent(QHideEvent* event)
{
    m_watch.stop();
    QWidget::hideEvent(event);
}

QWidget* frmHall::buildDemoBar()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(tr("Simulated hall: click a device to work it."), bar);
    title->setStyleSheet(QStringLiteral("font-weight:bold;"));
    row->addWidget(title);
    m_plug = new QPushButton(bar);
    m_plug->setObjectName(QStringLiteral("cmdPlug"));
    connect(m_plug, &QPushButton::clicked, this,
            [this] { setPlugged(!m_watch.sources().controls->controllerPlugged()); });
    row->addWidget(m_plug);
    m_pause = new QPushButton(bar);
    m_pause->setObjectName(QStringLiteral("cmdPause"));
    connect(m_pause, &QPushButton::clicked, this, [this] {
        HallControls* c = m_watch.sources().controls;
        c->setCustomersPaused(!c->customersPaused());
        // Refreshing here makes refreshLink rewrite the pause button's caption to match.
        refresh();
    });
    row->addWidget(m_pause);
    m_demoStatus = newLabel(QStringLiteral("lblDemo"), bar);
    row->addWidget(m_demoStatus, 1);
    return bar;
}

void frmHall::setPlugged(bool plugged)
{
    QString error;
    // A failure shows the error in the alarm style, and success shows a plain note. Either way
    // refresh brings the plug caption in line with the controls.
    if (!m_watch.sources().controls->setControllerPlugged(plugged, &error))
        setLabel(m_demoStatus, error, kBad);
    else
        setLabel(m_demoStatus,
                 plugged ? tr("The controller is plugged in again.") : tr("The controller is unplugged."));
    refresh();
}

QWidget* frmHall::buildCounter(int k)
{
    // k is 1-based, while the array is 0-based.
    CounterWidgets& w = m_counters[size_t(k - 1)];
    w.box = new QGroupBox(tr("Counter %1").arg(k), this);
    w.box->setObjectName(QStringLiteral("fraCounter_%1").arg(k));
    auto* v = new QVBoxLayout(w.box);
    v->setSpacing(4);
    auto* top = new QHBoxLayout;
    w.display = new LedStrip(4, kCounterLed, w.box);
    w.display->setObjectName(QStringLiteral("picDisplay_%1").arg(k));
    w.display->setToolTip(tr("What the counter's display shows"));
    top->addWidget(w.display);
    w.serving = newLabel(QStringLiteral("lblServing_%1").arg(k), w.box);
    scaleFont(w.serving, 17, true);
    top->addWidget(w.serving, 1);
    v->addLayout(top);
    w.answer = newLabel(QStringLiteral("lblAnswer_%1").arg(k), w.box);
    scaleFont(w.answer, 13, false); // labels with a style sheet do not take the window's font
    v->addWidget(w.answer);
    w.key = newLabel(QStringLiteral("lblKey_%1").arg(k), w.box);
    v->addWidget(w.key);
    // Maximum height keeps these labels at their text height; spare space goes to the stretch at
    // the bottom.
    w.answer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    w.key->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    if (HallControls* controls = m_watch.sources().controls) {
        auto* keys = new QHBoxLayout;
        // The inner lambda captures controls, k and key by value because it runs long after
        // buildCounter has returned.
        auto add = [&](const QString& name, const QString& caption, HallControls::CounterKey key) {
            auto* b = new QPushButton(caption, w.box);
            b->setObjectName(QStringLiteral("%1_%2").arg(name).arg(k));
            connect(b, &QPushButton::clicked, this,
                    [controls, k, key] { controls->pressCounterKey(k, key); });
            keys->addWidget(b);
        };
        add(QStringLiteral("cmdNext"), tr("Next"), HallControls::CounterKey::Next);
        add(QStringLiteral("cmdRepeat"), tr("Repeat"), HallControls::CounterKey::Repeat);
        add(QStringLiteral("cmdFinish"), tr("Finish"), HallControls::CounterKey::Finish);
        auto* transfer = new QToolButton(w.box);
        transfer->setObjectName(QStringLiteral("cmdTransfer_%1").arg(k));
        transfer->setText(tr("Transfer"));
        transfer->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(transfer);
        // The menu offers every counter except this one as the transfer target t.
        for (int t = 1; t <= HallWatch::kCounters; ++t) {
            if (t == k)
                continue;
            menu->addAction(tr("to counter %1").arg(t), this, [controls, k, t] {
                controls->pressCounterKey(k, HallControls::CounterKey::Transfer, t);
            });
        }
        transfer->setMenu(menu);
        keys->addWidget(transfer);
        w.silent = new QCheckBox(tr("Silent"), w.box);
        w.silent->setObjectName(QStringLiteral("chkSilent_%1").arg(k));
        w.silent->setToolTip(tr("The unit stops answering polls"));
        // refreshCounters later sets this box from controls->unitSilent; the toggled signal that a
        // change raises only writes back the value just read.
        connect(w.silent, &QCheckBox::toggled, this,
                [controls, k](bool on) { controls->setUnitSilent(k, on); });
        keys->addWidget(w.silent);
        keys->addStretch(1);
        v->addLayout(keys);
    }
    v->addStretch(1);
    return w.box;
}

QWidget* frmHall::buildDispenser(int i)
{
    DispenserWidgets& w = m_dispensers[size_t(i)];
    // i is the position, 0 or 1. The unit's own address names the group box and objects and is
    // what key presses send.
    const HallWatch::DispenserView& d = m_watch.dispenser(i);
    const int printer = m_watch.printer(i).address;
    auto* box = new QGroupBox(tr("Dispenser %1").arg(d.address), this);
    box->setObjectName(QStringLiteral("fraDispenser_%1").arg(d.address));
    auto* v = new QVBoxLayout(box);
    auto* keys = new QHBoxLayout;
    HallControls* controls = m_watch.sources().controls;
    // Key buttons are stored at index key, so the loop never sets entry 0.
    for (int key = 1; key <= QueueState::kKeys; ++key) {
        auto* b = new QPushButton(box);
        b->setObjectName(QStringLiteral("cmdKey_%1_%2").arg(d.address).arg(key));
        b->setMinimumHeight(52);
        scaleFont(b, 15, true);
        if (controls) {
            b->setToolTip(tr("A customer presses key %1").arg(key));
            connect(b, &QPushButton::clicked, this,
                    [controls, address = d.address, key] { controls->pressDispenserKey(address, key); });
        } else {
            // Real keys are pressed in the hall, not here; the button only shows the key and its count.
            b->setAttribute(Qt::WA_TransparentForMouseEvents);
            b->setFocusPolicy(Qt::NoFocus);
        }
        w.keys[size_t(key)] = b;
        keys->addWidget(b);
    }
    v->addLayout(keys);
    w.answer = newLabel(QStringLiteral("lblAnswer_%1").arg(d.address), box);
    scaleFont(w.answer, 13, false);
    v->addWidget(w.answer);
    // Named after the printer's address, which differs from the dispenser's.
    w.printer = newLabel(QStringLiteral("lblPrinter_%1").arg(printer), box);
    scaleFont(w.printer, 13, false);
    v->addWidget(w.printer);
    if (controls) {
        w.silent = new QCheckBox(tr("Silent"), box);
        w.silent->setObjectName(QStringLiteral("chkSilent_%1").arg(d.address));
        connect(w.silent, &QCheckBox::toggled, this,
                [controls, address = d.address](bool on) { controls->setUnitSilent(address, on); });
        v->addWidget(w.silent);
    }
    return box;
}

QWidget* frmHall::buildBoards()
{
    auto* box = new QGroupBox(tr("LED boards in the hall"), this);
    auto* grid = new QGridLayout(box);
    grid->setColumnStretch(1, 1);
    // Each board takes two grid rows: the name and strip on row 2·(n−first), and the info label
    // under the strip. Column 1 stretches.
    for (int n = HallWatch::kFirstBoard; n <= HallWatch::kLastBoard; ++n) {
        BoardWidgets& w = m_boards[size_t(n - HallWatch::kFirstBoard)];
        const int row = (n - HallWatch::kFirstBoard) * 2;
        auto* name = new QLabel(tr("Board %1").arg(n), box);
        name->setStyleSheet(QStringLiteral("font-weight:bold;"));
        grid->addWidget(name, row, 0);
        w.strip = new LedStrip(6, kBoardLed, box);
        w.strip->setObjectName(QStringLiteral("picBoard_%1").arg(n));
        grid->addWidget(w.strip, row, 1);
        w.info = newLabel(QStringLiteral("lblBoard_%1").arg(n), box);
        scaleFont(w.info, 12, false);
        grid->addWidget(w.info, row + 1, 1);
    }
    return box;
}

QWidget* frmHall::buildSlips()
{
    auto* box = new QGroupBox(tr("Last tickets printed"), this);
    auto* v = new QVBoxLayout(box);
    m_slipScroll = new QScrollArea(box);
    m_slipScroll->setFrameShape(QFrame::NoFrame);
    m_slipScroll->setWidgetResizable(true);
    m_slipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* strip = new QWidget(m_slipScroll);
    m_slipGrid = new QGridLayout(strip);
    m_slipGrid->setSpacing(kSlipSpacing);
    m_slipGrid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_noSlips = newLabel(QStringLiteral("lblNoTickets"), strip);
    m_noSlips->setText(tr("No ticket printed while this window was open."));
    // The "no tickets" label holds row 0 across all columns (span −1); slips start at row 1.
    m_slipGrid->addWidget(m_noSlips, 0, 0, 1, -1);
    for (size_t i = 0; i < m_slips.size(); ++i) {
        m_slips[i] = new TicketSlip(strip);
        m_slips[i]->setObjectName(QStringLiteral("picSlip_%1").arg(i));
        // Every slip widget exists from the start but stays hidden until refresh has a ticket for
        // it.
        m_slips[i]->hide();
    }
    m_slipScroll->setWidget(strip);
    // Resizes of the viewport trigger layoutSlips through eventFilter, so the column count follows
    // the visible width.
    m_slipScroll->viewport()->installEventFilter(this);
    v->addWidget(m_slipScroll);
    layoutSlips();
    return box;
}

// The slips flow in rows, newest first, as many to a row as the space takes.
void frmHall::layoutSlips()
{
    // The columns are (viewport width + spacing) ÷ (slip width + spacing), at least 1; the added
    // spacing counts the gap that the last column does not need. With 210px slips, 8px spacing and
    // a 440px viewport this is 448 ÷ 218 = 2.
    const int slipWidth = m_slips[0]->sizeHint().width() + kSlipSpacing;
    const int columns = std::max(1, (m_slipScroll->viewport()->width() + kSlipSpacing) / slipWidth);
    // An unchanged count returns at once, so most resizes do not rebuild the grid.
    if (columns == m_slipColumns)
        return;
    m_slipColumns = columns;
    for (TicketSlip* slip : m_slips)
        m_slipGrid->removeWidget(slip);
    // Slip i goes to row 1 + i/columns and column i%columns; with two columns slip 3 lands at row
    // 2, column 1.
    for (size_t i = 0; i < m_slips.size(); ++i)
        m_slipGrid->addWidget(m_slips[i], 1 + int(i) / columns, int(i) % columns);
}

bool frmHall::eventFilter(QObject* watched, QEvent* event)
{
    // Only the slip viewport's resizes are acted on, and every event is passed on.
    if (watched == m_slipScroll->viewport() && event->type() == QEvent::Resize)
        layoutSlips();
    return QWidget::eventFilter(watched, event);
}

QString frmHall::answerText(const HallWatch::UnitWatch& u, bool counter) const
{
    // Seconds since the unit fell silent, or 0 when no time is known.
    const qint64 since = u.silentSince.isValid() ? u.silentSince.secsTo(m_watch.now()) : 0;
    switch (u.answer) {
    case HallWatch::Answer::Unknown:
        return tr("Not polled yet");
    case HallWatch::Answer::Answers:
        return counter ? tr("Answers its polls") : tr("Answers");
    case HallWatch::Answer::Missed:
        // %n picks the plural from the count of missed frames; %1 is the silent time.
        return tr("NOT ANSWERING: %n frame(s) unanswered, for %1", nullptr, u.missed).arg(duration(since));
    case HallWatch::Answer::LeftOut:
        return tr("SILENT for %1: left out of polling until it speaks again").arg(duration(since));
    }
    return QString();
}

void frmHall::setAnswerLabel(QLabel* label, const HallWatch::UnitWatch& u, bool counter)
{
    // Unknown keeps the grey style; both failing states get the alarm style.
    QString style = kNone;
    if (u.answer == HallWatch::Answer::Answers)
        style = kGood;
    else if (u.answer == HallWatch::Answer::Missed || u.answer == HallWatch::Answer::LeftOut)
        style = kBad;
    setLabel(label, answerText(u, counter), style);
}

void frmHall::refresh()
{
    refreshLink();
    refreshCounters();
    refreshKeys();

    // Dispenser i and printer i are shown side by side in the same box.
    for (int i = 0; i < 2; ++i) {
        DispenserWidgets& w = m_dispensers[size_t(i)];
        const HallWatch::DispenserView& d = m_watch.dispenser(i);
        setAnswerLabel(w.answer, d.unit, false);
        const HallWatch::PrinterView& p = m_watch.printer(i);
        QString text = tr("Printer %1: ").arg(p.address);
        QString style = kGood;
        // The style ranks as follows: a missed answer is alarm and stays so while printing;
        // printing alone is a warning; otherwise good.
        if (p.unit.answer == HallWatch::Answer::Missed) {
            text += tr("NO ANSWER to %n piece(s); ", nullptr, p.unit.missed);
            style = kBad;
        }
        if (p.printing) {
            text += tr("printing (%n piece(s) so far)", nullptr, p.pieces);
            if (style != kBad)
                style = kWarn;
        } else {
            text += tr("idle");
        }
        if (!p.lastNumber.isEmpty())
            text +=
                tr("; last ticket %1 at %2").arg(QString::fromLatin1(p.lastNumber), clockText(p.lastPrintAt));
        // A printer that has not been polled, has printed nothing and is not printing goes grey,
        // overriding the good style set above.
        if (p.unit.answer == HallWatch::Answer::Unknown && p.printed == 0 && !p.printing)
            style = kNone;
        setLabel(w.printer, text, style);
        // The demo's silent box is kept in line with the controls; as for counters, a change only
        // writes back the same value.
        if (w.silent && m_watch.sources().controls)
            w.silent->setChecked(m_watch.sources().controls->unitSilent(d.address));
    }

    for (int n = HallWatch::kFirstBoard; n <= HallWatch::kLastBoard; ++n) {
        BoardWidgets& w = m_boards[size_t(n - HallWatch::kFirstBoard)];
        const HallWatch::BoardView& b = m_watch.board(n);
        // The board's cells are copied into the strip's own cell type; the placeholder shows while
        // there are none.
        QList<LedStrip::Cell> cells;
        for (const auto& c : b.cells)
            cells.append({c.glyph, c.colour});
        w.strip->setCells(cells);
        w.strip->setPlaceholder(tr("nothing sent yet"));
        // The text reads "since HH:mm:ss" and, with history, "; before: a, b".
        QString info = b.at.isValid() ? tr("since %1").arg(clockText(b.at)) : QString();
        if (!b.history.isEmpty())
            info += tr("; before: %1").arg(b.history.join(QStringLiteral(", ")));
        setLabel(w.info, info);
    }

    const auto& slips = m_watch.slips();
    m_noSlips->setVisible(slips.empty());
    // Slip widget i shows the watch's slip i; widgets beyond the watch's count are hidden.
    for (size_t i = 0; i < m_slips.size(); ++i) {
        TicketSlip* s = m_slips[i];
        if (i >= slips.size()) {
            s->hide();
            continue;
        }
        const HallWatch::Slip& slip = slips[i];
        TicketSlip::Content c;
        // Line texts go through TextCodec, while the number, date and time are taken as Latin-1.
        for (const QByteArray& t : slip.top)
            c.top << TextCodec::toDisplay(t);
        for (const QByteArray& t : slip.bottom)
            c.bottom << TextCodec::toDisplay(t);
        for (const QByteArray& t : slip.lines)
            c.lines << TextCodec::toDisplay(t);
        c.number = QString::fromLatin1(slip.number);
        c.date = QString::fromLatin1(slip.date);
        c.time = QString::fromLatin1(slip.time);
        c.footer =
            tr("printer %1%2").arg(slip.printer).arg(slip.fromLayout ? tr(", its own layout") : QString());
        s->setContent(c);
        s->show();
    }
    // The clock-driven texts are rewritten last so they use the same current time.
    refreshTimes();
}

void frmHall::refreshLink()
{
    const HallWatch::LinkView& l = m_watch.link();
    QString text;
    QString style;
    // The cases are checked in order: open and polling; closed after an error; open but not
    // polling; closed with no error. The notes about recovery and the last error are added only
    // while the line is open.
    if (l.open && l.polling) {
        text = tr("Line %1 at %2 baud: polling the controller").arg(l.device).arg(l.speed);
        style = kGood;
    } else if (!l.lastError.isEmpty() && !l.open) {
        text =
            tr("LINE LOST at %1: %2. The program tries %3 again every %4 seconds.")
                .arg(clockText(l.lastErrorAt), l.lastError, l.device)
                .arg(std::chrono::duration_cast<std::chrono::seconds>(LineRecovery::kRetryInterval).count());
        style = kBad;
    } else if (l.open) {
        text = tr("Line %1 open, not polling: press Start in the main window").arg(l.device);
        style = kWarn;
    } else {
        text = tr("The line to the controller is closed: press Start in the main window");
        style = kWarn;
    }
    if (l.recoveredAt.isValid() && l.open)
        text += tr(" (line back since %1)").arg(clockText(l.recoveredAt));
    if (!l.lastError.isEmpty() && l.open)
        text += tr("; last error at %1: %2").arg(clockText(l.lastErrorAt), l.lastError);
    setLabel(m_link, text, style);

    if (HallControls* c = m_watch.sources().controls) {
        // Captions follow the controls' state, whichever action changed it.
        m_plug->setText(c->controllerPlugged() ? tr("Unplug the controller") : tr("Plug the controller in"));
        m_pause->setText(c->customersPaused() ? tr("Let customers come") : tr("Pause the customers"));
    }
}

void frmHall::refreshCounters()
{
    for (int k = 1; k <= HallWatch::kCounters; ++k) {
        CounterWidgets& w = m_counters[size_t(k - 1)];
        const HallWatch::CounterView& c = m_watch.counter(k);
        // Before any display text is known the strip shows a placeholder; after that it shows the
        // text from displayShown.
        if (c.displayKnown)
            w.display->setText(HallWatch::displayShown(c.display));
        else
            w.display->setPlaceholder(tr("not sent yet"));
        // Empty until a key is seen; afterwards it shows the time, two spaces and the key.
        w.key->setText(c.lastKey.isEmpty() ? QString()
                                           : clockText(c.lastKeyAt) + QStringLiteral("  ") + c.lastKey);
        if (w.silent && m_watch.sources().controls)
            w.silent->setChecked(m_watch.sources().controls->unitSilent(k));
    }
}

// Each key's customers waiting and, with the estimate at hand, the wait a new ticket can expect (which
// moves with the clock as the counters serve).
void frmHall::refreshKeys()
{
    // Without a wait estimate the buttons show only the key and its count.
    const WaitEstimate* waits = m_watch.sources().waits;
    for (int i = 0; i < 2; ++i) {
        DispenserWidgets& w = m_dispensers[size_t(i)];
        const HallWatch::DispenserView& d = m_watch.dispenser(i);
        for (int key = 1; key <= QueueState::kKeys; ++key) {
            // %n takes the plural from the count waiting and %1 the key number; the text is set
            // only when it changes.
            QString text = tr("Key %1\n%n waiting", nullptr, d.waiting[size_t(key)]).arg(key);
            if (waits)
                text += QLatin1Char('\n') + WaitEstimate::text(waits->expectedWait(key, m_watch.now()));
            if (w.keys[size_t(key)]->text() != text)
                w.keys[size_t(key)]->setText(text);
        }
    }
}

// What runs with the clock: how long each number has been served, how long a unit has been silent.
void frmHall::refreshTimes()
{
    refreshKeys();
    const QDateTime now = m_watch.now();
    for (int k = 1; k <= HallWatch::kCounters; ++k) {
        CounterWidgets& w = m_counters[size_t(k - 1)];
        const HallWatch::CounterView& c = m_watch.counter(k);
        // The cases are checked in order: a number served since before the restart, which has no
        // start time; a number with its running time; nobody; nobody, naming the number closed.
        QString text = c.servingBeforeRestart
                           ? tr("Serving %1 since before the restart").arg(QString::fromLatin1(c.serving))
                       : !c.serving.isEmpty()
                           ? tr("Serving %1 for %2")
                                 .arg(QString::fromLatin1(c.serving), duration(c.servingSince.secsTo(now)))
                       : c.closed.isEmpty()
                           ? tr("Serving nobody")
                           : tr("Serving nobody (%1 closed)").arg(QString::fromLatin1(c.closed));
        if (c.waiting > 0)
            text += tr("\n%n waiting for this counter", nullptr, c.waiting);
        setLabel(w.serving, text);
        setAnswerLabel(w.answer, c.unit, true);
    }
    // Dispenser answer labels are redone here as well, because a silent unit's time keeps growing.
    for (int i = 0; i < 2; ++i)
        setAnswerLabel(m_dispensers[size_t(i)].answer, m_watch.dispenser(i).unit, false);
}
