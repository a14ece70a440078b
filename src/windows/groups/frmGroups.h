#pragma once

#include "groups/GroupConfig.h"
#include "windows/common/ConfigDialog.h"

#include <array>

class Configuration;
class TableListEditor;
class QCheckBox;
class QLineEdit;
class QRadioButton;

// The service groups: which tables serve each key, the direct-transfer groups, the direction arrows
// and the sort switches. Every close saves "groups.txt".
class frmGroups : public ConfigDialog
{
    Q_OBJECT
public:
    frmGroups(Configuration& config, Prompter& prompter, QWidget* parent = nullptr);

protected:
    void closing() override;

private:
    void buildUi();
    GroupConfig& model();

    Configuration& m_config;
    std::array<TableListEditor*, GroupConfig::kKeyLists> m_tables{};
    std::array<TableListEditor*, GroupConfig::kDirect> m_direct{};
    std::array<TableListEditor*, GroupConfig::kDirections> m_dr{};
    std::array<QRadioButton*, 2> m_optLenNum{};
};
