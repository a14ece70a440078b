/*
 * Builds the floor dialog: a bold title, a row of column headings, and for each counter a caption
 * over a line edit. Each line edit is tied to that counter's floors.txtStair entry. Edits go into
 * the configuration as they are typed. Both buttons just close the dialog. closing() then hands
 * the floors file to Configuration::close and reports any failure.
 */
#include "core/gui/frmStair.h"

#include "core/Configuration.h"
#include "core/gui/Display.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Gives object names such as "txtStair_3".
QString indexed(const char* name, int i)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i);
}
} // namespace

frmStair::frmStair(Configuration& config, Prompter& prompter, QWidget* parent)
    : ConfigDialog(prompter, parent), m_config(config)
{
    setObjectName(QStringLiteral("frmStair"));
    setWindowTitle(tr("Floor"));
    FloorSettings& floors = m_config.floors();

    auto* top = new QVBoxLayout(this);
    auto* title = new QLabel(vni("SET QU\xC2\xCCY THU\xD4\xF2"
                                 "C L\xC2\xCCU"),
                             this);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont big = title->font();
    big.setBold(true);
    // The title is the same font, bold and at 1.3 times its point size.
    big.setPointSizeF(big.pointSizeF() * 1.3);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    roomForToneMarks(title);
    top->addWidget(title);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    // Column headings run from 0, one for each of the kShown columns.
    for (int c = 0; c < FloorSettings::kShown; ++c) {
        auto* heading = new QLabel(vni("L\xC2\xCCU"), this);
        heading->setObjectName(indexed("lblFloor", c));
        heading->setAlignment(Qt::AlignCenter);
        roomForToneMarks(heading);
        grid->addWidget(heading, 0, c);
    }
    // Counters are numbered from 1, so txtStair and m_txtStair are indexed 1 to kCounters, and
    // counter i sits in grid column i-1.
    for (int i = 1; i <= FloorSettings::kCounters; ++i) {
        auto* caption = new QLabel(vni("BA\xCCN ") + QString::number(i), this);
        caption->setObjectName(indexed("lblQuay", i));
        caption->setAlignment(Qt::AlignCenter);
        caption->setAttribute(Qt::WA_TranslucentBackground);
        // Stored text is converted for display here, and typed text is converted back with
        // fromDisplay.
        auto* t = new QLineEdit(TextCodec::toDisplay(floors.txtStair[i]), this);
        t->setObjectName(indexed("txtStair", i));
        t->setAlignment(Qt::AlignCenter);
        // Wide enough for five zeros, plus 12 pixels for the frame.
        t->setFixedWidth(t->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
        t->installEventFilter(this);
        // textEdited fires only on the operator's edits, not on the text set above, so building
        // the dialog writes nothing back. Each lambda captures its own i.
        connect(t, &QLineEdit::textEdited, this,
                [this, i](const QString& s) { m_config.floors().txtStair[i] = TextCodec::fromDisplay(s); });
        m_txtStair[i] = t;
        // A hidden box still exists and is still filled, so its entry keeps its value.
        if (i > FloorSettings::kShown) {
            // Kept, loaded and saved, but not shown.
            caption->hide();
            t->hide();
            continue;
        }
        grid->addWidget(caption, 1, i - 1);
        grid->addWidget(t, 2, i - 1, Qt::AlignHCenter);
    }
    top->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(tr("&OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    auto* exit = new QPushButton(tr("&EXIT"), this);
    exit->setObjectName(QStringLiteral("cmdExit"));
    // OK and EXIT do the same thing: close() leads to closeEvent and so to closing(), and the
    // edits are already in the model.
    connect(ok, &QPushButton::clicked, this, &QWidget::close);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(exit);
    top->addLayout(buttons);
}

bool frmStair::eventFilter(QObject* watched, QEvent* event)
{
    // Clicking into a floor box or tabbing to it selects its text, so typing replaces it.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonRelease) {
        // The filter is installed only on the floor boxes; the cast makes sure only a line edit is
        // touched.
        if (auto* t = qobject_cast<QLineEdit*>(watched))
            t->selectAll();
    }
    // The event is passed on and not consumed, so the box still takes its focus or click.
    return ConfigDialog::eventFilter(watched, event);
}

void frmStair::closing()
{
    QString why;
    if (!Configuration::close(m_config.floorsFile(), true, &why))
        reportSaveFailure(QLatin1String(Configuration::kFloorsFile), why);
}
