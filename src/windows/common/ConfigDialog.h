#pragma once

#include "config/Configuration.h"
#include "platform/Prompter.h"

#include <QDialog>

#include <functional>
#include <map>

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
// close box, Escape or the program's exit. closing() runs once to its end: a close that must ask first
// waits, without a nested event loop, and the answer runs it again.
class ConfigDialog : public QDialog
{
    Q_OBJECT
public:
    ConfigDialog(Prompter& prompter, QWidget* parent);

protected:
    virtual void closing() = 0;
    // Tells the operator that a settings file could not be written and that the edits stay in use.
    void reportSaveFailure(const QString& file, const QString& why);
    // Runs `then` once a settings file may be written: at once when it was read whole, else when the
    // operator agrees to replace what could not be read; never when they say no.
    template <typename T>
    void whenMayReplace(ConfigFile<T>& file, const QString& name, std::function<void()> then)
    {
        if (!file.unreadable()) {
            then();
            return;
        }
        m_prompter.ask(this, Prompter::Kind::Question, windowTitle(), replaceQuestion(name, file.readError()),
                       false, [&file, then = std::move(then)](Prompter::Answer answer) {
                           if (answer != Prompter::Answer::Yes)
                               return;
                           file.allowReplace();
                           then();
                       });
    }
    // The dialog's close: with save, the file is written (asking first if it could not be read) and the
    // model dropped; a failed write is reported and the model stays loaded. While the question is open the
    // close waits; the answer closes the dialog again.
    template <typename T> void closeFile(ConfigFile<T>& file, bool save, const QString& name)
    {
        if (save && file.unreadable()) {
            CloseQuestion& question = m_replace[name];
            if (!question.settled(this, m_prompter, Prompter::Kind::Question, windowTitle(),
                                  replaceQuestion(name, file.readError()))) {
                m_waiting = true;
                return;
            }
            const bool replace = question.yes();
            question.reset();
            if (!replace) {
                file.drop(); // the file stays as it is; the next use reads it again
                return;
            }
            file.allowReplace();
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
    QString replaceQuestion(const QString& file, const QString& why) const;
    void finish();
    Prompter& m_prompter;
    std::map<QString, CloseQuestion> m_replace;
    bool m_finished = false;
    bool m_waiting = false; // the close waits for a question's answer
};
