/*
 * Binds one TableList of the model to an editable combo and three buttons. The list is reached
 * through the accessor on every action rather than held. refresh() rebuilds the combo from the
 * list. Add appends the edit text, stored as bytes, to both the list and the combo, in the same
 * order. Delete and Clear remove items from the list and then from the combo. The combo's rows
 * therefore track the list's items index for index.
 */
#include "windows/groups/TableListEditor.h"

#include "core/TextCodec.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {
QPushButton* smallButton(QWidget* parent, const QString& text, const QString& name)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Auto-default is off, so Enter in the combo does not press a button. With tab-only focus, a
    // click leaves the focus where it was.
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::TabFocus);
    // The button is sized to its caption plus 14 px, for example 22 px of text gives a 36 px
    // button.
    const int w = b->fontMetrics().horizontalAdvance(text) + 14;
    b->setFixedWidth(w);
    return b;
}
} // namespace

TableListEditor::TableListEditor(QWidget* parent, Access list, const QString& comboName,
                                 const QString& addName, const QString& deleteName, const QString& clearName)
    : QObject(parent), m_list(std::move(list)), m_combo(new QComboBox(parent)),
      m_add(smallButton(parent, tr("Add"), addName)), m_delete(smallButton(parent, tr("Delete"), deleteName)),
      m_clear(smallButton(parent, tr("Clear"), clearName))
{
    m_combo->setObjectName(comboName);
    m_combo->setEditable(true);
    // With NoInsert, Enter does not add the typed text to the combo; only Add does. The completer
    // is removed so typing is not filled in from existing items.
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    m_combo->setMinimumContentsLength(3);
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo->setCompleter(nullptr);
    m_combo->setFixedWidth(m_combo->fontMetrics().horizontalAdvance(QStringLiteral("00000000")) + 24);
    connect(m_add, &QPushButton::clicked, this, &TableListEditor::Add);
    connect(m_delete, &QPushButton::clicked, this, &TableListEditor::Delete);
    connect(m_clear, &QPushButton::clicked, this, &TableListEditor::Clear);
    // Refreshing here makes the new combo show the model's current list.
    refresh();
}

void TableListEditor::refresh()
{
    // Signals stay blocked while the combo is rebuilt.
    const QSignalBlocker block(m_combo);
    m_combo->clear();
    for (const QByteArray& item : m_list())
        m_combo->addItem(TextCodec::toDisplay(item));
    // An empty list leaves nothing selected and an empty edit field.
    m_combo->setCurrentIndex(m_combo->count() > 0 ? 0 : -1);
    if (m_combo->count() == 0)
        m_combo->setEditText(QString());
}

void TableListEditor::Add()
{
    const QString shown = m_combo->currentText();
    TableList& list = m_list();
    // An item shown again as it is keeps its stored bytes, so it is known as the same item.
    QByteArray text = TextCodec::fromDisplay(shown);
    for (const QByteArray& item : std::as_const(list)) {
        // Each stored item's display form is compared with the typed text in NFC. A match reuses
        // that item's bytes, so contains() below sees the duplicate.
        if (TextCodec::toDisplay(item) == shown.normalized(QString::NormalizationForm_C)) {
            text = item;
            break;
        }
    }
    // The same text twice is refused; the same number written differently (5 and 05) is not.
    if (!text.isEmpty() && !list.contains(text)) {
        list.append(text);
        const QSignalBlocker block(m_combo);
        // The combo row is appended in the same position as the list item, keeping indices
        // aligned.
        m_combo->addItem(shown);
        m_combo->setEditText(shown);
    }
    m_combo->setFocus();
}

void TableListEditor::Delete()
{
    const int i = m_combo->currentIndex();
    // An item is selected while the edit field shows it; typing over it leaves nothing selected.
    if (i < 0 || m_combo->currentText() != m_combo->itemText(i))
        return;
    TableList& list = m_list();
    // An index beyond the list removes nothing, but refresh still rebuilds the combo from the
    // list.
    if (i < list.size())
        list.removeAt(i);
    m_combo->setFocus();
    refresh();
}

void TableListEditor::Clear()
{
    // The model's list is emptied before the combo, so both end empty.
    m_list().clear();
    const QSignalBlocker block(m_combo);
    m_combo->clear();
    m_combo->setEditText(QString());
}
