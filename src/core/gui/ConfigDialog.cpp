/*
 * Runs the subclass's closing() exactly once, from whichever of closeEvent and done comes first.
 * Also reports failed saves through the Prompter, under the dialog's title.
 */
#include "core/gui/ConfigDialog.h"

#include "platform/Prompter.h"

#include <QCloseEvent>
#include <QLabel>

void roomForToneMarks(QLabel* label)
{
    // Adds a top margin of a third of the line height, rounded down: 6 pixels for an 18-pixel
    // font.
    label->setContentsMargins(0, label->fontMetrics().height() / 3, 0, 0);
}

ConfigDialog::ConfigDialog(Prompter& prompter, QWidget* parent) : QDialog(parent), m_prompter(prompter) {}

void ConfigDialog::reportSaveFailure(const QString& file, const QString& why)
{
    m_prompter.message(this, Prompter::Kind::Warning, windowTitle(),
                       tr("Could not save %1: %2\nThe settings stay in use and are saved again when this "
                          "window is next closed.")
                           .arg(file, why));
}

void ConfigDialog::finish()
{
    // One close can pass through both closeEvent and done. The flag makes the later call do
    // nothing, so the settings are saved or dropped only once.
    if (m_finished)
        return;
    m_finished = true;
    closing();
}

void ConfigDialog::closeEvent(QCloseEvent* event)
{
    finish();
    QDialog::closeEvent(event);
}

void ConfigDialog::done(int result)
{
    finish();
    QDialog::done(result);
    // A dialog closed by accept or reject is hidden only; it must be gone so the next use starts afresh.
    if (testAttribute(Qt::WA_DeleteOnClose))
        deleteLater();
}
