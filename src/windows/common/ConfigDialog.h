#pragma once

#include "config/Configuration.h"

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
    // Asks whether a settings file that could not be read is to be replaced by what the window shows.
    bool confirmReplace(const QString& file, const QString& why);
    // Makes sure an unreadable file is replaced only when the operator says so; false when it is to stay.
    template <typename T> bool mayReplace(ConfigFile<T>& file, const QString& name)
    {
        if (!file.unreadable())
            return true;
        if (!confirmReplace(name, file.readError()))
            return false;
        file.allowReplace();
        return true;
    }
    // The dialog's close: with save, the file is written (asking first if it could not be read) and the
    // model dropped; a failed write is reported and the model stays loaded.
    template <typename T> void closeFile(ConfigFile<T>& file, bool save, const QString& name)
    {
        if (save && !mayReplace(file, name)) {
            file.drop(); // the file stays as it is; the next use reads it again
            return;
        }
        QString why;
        if (!Configuration::close(file, save, &why))
            reportSaveFailure(name, why);
    }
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
