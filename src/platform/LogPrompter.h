#pragma once

#include "platform/Prompter.h"

// Where nobody can answer (a service, a start without a screen): each message goes to the log and the
// safe answer is taken (no replacement, no change), so the program neither hangs nor acts unasked.
class LogPrompter : public Prompter
{
public:
    Answer message(QWidget* parent, Kind kind, const QString& title, const QString& text,
                   bool withCancel = false, const QString& detail = QString()) override;
    void ask(QObject* parent, Kind kind, const QString& title, const QString& text, bool withCancel,
             Then then) override;
    void chooseFile(QObject* parent, const QString& title, const QString& dir, const QString& filter,
                    ThenFile then) override;
};
