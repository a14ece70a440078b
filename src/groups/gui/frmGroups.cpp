/*
 * Builds the dialog that edits the group configuration: twenty key lists, the direct-transfer
 * groups, four direction lists, the sort options and the direct-transfer switch. No widget holds
 * its own copy of a value. Each one reads from and writes into the GroupConfig that Configuration
 * owns, reaching it through model() every time. The list editors get a lambda that returns their
 * list, and the line edits bind to a field by reference. Closing the dialog saves the groups file
 * and reports any failure with its reason.
 */
#include "groups/gui/frmGroups.h"

#include "core/Configuration.h"
#include "core/gui/Display.h"
#include "groups/gui/TableListEditor.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// The column count comes from this constant, and the row/column arithmetic in buildUi uses it too,
// so headings and list rows always line up.
constexpr int kKeysPerColumn = 5;
constexpr int kColumns = GroupConfig::kKeyLists / kKeysPerColumn;

// Builds the object name of a repeated widget, e.g. ("cboTables", 3) gives "cboTables_3".
QString indexed(const char* name, int i)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i);
}

// Only text containing a character above 0x7F gets roomForToneMarks; a pure ASCII label is left as
// created.
QLabel* label(QWidget* parent, const QString& text, const QString& name)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0x7F; }))
        roomForToneMarks(l);
    return l;
}

// The combo takes all spare width (stretch 1) and the three buttons keep their natural size. Zero
// margins keep each row flush with its label in the grid. The row has no parent until a layout
// adds it.
QWidget* listRow(TableListEditor* e)
{
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    h->addWidget(e->combo(), 1);
    h->addWidget(e->addButton());
    h->addWidget(e->deleteButton());
    h->addWidget(e->clearButton());
    return row;
}

// The lambda writes straight into the model field on each user edit, so the field must outlive the
// line edit. textEdited fires only for typing, not for programmatic text changes. Using t as the
// context object ends the connection with the widget.
QLineEdit* box(QWidget* parent, const QString& name, QByteArray& field)
{
    auto* t = new QLineEdit(TextCodec::toDisplay(field), parent);
    t->setObjectName(name);
    t->setMaximumWidth(60);
    QObject::connect(t, &QLineEdit::textEdited, t,
                     [&field](const QString& s) { field = TextCodec::fromDisplay(s); });
    return t;
}
} // namespace

frmGroups::frmGroups(Configuration& config, Prompter& prompter, QWidget* parent)
    : ConfigDialog(prompter, parent), m_config(config)
{
    setObjectName(QStringLiteral("frmGroups"));
    setWindowTitle(tr("Groups"));
    // This runs before buildUi so that every widget starts from the loaded values.
    model(); // loads "groups.txt" unless a lookup already has
    buildUi();
}

// Returns Configuration's live object each time; nothing here caches it.
GroupConfig& frmGroups::model()
{
    return m_config.groups();
}

