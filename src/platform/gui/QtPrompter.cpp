/*
 * Shows Qt message boxes and file dialogs without blocking the caller. Each box or dialog is modal
 * to the asking window, or to the application when there is none. Each one frees itself once
 * closed and hands its answer to a callback from its finished signal. A callback is dropped when a
 * given asker has been destroyed meanwhile. On the offscreen and minimal platforms every call goes
 * to LogPrompter instead.
 */
#include "platform/gui/QtPrompter.h"

#include "platform/LogPrompter.h"
#include "platform/Logging.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>

namespace {
// The offscreen and minimal platforms have no screen a user could see, so a box there would wait
// for nobody; every other platform name counts as showable.
bool canShow()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

QMessageBox::Icon iconOf(Prompter::Kind kind)
{
    switch (kind) {
    case Prompter::Kind::Plain:
        return QMessageBox::NoIcon;
    case Prompter::Kind::Information:
        return QMessageBox::Information;
    case Prompter::Kind::Warning:
        return QMessageBox::Warning;
    case Prompter::Kind::Critical:
        return QMessageBox::Critical;
    case Prompter::Kind::Question:
        return QMessageBox::Question;
    }
    // Reached only when kind holds a value outside the listed enumerators.
    return QMessageBox::Information;
}

QMessageBox::StandardButtons buttonsOf(Prompter::Kind kind, bool withCancel)
{
    // Question gets Yes and No, and every other kind a single Ok; for example, Warning with
    // withCancel gives Ok|Cancel.
    QMessageBox::StandardButtons buttons =
        kind == Prompter::Kind::Question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok;
    if (withCancel)
        buttons |= QMessageBox::Cancel;
    return buttons;
}

// The box's window-modal parent: the asking window, or none (then the box is modal to the application).
QMessageBox* openBox(QObject* parent, Prompter::Kind kind, const QString& title, const QString& text,
                     bool withCancel)
{
    auto* window = qobject_cast<QWidget*>(parent);
    auto* box = new QMessageBox(iconOf(kind), title, text, buttonsOf(kind, withCancel), window);
    // The box frees itself when closed, so no caller has to keep or delete it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    return box;
}
} // namespace

Prompter::Answer QtPrompter::message(QWidget* parent, Kind kind, const QString& title, const QString& text,
                                     bool withCancel, const QString& detail)
{
    if (!canShow())
        return LogPrompter().message(parent, kind, title, text, withCancel, detail);
    // Anything but a lone Ok needs a choice: a Question without cancel gives Yes|No, the box still
    // appears through ask with an empty callback, and the caller gets No at once.
    if (buttonsOf(kind, withCancel) != QMessageBox::Ok) {
        // Nobody waits here for a choice: the box is shown and the caller gets the safe answer.
        qCWarning(lcCore).noquote() << "a question asked as a notice, taken as no:" << title;
        ask(parent, kind, title, text, withCancel, [](Answer) {});
        return withCancel ? Answer::Cancel : Answer::No;
    }
    QMessageBox* box = openBox(parent, kind, title, text, withCancel);
    box->setInformativeText(detail); // in view at once, not behind a Details button
    box->show();
    // Ok is returned as soon as the box shows; the box lives on until the user closes it.
    return Answer::Ok;
}

