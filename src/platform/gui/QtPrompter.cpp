#include "platform/gui/QtPrompter.h"

#include "platform/Logging.h"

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
    if (!canShow()) {
        // Without a screen nobody could answer: the message goes to the log and the safe answer is taken
        // (no replacement, no change), so the program neither hangs nor acts unasked.
        qCWarning(lcCore).noquote() << "message (no screen to show it):" << title << "-" << text;
        if (kind == Kind::Question)
            return withCancel ? Answer::Cancel : Answer::No;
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
