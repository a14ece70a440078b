#pragma once

#include <QString>
#include <QStringList>

#include <deque>

class QWidget;

// Message boxes and file dialogs go through here, so tests answer them in advance and no modal
// dialog ever blocks a test.
class Prompter
{
public:
    enum class Kind
    {
        Plain, // no icon
        Information,
        Warning,
        Critical,
        Question
    };
    enum class Answer
    {
        Ok,
        Cancel,
        Yes,
        No
    };
    virtual ~Prompter() = default;

    virtual Answer message(QWidget* parent, Kind kind, const QString& title, const QString& text,
                           bool withCancel = false) = 0;
    // Empty when the operator cancels.
    virtual QString openFile(QWidget* parent, const QString& title, const QString& dir,
                             const QString& filter) = 0;
};

// Answers from a script and records what was asked.
class ScriptedPrompter : public Prompter
{
public:
    struct Asked
    {
        Kind kind;
        QString title;
        QString text;
    };
    Answer message(QWidget*, Kind kind, const QString& title, const QString& text, bool) override
    {
        asked.push_back({kind, title, text});
        if (answers.empty())
            return Answer::Ok;
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    QString openFile(QWidget*, const QString& title, const QString&, const QString&) override
    {
        asked.push_back({Kind::Question, title, QString()});
        if (files.empty())
            return QString();
        const QString f = files.front();
        files.pop_front();
        return f;
    }
    std::deque<Answer> answers;
    std::deque<QString> files;
    std::vector<Asked> asked;
};
