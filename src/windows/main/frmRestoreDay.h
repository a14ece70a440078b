#pragma once

#include "core/DayCopies.h"

#include <QDialog>

struct AppContext;
class QListWidget;
class QPushButton;

// Brings back a day as it stood before a Reset, from the copies the Reset kept. What stands now is kept
// as a copy too, so a restore can be undone the same way.
class frmRestoreDay : public QDialog
{
    Q_OBJECT
public:
    explicit frmRestoreDay(AppContext& ctx, QWidget* parent = nullptr);

    // Fills the list from the data directory.
    void refresh();
    const QList<DayCopies::Copy>& copies() const { return m_copies; }
    // Restores the selected copy once the operator agrees; the answer may come later, while the hall goes
    // on. True when the copy was restored before this returned.
    bool cmdRestore_Click();
    // Writes the copy back as its day's file and, for today, reads it into the hall. No question asked.
    bool restore(const DayCopies::Copy& copy, QString* error = nullptr);

private:
    AppContext& m_ctx;
    QList<DayCopies::Copy> m_copies;
    QListWidget* m_lstCopies;
    QPushButton* m_cmdRestore;
};
