/*
 * Builds the secondary-groups dialog with one TableListEditor per key list over
 * Configuration::secondary(). Each editor sits in a cell with a small heading above its combo and
 * buttons. Edits change the model at once, and closing() saves the secondary file however the
 * dialog closes.
 */
#include "windows/groups/frmTable.h"

#include "config/Configuration.h"
#include "windows/common/Display.h"
#include "windows/groups/TableListEditor.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

frmTable::frmTable(Configuration& config, Prompter& prompter, QWidget* parent)
    : ConfigDialog(prompter, parent), m_config(config)
{
    setObjectName(QStringLiteral("frmTable"));
    setWindowTitle(tr("SecondGroup"));
    // secondary() is called only for its effect here; the result is not used.
    m_config.secondary();

    auto* top = new QVBoxLayout(this);
    addTitle(top, vni("CHO\xF2N BA\xCCN PHU\xF2"
                      "C VU\xF2 PHU\xF2 CHO PHI\xEC"
                      "M VA\xCCO"));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    for (int i = 0; i < SecondaryGroups::kKeyLists; ++i) {
        m_tables[i] = new TableListEditor(
            this, [this, i]() -> TableList& { return m_config.secondary().cboTables[i]; },
            controlName("cboTables", i), controlName("cmdAdd", i), controlName("cmdDelete", i),
            controlName("cmdClear", i));
        // There is no heading row, so rows start at 0. For example, i = 7 gives row 2 and column
        // 2.
        const int row = i % kKeysPerColumn, col = (i / kKeysPerColumn) * 2;
        auto* caption = new QLabel(QStringLiteral("Phim %1").arg(i + 1), this);
        caption->setObjectName(controlName("lblKeys", i));
        auto* heading = new QLabel(QStringLiteral("Ban"), this);
        heading->setObjectName(controlName("lblTable", i));
        QFont small = heading->font();
        // The heading uses 0.85 of the default size, for example 10 pt becomes 8.5 pt.
        small.setPointSizeF(small.pointSizeF() * 0.85);
        heading->setFont(small);

        auto* cell = new QWidget(this);
        auto* v = new QVBoxLayout(cell);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        v->addWidget(heading);
        auto* h = new QHBoxLayout;
        h->setSpacing(2);
        h->addWidget(m_tables[i]->combo(), 1);
        h->addWidget(m_tables[i]->addButton());
        h->addWidget(m_tables[i]->deleteButton());
        h->addWidget(m_tables[i]->clearButton());
        v->addLayout(h);
        // Bottom alignment lines the caption up with the combo rather than with the heading above
        // it.
        grid->addWidget(caption, row, col, Qt::AlignBottom);
        grid->addWidget(cell, row, col + 1);
    }
    top->addLayout(grid);

    top->addLayout(closeButtons(tr("OK"), tr("Exit")));
}

void frmTable::closing()
{
    closeFile(m_config.secondaryFile(), true, QLatin1String(Configuration::kSecondaryFile));
}
