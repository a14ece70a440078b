#pragma once

#include "printing/TitleSettings.h"
#include "windows/common/ConfigDialog.h"

#include <array>

class Configuration;
class QCheckBox;
class QLineEdit;

// The ticket's title lines and printer choice. Only "&OK" saves "title.txt"; any other close drops the
// edits, and the next ticket reads the file again.
class frmTitle : public ConfigDialog
{
    Q_OBJECT
public:
    frmTitle(Configuration& config, Prompter& prompter, QWidget* parent = nullptr);

    void cmdOK_Click();

protected:
    void closing() override;

private:
    Configuration& m_config;
    bool m_save = false;
};
