#pragma once

#include "groups/GroupConfig.h"
#include "windows/common/ConfigDialog.h"

#include <array>

class Configuration;
class TableListEditor;

// The secondary key lists: tables that take a key's tickets when nothing closer waits. Every close
// saves "Secgroups.txt".
class frmTable : public ConfigDialog
{
    Q_OBJECT
public:
    frmTable(Configuration& config, Prompter& prompter, QWidget* parent = nullptr);

protected:
    void closing() override;

private:
    Configuration& m_config;
    std::array<TableListEditor*, SecondaryGroups::kKeyLists> m_tables{};
};
