#pragma once

#include "branch/Branch.h"
#include "core/AppContext.h"
#include "windows/common/WindowRegistry.h"
#include "windows/main/frmReset.h"

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QLineEdit;
class MainMenus;
class PasswordGate;
class frmPassWord;

// The operator's console, a view of the running branch: counts, presence marks, key locks, the status
// line, and Start/Stop/Reset/Exit turned into the branch's intents. Closing it unloads the branch.
class frmMain : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int kTables = 4;
    static constexpr int kLockRows = 18;

    // Without a branch (tests of the window alone) the buttons only log.
    explicit frmMain(AppContext& ctx, Branch* branch = nullptr, QWidget* parent = nullptr);
    ~frmMain() override;

    AppContext& context() { return m_ctx; }
    Branch* branch() const { return m_branch; }

    // Captions, the title picture and empty counts, as the window first shows itself.
    void prepare();

    void Command4_Click(); // Start
    void cmdStop_Click();
    void cmdReset_Click();
    void cmdExit_Click();

    // The status line at the bottom of the window, composed in one place from its parts: the latest
    // message (what went wrong, or right again), the controller link (stopped, polling, line lost) and the
    // sound. A part set to empty drops out. Too long a line is cut with "..." and shown whole as a tooltip.
    using StatusPart = ::StatusPart;
    void setStatus(StatusPart part, const QString& text);
    void showStatus(const QString& text) { setStatus(StatusPart::Message, text); }
    // The whole status line.
    QString statusText() const;
    // Copies the key locks of the state into the check boxes.
    void refreshLocks();

    QLabel* lblTable(int i) const { return m_lblTable[i]; }
    QLabel* lblDone(int i) const { return m_lblDone[i]; }
    QCheckBox* Check1(int i) const { return m_Check1[i]; }
    QLabel* lblMain(int i) const { return m_lblMain[i]; }
    QCheckBox* chkMain(int i) const { return m_chkMain[i]; }
    QLabel* lblRemain(int i) const { return m_lblRemain[i]; }
    QCheckBox* chkLock(int i) const { return m_chkLock[i]; }
    QCheckBox* optLock() const { return m_optLock; }
    QLabel* lblSum() const { return m_lblSum; }
    frmReset* resetDialog() const { return m_frmReset; }
    WindowRegistry& windows() { return m_windows; }

    // Buttons and hidden maintenance controls, for the subsystems that act on them.
    QPushButton* button(const QString& objectName) const;
    QLineEdit* textBox(const QString& objectName) const;
    QLabel* Label1() const { return m_Label1; }
    QLabel* Label2() const { return m_Label2; }
    // The hidden maintenance controls, in the order the reveal toggles them.
    QList<QWidget*> maintenanceControls() const { return m_maintenance; }
    // Beside them (shown and hidden with them): the password-guarded way back from a Reset.
    QPushButton* cmdRestoreDay() const { return m_cmdRestoreDay; }
    void cmdRestoreDay_Click();

    // The activate handler: unless optLock is ticked, unlocks every key and sets testCount to 5.
    void Form_Activate();
    // Maintenance reveal: toggles the hidden controls and says whether a password is set.
    void Label2_Click();
    void Image1_Click();
    QLabel* Image1() const { return m_Image1; }
    qint16 testCount() const { return m_ctx.hall.testCount; }

    // Opens a registered window (nullptr when no subsystem provides it). A modal one blocks the rest of
    // the program until it closes, without blocking the caller; its closing counts as an activation.
    QWidget* showWindow(const QString& name, bool modal);
    // Shows the password prompt (modal) and runs onPass only when it closes with the right password.
    void askPassword(std::function<void()> onPass);
    // The open password prompt, if any.
    frmPassWord* passwordPrompt() const;
    PasswordGate& password() { return *m_password; }
    MainMenus& menus() { return *m_menus; }

    // Waiting counts per keypad and served counts per table, from the queues.
    void refreshCounts();
    bool closing() const { return m_closing; }
    // The day file could not be written when the window was unloaded.
    bool exitSaveFailed() const { return m_exitSaveFailed; }

signals:
    // The window has been unloaded: the day is saved and the port closed; the process is to end.
    void unloaded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    void showResetDialog();
    // Puts a dialog in the middle of this window, where the operator looks.
    void centreOver(QWidget* dialog);

    AppContext& m_ctx;
    Branch* m_branch = nullptr;
    bool m_closing = false;
    bool m_exitSaveFailed = false;
    QLabel* m_imgTitle = nullptr;
    std::array<QLabel*, kTables + 1> m_lblTable{};
    std::array<QLabel*, kTables + 1> m_lblDone{};
    std::array<QCheckBox*, kTables + 1> m_Check1{};
    std::array<QLabel*, 2> m_lblMain{};
    std::array<QCheckBox*, 2> m_chkMain{};
    std::array<QLabel*, kLockRows + 1> m_lblRemain{};
    std::array<QCheckBox*, kLockRows + 1> m_chkLock{};
    QCheckBox* m_optLock = nullptr;
    QLabel* m_lblSum = nullptr;
    QLabel* m_lblTotal = nullptr;
    QPushButton* m_Command4 = nullptr;
    QPushButton* m_cmdStop = nullptr;
    QPushButton* m_cmdReset = nullptr;
    QPushButton* m_cmdExit = nullptr;
    QLabel* m_Label1 = nullptr;
    QLabel* m_Label2 = nullptr;
    QLabel* m_Image1 = nullptr;
    QList<QWidget*> m_maintenance;
    QPushButton* m_cmdRestoreDay = nullptr;
    std::unique_ptr<PasswordGate> m_password;
    MainMenus* m_menus = nullptr;
    QPointer<frmPassWord> m_prompt;
    WindowRegistry m_windows;
    QPointer<frmReset> m_frmReset;
    std::array<QString, 3> m_status;
    // The branch said its line stopped or would not start (not merely that a port failed to open at load,
    // before any start).
    bool m_linkStopped = false;
    QLabel* m_statusLabel = nullptr;
};
