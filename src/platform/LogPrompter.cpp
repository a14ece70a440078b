/*
 * Answers every prompt without anyone there: the message is logged, a question gets Cancel when
 * cancel is offered and No otherwise, other kinds get Ok, and a file choice gets an empty name.
 */
#include "platform/LogPrompter.h"

#include "platform/Logging.h"

Prompter::Answer LogPrompter::message(QWidget*, Kind kind, const QString& title, const QString& text,
                                      bool withCancel, const QString& detail)
{
    if (detail.isEmpty())
        qCWarning(lcCore).noquote() << "message (no screen to show it):" << title << "-" << text;
    else
        qCWarning(lcCore).noquote() << "message (no screen to show it):" << title << "-" << text << "-"
                                    << detail;
    if (kind == Kind::Question)
        return withCancel ? Answer::Cancel : Answer::No;
    return Answer::Ok;
}

void LogPrompter::ask(QObject*, Kind kind, const QString& title, const QString& text, bool withCancel,
                      Then then)
{
    // The answer is handed over before ask returns, and no detail is logged.
    then(message(nullptr, kind, title, text, withCancel));
}

void LogPrompter::chooseFile(QObject*, const QString&, const QString&, const QString&, ThenFile then)
{
    // An empty name stands for "nothing chosen".
    then(QString());
}
