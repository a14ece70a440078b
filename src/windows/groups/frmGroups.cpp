/*
 * Builds the groups dialog over the GroupConfig that Configuration holds. It lays out a grid of
 * key lists, the direct-transfer rows with three text fields each, the direction lists, and the
 * sort and direct-transfer switches. Each control writes into the model as soon as it is edited,
 * through TableListEditor, box(), checkBox() or the option lambdas. closing() saves the groups
 * file through closeFile with save set to true, so every way of closing writes it.
 */
#include "windows/groups/frmGroups.h"

#include "config/Configuration.h"
#include "windows/common/Display.h"
#include "windows/groups/TableListEditor.h"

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
constexpr int kColumns = GroupConfig::kKeyLists / kKeysPerColumn;

QLabel* label(QWidget* parent, const QString& text, const QString& name)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    // Only a caption with a non-ASCII character gets room for tone marks. ASCII captions such as
    // "Phim 1" keep their default margins.
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0x7F; }))
        roomForToneMarks(l);
    return l;
}

// The row has no parent until a layout takes it in. Zero margins keep it level with its caption.
// Stretch 1 gives the combo all the spare width.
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

QLineEdit* box(QWidget* parent, const QString& name, QByteArray& field)
{
    auto* t = new QLineEdit(TextCodec::toDisplay(field), parent);
    t->setObjectName(name);
    t->setMaximumWidth(60);
    // field is captured by reference, so it must outlive the edit; it lives in the model.
    // fromEdited receives the old bytes along with the new text. textEdited fires only on the
    // user's typing, not on setText.
    QObject::connect(t, &QLineEdit::textEdited, t,
                     [&field](const QString& s) { field = TextCodec::fromEdited(field, s); });
    return t;
}
} // namespace

frmGroups::frmGroups(Configuration& config, Prompter& prompter, QWidget* parent)
    : ConfigDialog(prompter, parent), m_config(config)
{
    setObjectName(QStringLiteral("frmGroups"));
    setWindowTitle(tr("Groups"));
    model(); // loads "groups.txt" unless a lookup already has
    buildUi();
}

GroupConfig& frmGroups::model()
{
    // Every caller, including the editors' lambdas, reaches the model through Configuration on
    // each call.
    return m_config.groups();
}

