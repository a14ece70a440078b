#pragma once

#include "core/PortSettings.h"
#include "platform/SerialDevices.h"

#include <QDialog>

#include <functional>
#include <map>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class Prompter;
class mComm;

// The main window's title shows whether the port is open, and which one.
void SetCommStatu(QWidget& mainWindow, const mComm& comm, const PortSettings& port);

// The port options: choose port and speed, apply, connect and disconnect. Beside the COM numbers it lists
// the serial ports that exist, so that a COM number can be given one of them (a USB adapter).
class frmOptions : public QDialog
{
    Q_OBJECT
public:
    frmOptions(mComm& comm, PortSettings& port, Prompter& prompter, std::function<void()> setCommStatu,
               QWidget* parent = nullptr);
    ~frmOptions() override;

    QComboBox* cboPort() const { return m_cboPort; }
    QComboBox* cboSpeed() const { return m_cboSpeed; }
    QPushButton* cmdConnect() const { return m_cmdConnect; }
    QPushButton* cmdApply() const { return m_cmdApply; }
    QComboBox* cboDevice() const { return m_cboDevice; }
    QLabel* lblPortError() const { return m_lblPortError; }

    // Fills the device list with these ports (the dialog reads the system's list when it loads).
    void showDevices(const std::vector<SerialPortEntry>& ports);

    void cmdApply_Click();
    void cmdConnect_Click();
    void cmdCheck_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void Form_Load();
    void selectSaved();
    void restoreSaved();
    QString cannotOpenText() const;
    void selectDevice();
    void onDeviceChosen(int index);
    void showOpenResult(bool opened);

    mComm& m_comm;
    PortSettings& m_port;
    Prompter& m_prompter;
    std::function<void()> m_setCommStatu;
    int m_savedPort = 0;
    int m_savedSpeed = 0;
    std::map<qint32, QString> m_savedDevices;
    std::vector<SerialPortEntry> m_ports;
    QComboBox* m_cboPort = nullptr;
    QComboBox* m_cboDevice = nullptr;
    QLabel* m_lblPortError = nullptr;
    QComboBox* m_cboSpeed = nullptr;
    QPushButton* m_cmdConnect = nullptr;
    QPushButton* m_cmdApply = nullptr;
};
