/*
 * Declares the port options dialog, which works on the caller's mComm and PortSettings and reports
 * through a Prompter. It keeps the widgets it builds, plus the saved port and speed indices, as
 * its own members. Whenever the port's state changes, the main window's title can be refreshed
 * through the setCommStatu callback given to the constructor.
 */
#pragma once

#include <QDialog>

#include <functional>

class QComboBox;
class QPushButton;
class Prompter;
class mComm;
struct PortSettings;

// The main window's title shows whether the port is open, and which one.
void SetCommStatu(QWidget& mainWindow, const mComm& comm, const PortSettings& port);

// The port options: choose port and speed, apply, connect and disconnect.
class frmOptions : public QDialog
{
    Q_OBJECT
public:
    // The dialog keeps comm, port and prompter as references, so all three must outlive it. The
    // callback is stored as a copy.
    frmOptions(mComm& comm, PortSettings& port, Prompter& prompter, std::function<void()> setCommStatu,
               QWidget* parent = nullptr);
    ~frmOptions() override;

    QComboBox* cboPort() const { return m_cboPort; }
    QComboBox* cboSpeed() const { return m_cboSpeed; }
    QPushButton* cmdConnect() const { return m_cmdConnect; }
    QPushButton* cmdApply() const { return m_cmdApply; }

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

    mComm& m_comm;
    PortSettings& m_port;
    Prompter& m_prompter;
    std::function<void()> m_setCommStatu;
    int m_savedPort = 0;
    int m_savedSpeed = 0;
    QComboBox* m_cboPort = nullptr;
    QComboBox* m_cboSpeed = nullptr;
    QPushButton* m_cmdConnect = nullptr;
    QPushButton* m_cmdApply = nullptr;
};
