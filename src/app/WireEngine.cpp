// The maintenance buttons of the queue engine: Test, New So IN, Test QB.
#include "app/mMain.h"
#include "windows/main/frmMain.h"

#include <QLineEdit>
#include <QPushButton>

void mMain::wireEngineButtons()
{
    frmMain& w = *m_frmMain;
    Branch& branch = *m_branch;
    // "Test": a call of the number in Text5 from the counter in its last two characters.
    connect(w.button(QStringLiteral("Command1")), &QPushButton::clicked, &w,
            [&w, &branch] { branch.testCall(w.textBox(QStringLiteral("Text5"))->text().toLatin1()); });
    // "New So IN": one ticket for the key typed in Text7.
    connect(w.button(QStringLiteral("Command2")), &QPushButton::clicked, &w, [&w, &branch] {
        bool ok = false;
        const int key = w.textBox(QStringLiteral("Text7"))->text().trimmed().toInt(&ok);
        if (ok)
            branch.newTicket(key);
    });
    connect(w.button(QStringLiteral("cmdTestQB")), &QPushButton::clicked, &branch, &Branch::testBoards);
}
