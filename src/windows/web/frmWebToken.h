#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class WindowRegistry;

// The web page's token, for the branch's network: shown so the operator can copy it into a manager's
// bookmark, and renewed when it may have leaked (the old one stops working at once). Opened behind the
// installation password.
class frmWebToken : public QDialog
{
    Q_OBJECT
public:
    explicit frmWebToken(QString dataDir, QWidget* parent = nullptr);

private:
    void show(const QByteArray& token, const QString& error);

    QString m_dataDir;
    QLineEdit* m_txtToken = nullptr;
    QLabel* m_lblStatus = nullptr;
};

// Adds "frmWebToken" for the data directory's token.
void registerWebWindows(WindowRegistry& windows, const QString& dataDir);
