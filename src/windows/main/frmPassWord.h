#pragma once

#include <QDialog>

class PasswordGate;
class Prompter;
class QLabel;
class QLineEdit;
class QPushButton;
class frmCHPW;

// The password prompt in front of a configuration dialog. It closes itself accepted when the entry is
// right; a wrong entry is refused and may be tried again; the close box leaves PassOK false.
class frmPassWord : public QDialog
{
    Q_OBJECT
public:
    frmPassWord(PasswordGate& gate, Prompter& prompter, QWidget* parent = nullptr);

    bool PassOK() const { return m_PassOK; }
    void cmdOK_Click();
    // Opens the change window (modal); the prompt stays open behind it.
    frmCHPW* cmdChP_Click();

private:
    PasswordGate& m_gate;
    Prompter& m_prompter;
    bool m_PassOK = false;
    QLineEdit* m_txtPassword;
};

// Replaces the password: old, new and confirmation; every outcome of OK closes the window.
class frmCHPW : public QDialog
{
    Q_OBJECT
public:
    frmCHPW(PasswordGate& gate, Prompter& prompter, QWidget* parent = nullptr);

    void cmdOK_Click();
    void cmdCancel_Click();

private:
    PasswordGate& m_gate;
    Prompter& m_prompter;
    QLineEdit* m_txtOld;
    QLineEdit* m_txtNew;
    QLineEdit* m_txtConfirm;
};