void QtPrompter::chooseSaveFile(QObject* parent, const QString& title, const QString& suggested,
                                const QString& filter, ThenFile then)
{
    if (!canShow()) {
        LogPrompter().chooseSaveFile(parent, title, suggested, filter, std::move(then));
        return;
    }
    auto* window = qobject_cast<QWidget*>(parent);
    auto* dialog = new QFileDialog(window, title, suggested, filter);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // The suggestion is also selected, so its name stands in the file field; an empty one leaves
    // the dialog's own default.
    if (!suggested.isEmpty())
        dialog->selectFile(suggested);
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, guarded = parent != nullptr, asker = QPointer<QObject>(parent),
                      then = std::move(then)](int result) {
                         // deleteLater, not delete: the dialog is still inside its finished
                         // signal, and its selectedFiles are read below.
                         dialog->deleteLater();
                         // guarded records that an asker was given; if that object was destroyed
                         // meanwhile, then is never called, since it may refer to it. A null
                         // parent never cancels the callback.
                         if (guarded && !asker)
                             return;
                         const QStringList files = dialog->selectedFiles();
                         // Accepted with a file gives that file's path; a cancel, or no file at
                         // all, gives an empty string.
                         then(result == QDialog::Accepted && !files.isEmpty() ? files.first() : QString());
                     });
    dialog->open();
}

void QtPrompter::ask(QObject* parent, Kind kind, const QString& title, const QString& text, bool withCancel,
                     Then then)
{
    if (!canShow()) {
        LogPrompter().ask(parent, kind, title, text, withCancel, std::move(then));
        return;
    }
    QMessageBox* box = openBox(parent, kind, title, text, withCancel);
    // A box closed without a button (its window's close box) is the safe answer, never a yes.
    const Answer fallback = kind == Kind::Question ? (withCancel ? Answer::Cancel : Answer::No) : Answer::Ok;
    // The finished result code is ignored; the clicked button decides the answer.
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, guarded = parent != nullptr, asker = QPointer<QObject>(parent), fallback,
                      then = std::move(then)](int) {
                         if (guarded && !asker)
                             return;
                         Answer answer = fallback;
                         // When no standard button was clicked, the default branch keeps the
                         // fallback.
                         switch (box->standardButton(box->clickedButton())) {
                         case QMessageBox::Yes:
                             answer = Answer::Yes;
                             break;
                         case QMessageBox::No:
                             answer = Answer::No;
                             break;
                         case QMessageBox::Cancel:
                             answer = Answer::Cancel;
                             break;
                         case QMessageBox::Ok:
                             answer = Answer::Ok;
                             break;
                         default:
                             break;
                         }
                         then(answer);
                     });
    // open() shows the box modally without a nested event loop, so ask returns at once and the
    // answer arrives only through then.
    box->open();
}

namespace {
void openFileDialog(QObject* parent, const QString& title, const QString& dir, const QString& filter,
                    QFileDialog::FileMode mode, Prompter::ThenFile then)
{
    auto* window = qobject_cast<QWidget*>(parent);
    auto* dialog = new QFileDialog(window, title, dir, filter);
    dialog->setFileMode(mode);
    // ShowDirsOnly hides plain files when a folder is being chosen.
    if (mode == QFileDialog::Directory)
        dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, guarded = parent != nullptr, asker = QPointer<QObject>(parent),
                      then = std::move(then)](int result) {
                         // Closed by accept or reject, a dialog is hidden only.
                         dialog->deleteLater();
                         if (guarded && !asker)
                             return;
                         const QStringList files = dialog->selectedFiles();
                         then(result == QDialog::Accepted && !files.isEmpty() ? files.first() : QString());
                     });
    dialog->open();
}
} // namespace

void QtPrompter::chooseFile(QObject* parent, const QString& title, const QString& dir, const QString& filter,
                            ThenFile then)
{
    if (!canShow()) {
        LogPrompter().chooseFile(parent, title, dir, filter, std::move(then));
        return;
    }
    // ExistingFile lets only a file that already exists be chosen.
    openFileDialog(parent, title, dir, filter, QFileDialog::ExistingFile, std::move(then));
}

void QtPrompter::chooseFolder(QObject* parent, const QString& title, const QString& dir, ThenFile then)
{
    if (!canShow()) {
        LogPrompter().chooseFolder(parent, title, dir, std::move(then));
        return;
    }
    // A folder choice needs no filter, so an empty one is passed.
    openFileDialog(parent, title, dir, QString(), QFileDialog::Directory, std::move(then));
}
