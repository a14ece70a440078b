#pragma once

#include <QDialog>

class Prompter;
class QLabel;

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

    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void finish();
    Prompter& m_prompter;
    bool m_finished = false;
};
