#include "platform/gui/QtPrompter.h"

#include "platform/LogPrompter.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

namespace {
bool canShow()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}
} // namespace

Prompter::Answer QtPrompter::message(QWidget* parent, Kind kind, const QString& title, const QString& text,
                                     bool withCancel)
{
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (kind) {
    case Kind::Plain:
        icon = QMessageBox::NoIcon;
        break;
    case Kind::Information:
        icon = QMessageBox::Information;
        break;
    case Kind::Warning:
        icon = QMessageBox::Warning;
        break;
    case Kind::Critical:
        icon = QMessageBox::Critical;
        break;
    case Kind::Question:
        icon = QMessageBox::Question;
        buttons = QMessageBox::Yes | QMessageBox::No;
        break;
    }
    if (withCancel)
        buttons |= QMessageBox::Cancel;
    if (!canShow())
        return LogPrompter().message(parent, kind, title, text, withCancel);
    if (buttons == QMessageBox::Ok) {
        // Nothing to choose: the box opens without a nested event loop, so no frame of the controller is
        // ever handled under the stack of the click that showed it, and the caller goes on at once.
        auto* box = new QMessageBox(icon, title, text, buttons, parent);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
        box->show();
        return Answer::Ok;
    }
    QMessageBox box(icon, title, text, buttons, parent);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    default:
        return Answer::Ok;
    }
}

QString QtPrompter::openFile(QWidget* parent, const QString& title, const QString& dir, const QString& filter)
{
    if (!canShow())
        return QString();
    return QFileDialog::getOpenFileName(parent, title, dir, filter);
}
