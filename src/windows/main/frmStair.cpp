/*
 * Edits each counter's floor text straight into the configuration's floor settings. Every box
 * writes back into the settings as it is typed, and closing() saves the floors file with its save
 * argument fixed at true, so every close keeps the edits. Boxes for counters past kShown are
 * built, filled and hooked like the others but hidden, so their values still go through loading
 * and saving.
 */
#include "windows/main/frmStair.h"

#include "config/Configuration.h"
#include "windows/common/Display.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmStair::frmStair(Configuration& config, Prompter& prompter, QWidget* parent)
    : ConfigDialog(prompter, parent), m_config(config)
{
    setObjectName(QStringLiteral("frmStair"));
    setWindowTitle(tr("Floor"));
    FloorSettings& floors = m_config.floors();

    auto* top = new QVBoxLayout(this);
    addTitle(top, vni("SET QU\xC2\xCCY THU\xD4\xF2"
                      "C L\xC2\xCCU"));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    // There is one heading per shown column, in grid row 0; the caption and box of counter i go
    // under it in rows 1 and 2, at column i - 1.
    for (int c = 0; c < FloorSettings::kShown; ++c) {
        auto* heading = new QLabel(vni("L\xC2\xCCU"), this);
        heading->setObjectName(controlName("lblFloor", c));
        heading->setAlignment(Qt::AlignCenter);
        roomForToneMarks(heading);
        grid->addWidget(heading, 0, c);
    }
    // Counters are numbered from 1, so slot 0 of m_txtStair stays null, which is why the array has
    // kCounters + 1 slots.
    for (int i = 1; i <= FloorSettings::kCounters; ++i) {
        auto* caption = new QLabel(vni("BA\xCCN ") + QString::number(i), this);
        caption->setObjectName(controlName("lblQuay", i));
        caption->setAlignment(Qt::AlignCenter);
        caption->setAttribute(Qt::WA_TranslucentBackground);
        auto* t = new QLineEdit(TextCodec::toDisplay(floors.txtStair[i]), this);
        t->setObjectName(controlName("txtStair", i));
        t->setAlignment(Qt::AlignCenter);
        // The width fits five digits' advance plus 12 pixels, whatever text the box holds now.
        t->setFixedWidth(t->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
        t->installEventFilter(this);
        // i is captured by value, so each box writes only its own counter. The stored value is
        // passed to fromEdited together with the edited text.
        connect(t, &QLineEdit::textEdited, this, [this, i](const QString& s) {
            auto& floor = m_config.floors().txtStair[i];
            floor = TextCodec::fromEdited(floor, s);
        });
        m_txtStair[i] = t;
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

    top->addLayout(closeButtons(tr("&OK"), tr("&EXIT")));
}

bool frmStair::eventFilter(QObject* watched, QEvent* event)
{
    // Clicking into a floor box or tabbing to it selects its text, so typing replaces it.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::MouseButtonRelease) {
        if (auto* t = qobject_cast<QLineEdit*>(watched))
            t->selectAll();
    }
    // Every event still goes on to the base class after the selection is made, so focus and clicks
    // behave as usual.
    return ConfigDialog::eventFilter(watched, event);
}

void frmStair::closing()
{
    // Unlike frmTitle, the save flag is always true here, so no way of closing drops the edits.
    closeFile(m_config.floorsFile(), true, QLatin1String(Configuration::kFloorsFile));
}
