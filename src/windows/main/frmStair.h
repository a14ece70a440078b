#pragma once

#include "core/FloorSettings.h"
#include "windows/common/ConfigDialog.h"

#include <array>

class Configuration;
class QLineEdit;

// The floor of each counter, spoken in the call. Every close saves "stair.txt".
class frmStair : public ConfigDialog
{
    Q_OBJECT
public:
    frmStair(Configuration& config, Prompter& prompter, QWidget* parent = nullptr);

protected:
    void closing() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Configuration& m_config;
    std::array<QLineEdit*, FloorSettings::kCounters + 1> m_txtStair{};
};
