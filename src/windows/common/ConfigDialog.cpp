/*
 * A base for settings dialogs that builds the shared parts (a title, OK and Exit buttons, and
 * check boxes bound to stored bytes) and sends every way of closing through finish(). finish()
 * runs the subclass's closing() once. If closing() leaves m_waiting set, m_finished is cleared
 * again, so closeEvent ignores the close and done() returns without closing. Once a close has run
 * to its end, m_finished stays true, so a later close event or done() call goes straight through
 * without running closing() a second time.
 */
#include "windows/common/ConfigDialog.h"

#include "platform/Prompter.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

void roomForToneMarks(QLabel* label)
{
    // The label gets a top margin of a third of its font height, for example 6 px for an 18 px
    // font.
    label->setContentsMargins(0, label->fontMetrics().height() / 3, 0, 0);
}

QString controlName(const char* name, int i)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i);
}

// m_prompter is a reference, so the Prompter must outlive the dialog.
ConfigDialog::ConfigDialog(Prompter& prompter, QWidget* parent) : QDialog(parent), m_prompter(prompter) {}

QLabel* ConfigDialog::addTitle(QBoxLayout* layout, const QString& text)
{
    auto* title = new QLabel(text, this);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont big = title->font();
    big.setBold(true);
    // The title font is 1.3 times the label's size, for example 10 pt becomes 13 pt.
    big.setPointSizeF(big.pointSizeF() * 1.3);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    roomForToneMarks(title);
    layout->addWidget(title);
    return title;
}

QHBoxLayout* ConfigDialog::closeButtons(const QString& okText, const QString& exitText)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (const auto& [text, name] : {std::pair{okText, "cmdOK"}, std::pair{exitText, "cmdExit"}}) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        // Both buttons call QWidget::close, not done(), so their clicks reach closeEvent. OK and
        // Exit therefore close alike, and the subclass's closing() decides what is kept.
        connect(b, &QPushButton::clicked, this, &QWidget::close);
        buttons->addWidget(b);
    }
    return buttons;
}

QCheckBox* ConfigDialog::checkBox(QWidget* parent, const QString& text, const QString& name,
                                  std::function<quint8&()> state)
{
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(name);
    // Stored values above 2 are clamped to 2 before the cast, so the cast always gets a value from
    // 0 to 2.
    c->setCheckState(Qt::CheckState(std::min<int>(state(), 2)));
    // Each click writes 0 or 1 through the accessor at once, so the model changes before the
    // dialog closes.
    connect(c, &QCheckBox::clicked, this, [state](bool on) { state() = on ? 1 : 0; });
    return c;
}

void ConfigDialog::reportSaveFailure(const QString& file, const QString& why)
{
    m_prompter.message(this, Prompter::Kind::Warning, windowTitle(),
                       tr("Could not save %1: %2\nThe settings stay in use and are saved again when this "
                          "window is next closed.")
                           .arg(file, why));
}

// Both whenMayReplace and closeFile ask with this text.
QString ConfigDialog::replaceQuestion(const QString& file, const QString& why) const
{
    return tr("%1 could not be read whole when this window opened (%2), so it shows "
              "only what could be read of it.\nReplace the file with these settings?")
        .arg(file, why);
}

void ConfigDialog::finish()
{
    // This guard stops a second close after a completed one from running closing() again.
    if (m_finished)
        return;
    m_finished = true;
    // The flag is cleared first, so only a question raised by this run of closing() keeps the
    // dialog open.
    m_waiting = false;
    closing();
    // A question is open: the dialog stays until it is answered, and then closes again.
    if (m_waiting)
        m_finished = false;
}

void ConfigDialog::closeEvent(QCloseEvent* event)
{
    finish();
    if (!m_finished) {
        // Ignoring the event keeps the window open while the question waits.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ConfigDialog::done(int result)
{
    finish();
    // Returning without QDialog::done leaves the dialog shown. This covers accept, reject and
    // Escape.
    if (!m_finished)
        return;
    QDialog::done(result);
    // A dialog closed by accept or reject is hidden only; it must be gone so the next use starts afresh.
    if (testAttribute(Qt::WA_DeleteOnClose))
        deleteLater();
}
