#pragma once

#include "platform/Prompter.h"

// The boxes open with open()/show(), modal to the window that asks but without a nested event loop:
// no frame of the controller is ever handled under the stack of the click that showed one.
class QtPrompter : public Prompter
{
public:
    Answer message(QWidget* parent, Kind kind, const QString& title, const QString& text,
                   bool withCancel = false, const QString& detail = QString()) override;
    void ask(QObject* parent, Kind kind, const QString& title, const QString& text, bool withCancel,
             Then then) override;
    void chooseSaveFile(QObject* parent, const QString& title, const QString& suggested,
                        const QString& filter, ThenFile then) override;
    void chooseFile(QObject* parent, const QString& title, const QString& dir, const QString& filter,
                    ThenFile then) override;
    void chooseFolder(QObject* parent, const QString& title, const QString& dir, ThenFile then) override;
};
