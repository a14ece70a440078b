#pragma once

#include "schedule/WorkingHours.h"
#include "windows/common/ConfigDialog.h"

#include <array>

class Configuration;
class QCheckBox;
class QLineEdit;
class QPushButton;

// The working hours and the four timed sounds. "OK" saves "time.tmr" and closes, "Apply" saves and
// reads the file again, "Cancel" and the close box drop the edits.
class frmTime : public ConfigDialog
{
    Q_OBJECT
public:
    frmTime(Configuration& config, Prompter& prompter, QWidget* parent = nullptr);

    void cmdOK_Click();
    void cmdCancel_Click() { close(); }
    void cmdApply_Click();
    void cmdPlay_Click(int index);
    void cmdSound_Click(int index);

protected:
    void closing() override;

private:
    void showModel();

    Configuration& m_config;
    bool m_save = false;
    std::array<QLineEdit*, TimeSchedule::kRows> m_txtBeginTime{};
    std::array<QLineEdit*, TimeSchedule::kRows> m_txtEndTime{};
    std::array<QPushButton*, TimeSchedule::kRows> m_cmdPlay{};
    std::array<QCheckBox*, 7> m_chkDay{}; // Monday first
};