void frmGroups::buildUi()
{
    auto* top = new QVBoxLayout(this);
    auto* title = label(this,
                        vni("CHO\xF2N BA\xCCN PHU\xF2"
                            "C VU\xF2 CHI\xEC"
                            "NH CHO PHI\xEC"
                            "M VA\xCCO"),
                        QStringLiteral("lblTitle"));
    // The title is drawn bold at 1.3 times the dialog's point size.
    QFont big = title->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    roomForToneMarks(title);
    top->addWidget(title);

    // Key lists: four columns of five.
    auto* keys = new QGridLayout;
    keys->setHorizontalSpacing(6);
    keys->setVerticalSpacing(3);
    // Headings go in the odd columns 1, 3, 5 and 7, above the list rows. The even columns hold the
    // per-key labels.
    for (int c = 0; c < kColumns; ++c) {
        auto* heading = label(this, vni("BA\xCCN"), indexed("lblTable", c));
        heading->setAlignment(Qt::AlignCenter);
        keys->addWidget(heading, 0, c * 2 + 1);
    }
    for (int i = 0; i < GroupConfig::kKeyLists; ++i) {
        // The editor gets a lambda rather than a reference, so it looks up cboTables[i] each time
        // it needs it. i is captured by value.
        m_tables[i] = new TableListEditor(
            this, [this, i]() -> TableList& { return model().cboTables[i]; }, indexed("cboTables", i),
            indexed("cmdAdd", i), indexed("cmdDelete", i), indexed("cmdClear", i));
        // Row 0 holds the headings. For example, i = 7 gives row 7 % 5 + 1 = 3 and col (7 / 5) * 2
        // = 2, so the label goes in column 2 and its list in column 3.
        const int row = i % kKeysPerColumn + 1, col = (i / kKeysPerColumn) * 2;
        keys->addWidget(label(this, QStringLiteral("Phim %1").arg(i + 1), indexed("lblKeys", i)), row, col);
        keys->addWidget(listRow(m_tables[i]), row, col + 1);
    }
    top->addLayout(keys);

    auto* lower = new QHBoxLayout;
    // Direct-transfer groups.
    auto* direct = new QGridLayout;
    direct->setHorizontalSpacing(6);
    direct->setVerticalSpacing(3);
    // These two headings sit over columns 4 and 5, the txtTable and txtKeyMap boxes of each group
    // row.
    direct->addWidget(label(this, vni("S\xD4\xEC BA\xCCN \xD0\xC2\xCCU"), QStringLiteral("lblFirstTable")), 0,
                      4);
    direct->addWidget(label(this,
                            vni("\xD0\xDD"
                                "A VA\xCCO PHI\xEC"
                                "M"),
                            QStringLiteral("lblKeyMap")),
                      0, 5);
    // Group g fills row g + 1. Column 0 holds the key label, 1 the txtNumInDirect box, 2 the group
    // label, 3 the list editor, 4 txtTable and 5 txtKeyMap.
    for (int g = 0; g < GroupConfig::kDirect; ++g) {
        GroupConfig& m = model();
        direct->addWidget(label(this,
                                vni("PHI\xEC"
                                    "M IN ") +
                                    QString::number(g + 1),
                                indexed("lblPrintKey", g)),
                          g + 1, 0);
        direct->addWidget(box(this, indexed("txtNumInDirect", g), m.txtNumInDirect[g]), g + 1, 1);
        direct->addWidget(label(this, QStringLiteral("Group %1").arg(g + 1), indexed("lblGroup", g)), g + 1,
                          2);
        m_direct[g] = new TableListEditor(
            this, [this, g]() -> TableList& { return model().cboDirect[g]; }, indexed("cboDirect", g),
            indexed("cmdAddDirect", g), indexed("cmdDeleteDirect", g), indexed("cmdClearDirect", g));
        direct->addWidget(listRow(m_direct[g]), g + 1, 3);
        direct->addWidget(box(this, indexed("txtTable", g), m.txtTable[g]), g + 1, 4);
        direct->addWidget(box(this, indexed("txtKeyMap", g), m.txtKeyMap[g]), g + 1, 5);
    }
    // A stretch on the row after the last group keeps the group rows packed at the top.
    direct->setRowStretch(GroupConfig::kDirect + 1, 1);
    lower->addLayout(direct);
    lower->addSpacing(16);

    // Direction lists, switches and buttons.
    auto* right = new QVBoxLayout;
    auto* dirs = new QGridLayout;
    dirs->setVerticalSpacing(3);
    static const char* const kDirNames[] = {"UP", "DOWN", "LEFT", "RIGHT"};
    // The names are taken from kDirNames by d, so kDirections must not exceed its four entries.
    for (int d = 0; d < GroupConfig::kDirections; ++d) {
        m_dr[d] = new TableListEditor(
            this, [this, d]() -> TableList& { return model().cboDR[d]; }, indexed("cboDR", d),
            indexed("cmdAddDR", d), indexed("cmdDeleteDR", d), indexed("cmdClearDR", d));
        dirs->addWidget(label(this, QLatin1String(kDirNames[d]), indexed("lblDR", d)), d, 0);
        dirs->addWidget(listRow(m_dr[d]), d, 1);
    }
    // Stretching the empty column 2 keeps the direction rows at their natural width on the left.
    dirs->setColumnStretch(2, 1);
    right->addLayout(dirs);

    auto* switches = new QHBoxLayout;
    auto* sortFrame = new QGroupBox(tr("Sort"), this);
    sortFrame->setObjectName(QStringLiteral("fraSort"));
    auto* sortLayout = new QVBoxLayout(sortFrame);
    auto* chkSort = new QCheckBox(tr("&Sort"), sortFrame);
    chkSort->setObjectName(QStringLiteral("chkSort"));
    // The stored value is clamped to 2: 0 shows unchecked, 1 partly checked, 2 or more checked. A
    // click only ever stores 0 or 1.
    chkSort->setCheckState(Qt::CheckState(std::min<int>(model().chkSort, 2)));
    connect(chkSort, &QCheckBox::clicked, this, [this](bool on) { model().chkSort = on ? 1 : 0; });
    sortLayout->addWidget(chkSort);
    static const char* const kLenNames[] = {"&3 DIGIT", "&4 DIGIT"};
    for (int o = 0; o < 2; ++o) {
        // Neither option may be chosen (the default), so Qt's automatic exclusivity is not used.
        m_optLenNum[o] = new QRadioButton(tr(kLenNames[o]), sortFrame);
        m_optLenNum[o]->setObjectName(indexed("optLenNum", o));
        m_optLenNum[o]->setAutoExclusive(false);
        m_optLenNum[o]->setChecked(model().optLenNum[o]);
        // A click selects this option and clears the other, in both model and widget. Clicking an
        // already chosen option leaves it chosen, so once either is picked the dialog cannot
        // return to neither.
        connect(m_optLenNum[o], &QRadioButton::clicked, this, [this, o] {
            for (int k = 0; k < 2; ++k) {
                model().optLenNum[k] = k == o;
                m_optLenNum[k]->setChecked(k == o);
            }
        });
        sortLayout->addWidget(m_optLenNum[o]);
    }
    switches->addWidget(sortFrame);
    auto* chkDirect = new QCheckBox(tr("&Transfer direct"), this);
    chkDirect->setObjectName(QStringLiteral("chkDirect"));
    // Same clamping as chkSort: any stored value above 2 shows as checked.
    chkDirect->setCheckState(Qt::CheckState(std::min<int>(model().chkDirect, 2)));
    connect(chkDirect, &QCheckBox::clicked, this, [this](bool on) { model().chkDirect = on ? 1 : 0; });
    switches->addWidget(chkDirect);
    right->addLayout(switches);

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    auto* exit = new QPushButton(tr("Exit"), this);
    exit->setObjectName(QStringLiteral("cmdExit"));
    connect(ok, &QPushButton::clicked, this, &frmGroups::cmdOK_Click);
    connect(exit, &QPushButton::clicked, this, &frmGroups::cmdExit_Click);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(exit);
    right->addStretch();
    right->addLayout(buttons);
    lower->addLayout(right);
    top->addLayout(lower);
}

// The save reports the file under its constant name kGroupsFile, together with the reason close()
// gave.
void frmGroups::closing()
{
    QString why;
    if (!Configuration::close(m_config.groupsFile(), true, &why))
        reportSaveFailure(QLatin1String(Configuration::kGroupsFile), why);
}
