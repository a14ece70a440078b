#pragma once

#include "groups/GroupConfig.h"

#include <QObject>

#include <functional>

// Both group windows lay the key lists out in columns of five.
constexpr int kKeysPerColumn = 5;

class QComboBox;
class QPushButton;
class QWidget;

// One list of tables with its edit field and its Add, Delete and Clear buttons. It edits the list of
// the loaded model in place, so routing sees every change at once.
class TableListEditor : public QObject
{
    Q_OBJECT
public:
    using Access = std::function<TableList&()>;

    // Creates the combo and the three buttons with the given objectNames (combo, add, delete, clear).
    TableListEditor(QWidget* parent, Access list, const QString& comboName, const QString& addName,
                    const QString& deleteName, const QString& clearName);

    QComboBox* combo() const { return m_combo; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* clearButton() const { return m_clear; }

    // Shows the model's items with the first one in the edit field.
    void refresh();
    void Add();
    void Delete();
    void Clear();

private:
    Access m_list;
    QComboBox* m_combo;
    QPushButton* m_add;
    QPushButton* m_delete;
    QPushButton* m_clear;
};
