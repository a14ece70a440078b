#pragma once

#include <QDialog>

#include <functional>

class Prompter;
class QLabel;
class QCheckBox;
class QHBoxLayout;
class QBoxLayout;

// The objectName of element i of a control array: "cboTables_3".
QString controlName(const char* name, int i);

// A tone mark above a capital with a circumflex ("LẦU") rises above the font's ascent, where a label
// of the font's height would cut it off; this gives the label room above its text.
void roomForToneMarks(QLabel* label);

// A settings dialog whose model is saved or dropped when it closes, however it closes: a button, the
// close box, Escape or the program's exit. closing() runs exactly once.
class ConfigDialog : public QDialog
{
    Q_OBJECT
public:
    ConfigDialog(Prompter& prompter, QWidget* parent);

protected:
    virtual void closing() = 0;
    // Tells the operator that a settings file could not be written and that the edits stay in use.
    void reportSaveFailure(const QString& file, const QString& why);
    Prompter& prompter() { return m_prompter; }

    // The dialog's big centred heading.
    QLabel* addTitle(QBoxLayout* layout, const QString& text);
    // "OK" (cmdOK) and "Exit" (cmdExit) at the right; both close the dialog.
    QHBoxLayout* closeButtons(const QString& okText, const QString& exitText);
    // A check box that shows and sets a stored check state (0, 1 or 2 greyed).
    QCheckBox* checkBox(QWidget* parent, const QString& text, const QString& name,
                        std::function<quint8&()> state);

    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void finish();
    Prompter& m_prompter;
    bool m_finished = false;
};
