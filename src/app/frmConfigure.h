#pragma once

#include "boardtext/VniText.h"
#include "core/HallState.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class Clock;
class Configuration;
class PasswordGate;
class Prompter;
class QPushButton;
class SettingsStore;
class VoiceSystem;

// The configuration windows on a data directory without the hall (quvelcall --configure): what a branch
// PC running the service needs to be set up. Each window writes its file when it closes, as in the
// program; a service running on the same directory takes the file by itself. The installation's
// password guards the windows, as in the program.
class frmConfigure : public QWidget
{
    Q_OBJECT
public:
    frmConfigure(const QString& dataDir, Clock& clock, SettingsStore& settings, Prompter& prompter,
                 QWidget* parent = nullptr);
    ~frmConfigure() override;

    // Opens one of the windows by its name (frmGroups, frmTable, frmStair, frmTime, frmTitle, frmSound,
    // frmMsg, frmCHPW); the one already open comes to the front. Null until the password was given.
    QWidget* open(const QString& name);
    bool unlocked() const { return m_unlocked; }
    // The password prompt (shown at once when a password is set).
    QWidget* passwordPrompt() const { return m_prompt; }

signals:
    // Every window has closed and written its file: the program may end.
    void finished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void unlock();

    QString m_dataDir;
    Clock& m_clock;
    Prompter& m_prompter;
    HallState m_hall;
    VniTable m_vni;
    std::unique_ptr<Configuration> m_config;
    std::unique_ptr<VoiceSystem> m_voice;
    std::unique_ptr<PasswordGate> m_password;
    std::map<QString, std::function<QWidget*(QWidget*)>> m_makers;
    std::map<QString, QPointer<QWidget>> m_open;
    std::map<QString, QPushButton*> m_buttons;
    QPointer<QWidget> m_prompt;
    bool m_unlocked = false;
};
