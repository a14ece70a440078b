/*
 * Builds the password prompt and the change-password window, which share two helpers: one for
 * masked text boxes and one for buttons that never act as the default. The prompt asks the
 * PasswordGate to check the entry. On a match it sets PassOK and closes accepted; otherwise it
 * shows a message and clears the box for another try. Its Change button opens frmCHPW as a
 * self-deleting child. frmCHPW passes the old, new and confirmation entries to the gate, clears
 * all three, reports the outcome and closes whatever the result.
 */
#include "windows/main/frmPassWord.h"

#include "core/PasswordGate.h"
#include "platform/Prompter.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Makes a password-echo text box owned by the parent, named so that it can be found by its object
// name.
QLineEdit* maskedEntry(const QString& name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setEchoMode(QLineEdit::Password);
    // One "*" per typed character, whatever the style's own mask is.
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    edit->setMinimumWidth(180);
    return edit;
}

// Makes a button owned by the parent and named for lookup, which a press of Enter cannot trigger.
QPushButton* plainButton(const QString& caption, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Enter is handled by the text boxes; a default button would act on it a second time.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

// Titles every message box here with the application name held by QCoreApplication.
QString appTitle()
{
    return QCoreApplication::applicationName();
}
} // namespace

// The prompt is modal, and pressing Enter in the text box runs the same check as OK.
frmPassWord::frmPassWord(PasswordGate& gate, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_gate(gate), m_prompter(prompter)
{
    setObjectName(QStringLiteral("frmPassWord"));
    setWindowTitle(QStringLiteral("Enter your password"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* lblPrompt = new QLabel(QStringLiteral("Enter your password:"), this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    layout->addWidget(lblPrompt);
    m_txtPassword = maskedEntry(QStringLiteral("txtPassword"), this);
    layout->addWidget(m_txtPassword);

    // An empty support line from the gate is replaced by a translatable fallback, so the label
    // never ends after the colon.
    QString support = gate.supportLine();
    if (support.isEmpty())
        support = tr("your installer");
    auto* lblSupport =
        new QLabel(QStringLiteral("Forgot password, please call:") + QLatin1Char(' ') + support, this);
    lblSupport->setObjectName(QStringLiteral("lblSupport"));
    // Plain text, so whatever the gate's support line holds is shown literally and never read as
    // rich text.
    lblSupport->setTextFormat(Qt::PlainText);
    layout->addWidget(lblSupport);

    auto* buttons = new QHBoxLayout;
    auto* cmdOK = plainButton(QStringLiteral("OK"), QStringLiteral("cmdOK"), this);
    auto* cmdChP = plainButton(QStringLiteral("Change"), QStringLiteral("cmdChP"), this);
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdChP);
    layout->addLayout(buttons);

    connect(cmdOK, &QPushButton::clicked, this, &frmPassWord::cmdOK_Click);
    connect(cmdChP, &QPushButton::clicked, this, &frmPassWord::cmdChP_Click);
    connect(m_txtPassword, &QLineEdit::returnPressed, this, &frmPassWord::cmdOK_Click);
    m_txtPassword->setFocus();
}

void frmPassWord::cmdOK_Click()
{
    const QString entry = m_txtPassword->text();
    // Cleared before each check, so a failed try leaves PassOK false even if it was set earlier.
    m_PassOK = false;
    if (m_gate.check(entry)) {
        m_PassOK = true;
        // The entry is wiped before accept(), so the password does not stay in the widget
        // afterwards.
        m_txtPassword->clear();
        accept();
        return;
    }
    // A wrong entry leaves the dialog open; the box is cleared and focused again for the next try.
    m_prompter.message(this, Prompter::Kind::Plain, appTitle(), QStringLiteral("Incorrect Password"));
    m_txtPassword->clear();
    m_txtPassword->setFocus();
}

frmCHPW* frmPassWord::cmdChP_Click()
{
    // The window is a child of the prompt and is freed when it closes. show() returns at once, so
    // the caller gets the pointer while the window is still open; setModal(true) in its
    // constructor blocks the prompt behind it.
    auto* w = new frmCHPW(m_gate, m_prompter, this);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    return w;
}

frmCHPW::frmCHPW(PasswordGate& gate, Prompter& prompter, QWidget* parent)
    : QDialog(parent), m_gate(gate), m_prompter(prompter)
{
    setObjectName(QStringLiteral("frmCHPW"));
    setWindowTitle(QStringLiteral("Change password"));
    setModal(true);

    auto* grid = new QGridLayout(this);
    m_txtOld = maskedEntry(QStringLiteral("txtOld"), this);
    m_txtNew = maskedEntry(QStringLiteral("txtNew"), this);
    m_txtConfirm = maskedEntry(QStringLiteral("txtConfirm"), this);
    // Caption and text box pairs placed by the loop below at grid rows 0 to 2. That leaves row at
    // 3, where the button row spans both columns.
    const std::pair<const char*, QLineEdit*> rows[] = {
        {"Old password:", m_txtOld}, {"New password:", m_txtNew}, {"Confirm:", m_txtConfirm}};
    int row = 0;
    for (const auto& [caption, edit] : rows) {
        grid->addWidget(new QLabel(QLatin1String(caption), this), row, 0);
        grid->addWidget(edit, row, 1);
        ++row;
    }
    auto* buttons = new QHBoxLayout;
    auto* cmdOK = plainButton(QStringLiteral("OK"), QStringLiteral("cmdOK"), this);
    auto* cmdCancel = plainButton(QStringLiteral("Cancel"), QStringLiteral("cmdCancel"), this);
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    grid->addLayout(buttons, row, 0, 1, 2);

    // Enter moves the focus from old to new to confirm, and Enter in the confirm box submits.
    connect(m_txtOld, &QLineEdit::returnPressed, m_txtNew, qOverload<>(&QWidget::setFocus));
    connect(m_txtNew, &QLineEdit::returnPressed, m_txtConfirm, qOverload<>(&QWidget::setFocus));
    connect(m_txtConfirm, &QLineEdit::returnPressed, this, &frmCHPW::cmdOK_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmCHPW::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmCHPW::cmdCancel_Click);
    m_txtOld->setFocus();
}

void frmCHPW::cmdOK_Click()
{
    // The gate alone decides the outcome; this window only reports it.
    const auto result = m_gate.change(m_txtOld->text(), m_txtNew->text(), m_txtConfirm->text());
    // All three boxes are cleared before any message is shown, whatever the outcome.
    for (QLineEdit* edit : {m_txtOld, m_txtNew, m_txtConfirm})
        edit->clear();
    switch (result) {
    case PasswordGate::Change::ConfirmMismatch:
        m_prompter.message(this, Prompter::Kind::Critical, appTitle(),
                           QStringLiteral("New password in confirm incorrect"));
        break;
    case PasswordGate::Change::WrongOld:
        m_prompter.message(this, Prompter::Kind::Critical, appTitle(),
                           QStringLiteral("New password in invalid"));
        break;
    case PasswordGate::Change::StoreFailed:
        m_prompter.message(this, Prompter::Kind::Critical, appTitle(),
                           tr("The new password could not be stored; the old one still holds."));
        break;
    case PasswordGate::Change::Changed:
        m_prompter.message(this, Prompter::Kind::Information, appTitle(), QStringLiteral("New Password OK"));
        break;
    }
    // Each result closes the window, failures included, so a second attempt means pressing Change
    // again.
    accept();
}

void frmCHPW::cmdCancel_Click()
{
    reject();
}