void frmGroups::buildUi()
{
    auto* top = new QVBoxLayout(this);
    addTitle(top, vni("CHO\xF2N BA\xCCN PHU\xF2"
                      "C VU\xF2 CHI\xEC"
                      "NH CHO PHI\xEC"
                      "M VA\xCCO"));

    // Key lists: four columns of five.
    auto* keys = new QGridLayout;
    keys->setHorizontalSpacing(6);
    keys->setVerticalSpacing(3);
    for (int c = 0; c < kColumns; ++c) {
        auto* heading = label(this, vni("BA\xCCN"), controlName("lblTable", c));
        heading->setAlignment(Qt::AlignCenter);
        // Headings sit in row 0 at the odd columns, above each column of list rows.
        keys->addWidget(heading, 0, c * 2 + 1);
    }
    for (int i = 0; i < GroupConfig::kKeyLists; ++i) {
        // The lambda captures i by value, so each editor keeps its own list index.
        m_tables[i] = new TableListEditor(
            this, [this, i]() -> TableList& { return model().cboTables[i]; }, controlName("cboTables", i),
            controlName("cmdAdd", i), controlName("cmdDelete", i), controlName("cmdClear", i));
        // For example, i = 7 gives row 7 % 5 + 1 = 3 and column (7 / 5) * 2 = 2. The caption goes
        // in (3, 2) and the list row in (3, 3). Row 0 holds the headings, hence the +1.
        const int row = i % kKeysPerColumn + 1, col = (i / kKeysPerColumn) * 2;
        keys->addWidget(label(this, QStringLiteral("Phim %1").arg(i + 1), controlName("lblKeys", i)), row,
                        col);
        keys->addWidget(listRow(m_tables[i]), row, col + 1);
    }
    top->addLayout(keys);

    auto* lower = new QHBoxLayout;
    // Direct-transfer groups.
    auto* direct = new QGridLayout;
    direct->setHorizontalSpacing(6);
    direct->setVerticalSpacing(3);
    // These two headings sit in row 0 above columns 4 and 5, where the txtTable and txtKeyMap
    // boxes of each group go.
    direct->addWidget(label(this, vni("S\xD4\xEC BA\xCCN \xD0\xC2\xCCU"), QStringLiteral("lblFirstTable")), 0,
                      4);
    direct->addWidget(label(this,
                            vni("\xD0\xDD"
                                "A VA\xCCO PHI\xEC"
                                "M"),
                            QStringLiteral("lblKeyMap")),
                      0, 5);
    // Group g fills row g + 1 with the caption, txtNumInDirect, the group label, the list row,
    // txtTable and txtKeyMap, in columns 0 to 5.
    for (int g = 0; g < GroupConfig::kDirect; ++g) {
        // The boxes bind to fields of m by reference, so their edits land in this model.
        GroupConfig& m = model();
        direct->addWidget(label(this,
                                vni("PHI\xEC"
                                    "M IN ") +
                                    QString::number(g + 1),
                                controlName("lblPrintKey", g)),
                          g + 1, 0);
        direct->addWidget(box(this, controlName("txtNumInDirect", g), m.txtNumInDirect[g]), g + 1, 1);
        direct->addWidget(label(this, QStringLiteral("Group %1").arg(g + 1), controlName("lblGroup", g)),
                          g + 1, 2);
        m_direct[g] = new TableListEditor(
            this, [this, g]() -> TableList& { return model().cboDirect[g]; }, controlName("cboDirect", g),
            controlName("cmdAddDirect", g), controlName("cmdDeleteDirect", g),
            controlName("cmdClearDirect", g));
        direct->addWidget(listRow(m_direct[g]), g + 1, 3);
        direct->addWidget(box(this, controlName("txtTable", g), m.txtTable[g]), g + 1, 4);
        direct->addWidget(box(this, controlName("txtKeyMap", g), m.txtKeyMap[g]), g + 1, 5);
    }
    // Stretch on the row after the last group keeps the groups packed at the top.
    direct->setRowStretch(GroupConfig::kDirect + 1, 1);
    lower->addLayout(direct);
    lower->addSpacing(16);

    // Direction lists, switches and buttons.
    auto* right = new QVBoxLayout;
    auto* dirs = new QGridLayout;
    dirs->setVerticalSpacing(3);
    static const char* const kDirNames[] = {"UP", "DOWN", "LEFT", "RIGHT"};
    // Direction d takes its caption from kDirNames[d], in the order UP, DOWN, LEFT, RIGHT.
    for (int d = 0; d < GroupConfig::kDirections; ++d) {
        m_dr[d] = new TableListEditor(
            this, [this, d]() -> TableList& { return model().cboDR[d]; }, controlName("cboDR", d),
            controlName("cmdAddDR", d), controlName("cmdDeleteDR", d), controlName("cmdClearDR", d));
        dirs->addWidget(label(this, QLatin1String(kDirNames[d]), controlName("lblDR", d)), d, 0);
        dirs->addWidget(listRow(m_dr[d]), d, 1);
    }
    // The stretch in column 2 keeps the list rows at their natural width.
    dirs->setColumnStretch(2, 1);
    right->addLayout(dirs);

    auto* switches = new QHBoxLayout;
    auto* sortFrame = new QGroupBox(tr("Sort"), this);
    sortFrame->setObjectName(QStringLiteral("fraSort"));
    auto* sortLayout = new QVBoxLayout(sortFrame);
    sortLayout->addWidget(checkBox(sortFrame, tr("&Sort"), QStringLiteral("chkSort"),
                                   [this]() -> quint8& { return model().chkSort; }));
    static const char* const kLenNames[] = {"&3 DIGIT", "&4 DIGIT"};
    for (int o = 0; o < 2; ++o) {
        // Neither option may be chosen (the default), so Qt's automatic exclusivity is not used.
        m_optLenNum[o] = new QRadioButton(tr(kLenNames[o]), sortFrame);
        m_optLenNum[o]->setObjectName(controlName("optLenNum", o));
        m_optLenNum[o]->setAutoExclusive(false);
        // The model's stored flags give the start state, which may have neither option checked.
        m_optLenNum[o]->setChecked(model().optLenNum[o]);
        // A click on an already checked button unchecks it, because exclusivity is off. The lambda
        // then checks it again. For o = 1 the model ends as {false, true}. Once an option is
        // chosen, one always stays chosen.
        connect(m_optLenNum[o], &QRadioButton::clicked, this, [this, o] {
            for (int k = 0; k < 2; ++k) {
                model().optLenNum[k] = k == o;
                m_optLenNum[k]->setChecked(k == o);
            }
        });
        sortLayout->addWidget(m_optLenNum[o]);
    }
    switches->addWidget(sortFrame);
    switches->addWidget(checkBox(this, tr("&Transfer direct"), QStringLiteral("chkDirect"),
                                 [this]() -> quint8& { return model().chkDirect; }));
    right->addLayout(switches);

    right->addStretch();
    right->addLayout(closeButtons(tr("OK"), tr("Exit")));
    lower->addLayout(right);
    top->addLayout(lower);
}

void frmGroups::closing()
{
    // Save is always true, so OK, Exit and the close box all write the file. A file that could not
    // be read is asked about first.
    closeFile(m_config.groupsFile(), true, QLatin1String(Configuration::kGroupsFile));
}
