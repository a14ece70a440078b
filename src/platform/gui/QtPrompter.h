#pragma once

#include "platform/Prompter.h"

class QtPrompter : public Prompter
{
public:
    Answer message(QWidget* parent, Kind kind, const QString& title, const QString& text,
                   bool withCancel = false) override;
    QString openFile(QWidget* parent, const QString& title, const QString& dir,
                     const QString& filter) override;
};
