/*
 * Shows the web page token kept in the data directory and lets the operator renew it. The
 * constructor builds the read-only token field, a status line and Close and Renew buttons, then
 * calls WebToken::ensure. Renew calls WebToken::renew instead, and both results go through show,
 * which writes the token and any error. registerWebWindows adds a factory under "frmWebToken" that
 * opens this dialog for the captured directory.
 */
#include "windows/web/frmWebToken.h"

#include "core/WebToken.h"
#include "windows/common/WindowRegistry.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmWebToken::frmWebToken(QString dataDir, QWidget* parent) : QDialog(parent), m_dataDir(std::move(dataDir))
{
    setObjectName(QStringLiteral("frmWebToken"));
    setWindowTitle(tr("Web page token"));
    auto* layout = new QVBoxLayout(this);
    auto* about = new QLabel(tr("Managers open the dashboard from the branch's network with this token: "
                                "http://ADDRESS:PORT/?token=TOKEN. The TV page (/tv) needs none."),
                             this);
    about->setWordWrap(true);
    layout->addWidget(about);
    m_txtToken = new QLineEdit(this);
    m_txtToken->setObjectName(QStringLiteral("txtToken"));
    m_txtToken->setReadOnly(true);
    // The field is wide enough for 66 '0' characters.
    m_txtToken->setMinimumWidth(m_txtToken->fontMetrics().horizontalAdvance(QString(66, QLatin1Char('0'))));
    layout->addWidget(m_txtToken);
    m_lblStatus = new QLabel(this);
    m_lblStatus->setObjectName(QStringLiteral("lblStatus"));
    m_lblStatus->setWordWrap(true);
    layout->addWidget(m_lblStatus);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* renew = buttons->addButton(tr("&Renew"), QDialogButtonBox::ActionRole);
    renew->setObjectName(QStringLiteral("cmdRenew"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    connect(renew, &QPushButton::clicked, this, [this] {
        QString error;
        const QByteArray token = WebToken::renew(m_dataDir, &error);
        show(token, error);
        // The renewed note is shown only when renew returned a token.
        if (!token.isEmpty())
            m_lblStatus->setText(tr("Renewed: the old token no longer opens the dashboard."));
    });
    layout->addWidget(buttons);
    QString error;
    const QByteArray token = WebToken::ensure(m_dataDir, &error);
    show(token, error);
}

void frmWebToken::show(const QByteArray& token, const QString& error)
{
    m_txtToken->setText(QString::fromLatin1(token));
    // The token is selected in full so that it can be copied at once.
    m_txtToken->selectAll();
    m_lblStatus->setText(error.isEmpty() ? QString() : tr("The token could not be written: %1").arg(error));
}

void registerWebWindows(WindowRegistry& windows, const QString& dataDir)
{
    // The directory is captured by value, so each window the registry opens uses the same
    // directory.
    windows.add(QStringLiteral("frmWebToken"),
                [dataDir](QWidget* parent) { return new frmWebToken(dataDir, parent); });
}
