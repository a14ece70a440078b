#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

class QWidget;

// Message boxes and file dialogs go through here, so tests answer them in advance and no modal
// dialog ever blocks a test. Nothing here runs a nested event loop: a notice is shown and the caller
// goes on at once, and a question's answer arrives later, so the hall is served while a box is open.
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
    using Then = std::function<void(Answer)>;
    using ThenFile = std::function<void(const QString& file)>;
    virtual ~Prompter() = default;

    // A notice: shown without waiting for anybody. A question belongs to ask(). `detail`, when given, is
    // the cause and its remedy, shown in the box below the text.
    virtual Answer message(QWidget* parent, Kind kind, const QString& title, const QString& text,
                           bool withCancel = false, const QString& detail = QString()) = 0;
    // Asks and returns at once; `then` gets the answer later, or at once where nobody can be asked.
    // `parent` is the window that asks: the box is modal to it, and the answer is dropped when it is gone.
    virtual void ask(QObject* parent, Kind kind, const QString& title, const QString& text, bool withCancel,
                     Then then) = 0;
    // A file to write (an export), possibly new, named by the operator; empty when they cancelled or where
    // nobody can choose. An existing file chosen is to be replaced: the dialog asked about it. Delivered
    // as ask() delivers an answer.
    virtual void chooseSaveFile(QObject* parent, const QString& title, const QString& suggested,
                                const QString& filter, ThenFile then)
    {
        Q_UNUSED(parent);
        Q_UNUSED(title);
        Q_UNUSED(suggested);
        Q_UNUSED(filter);
        then(QString());
    }
    // The file the operator chose, empty when they cancelled; delivered as ask() delivers an answer.
    virtual void chooseFile(QObject* parent, const QString& title, const QString& dir, const QString& filter,
                            ThenFile then) = 0;
    // A folder the operator chose (to write into), empty when they cancelled; delivered as chooseFile()
    // delivers a file. Where nobody can choose, nothing is chosen.
    virtual void chooseFolder(QObject* parent, const QString& title, const QString& dir, ThenFile then)
    {
        Q_UNUSED(parent);
        Q_UNUSED(title);
        Q_UNUSED(dir);
        then(QString());
    }
};

// A question that a window's close waits for. The close is refused while the box is open; when the
// answer comes the window is closed again, and this time the close goes on with the answer known.
class CloseQuestion
{
public:
    // Asks unless it was asked already; true once the answer is known (at once where the prompter
    // answers at once), false while it is open: the caller refuses the close.
    template <typename Window>
    bool settled(Window* window, Prompter& prompter, Prompter::Kind kind, const QString& title,
                 const QString& text)
    {
        if (m_state == State::Answered)
            return true;
        if (m_state == State::Open)
            return false;
        m_state = State::Open;
        m_asking = true;
        prompter.ask(window, kind, title, text, false, [this, window](Prompter::Answer answer) {
            m_answer = answer;
            m_state = State::Answered;
            if (!m_asking)
                window->close();
        });
        m_asking = false;
        return m_state == State::Answered;
    }
    bool open() const { return m_state == State::Open; }
    bool yes() const { return m_state == State::Answered && m_answer == Prompter::Answer::Yes; }
    // Forgets the answer, so the next close asks again.
    void reset()
    {
        if (m_state == State::Answered)
            m_state = State::None;
    }

private:
    enum class State
    {
        None,
        Open,
        Answered
    };
    State m_state = State::None;
    Prompter::Answer m_answer = Prompter::Answer::No;
    bool m_asking = false;
};

// Answers from a script and records what was asked. With holdQuestions, a question or file choice waits
// until the test answers it, as an operator's box stays open while the hall goes on.
class ScriptedPrompter : public Prompter
{
public:
    struct Asked
    {
        Kind kind;
        QString title;
        QString text;
        QString detail;
    };
    Answer message(QWidget*, Kind kind, const QString& title, const QString& text, bool,
                   const QString& detail = QString()) override
    {
        asked.push_back({kind, title, text, detail});
        return nextAnswer();
    }
    void ask(QObject* parent, Kind kind, const QString& title, const QString& text, bool, Then then) override
    {
        asked.push_back({kind, title, text, QString()});
        hold(parent, [this, then = std::move(then)] { then(nextAnswer()); });
    }
    // Takes its answer from the same files as chooseFile; the suggested name is recorded as the text.
    void chooseSaveFile(QObject* parent, const QString& title, const QString& suggested, const QString&,
                        ThenFile then) override
    {
        asked.push_back({Kind::Question, title, suggested, QString()});
        hold(parent, [this, then = std::move(then)] {
            QString f;
            if (!files.empty()) {
                f = files.front();
                files.pop_front();
            }
            then(f);
        });
    }
    void chooseFile(QObject* parent, const QString& title, const QString&, const QString&,
                    ThenFile then) override
    {
        asked.push_back({Kind::Question, title, QString(), QString()});
        hold(parent, [this, then = std::move(then)] { then(nextFile()); });
    }

    // Recorded with the folder offered as its text.
    void chooseFolder(QObject* parent, const QString& title, const QString& dir, ThenFile then) override
    {
        asked.push_back({Kind::Question, title, dir, QString()});
        hold(parent, [this, then = std::move(then)] { then(nextFile()); });
    }

    // Answers the oldest question still open with the next scripted answer (or file); false when none
    // is open. An answer for a window that is gone is dropped, as the real boxes drop it.
    bool answerPending()
    {
        if (pending.empty())
            return false;
        Pending p = std::move(pending.front());
        pending.pop_front();
        if (!p.guarded || p.parent)
            p.deliver();
        return true;
    }
    bool answerPending(Answer a)
    {
        answers.push_front(a);
        return answerPending();
    }

    // Questions and file choices asked and not answered yet.
    size_t open() const { return pending.size(); }

    std::deque<Answer> answers;
    std::deque<QString> files; // the answers of chooseFile and chooseFolder, in turn; empty: cancelled
    std::vector<Asked> asked;
    bool holdQuestions = false;

private:
    struct Pending
    {
        QPointer<QObject> parent;
        bool guarded;
        std::function<void()> deliver;
    };
    QString nextFile()
    {
        if (files.empty())
            return {};
        QString f = files.front();
        files.pop_front();
        return f;
    }
    Answer nextAnswer()
    {
        if (answers.empty())
            return Answer::Ok;
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    void hold(QObject* parent, std::function<void()> deliver)
    {
        if (!holdQuestions) {
            deliver();
            return;
        }
        pending.push_back({parent, parent != nullptr, std::move(deliver)});
    }
    std::deque<Pending> pending;
};
