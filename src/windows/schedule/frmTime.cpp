/*
 * Builds the dialog that edits the configuration's time schedule: per schedule row a begin and an
 * end time field with Browse and Play buttons, then seven open-day boxes and OK, Cancel and Apply.
 * Each edit is written straight into m_config.schedule() as it happens, so the model holds the
 * pending state and the widgets only mirror it. showModel copies the model into the widgets after
 * construction and after Apply has saved and reloaded the file. OK sets m_save and closes; Cancel
 * and the close box close with m_save still false. closing() passes that flag to closeFile for the
 * schedule file.
 */
#include "windows/schedule/frmTime.h"

#include "config/Configuration.h"
#include "platform/Prompter.h"

#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Auto-default is turned off so that, in a dialog, pressing Enter in a time field does not press
// one of these buttons on the user's behalf.
QPushButton* button(QWidget* parent, const QString& text, const QString& name)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}
} // namespace

frmTime::frmTime(Configuration& config, Prompter& prompter, QWidget* parent)
    : ConfigDialog(prompter, parent), m_config(config)
{
    setObjectName(QStringLiteral("frmTime"));
    setWindowTitle(tr("Set Time "));

    static const char* const kBeginLabels[] = {"Begin Time:", "On Time:", "Off Time:", "Begin Time 4:"};
    static const char* const kEndLabels[] = {"End Time:", "End Time 2:", "End Time 3:", "End Time 4:"};

    auto* top = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    for (int r = 0; r < TimeSchedule::kRows; ++r) {
        m_txtBeginTime[r] = new QLineEdit(this);
        m_txtBeginTime[r]->setObjectName(controlName("txtBeginTime", r));
        m_txtEndTime[r] = new QLineEdit(this);
        m_txtEndTime[r]->setObjectName(controlName("txtEndTime", r));
        for (QLineEdit* t : {m_txtBeginTime[r], m_txtEndTime[r]}) {
            t->setPlaceholderText(QStringLiteral("hh:mm"));
            // The width fits "00:00:00" plus 16 pixels of padding, so a time with seconds stays
            // fully visible even though the placeholder suggests hh:mm.
            t->setFixedWidth(t->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")) + 16);
        }
        // textEdited fires only on user edits and not on setText, so showModel filling the fields
        // never writes back into the schedule; toLatin1 stores one byte per character.
        connect(m_txtBeginTime[r], &QLineEdit::textEdited, this,
                [this, r](const QString& s) { m_config.schedule().txtBeginTime[r] = s.toLatin1(); });
        connect(m_txtEndTime[r], &QLineEdit::textEdited, this,
                [this, r](const QString& s) { m_config.schedule().txtEndTime[r] = s.toLatin1(); });
        auto* browse = button(this, tr("Browse.."), controlName("cmdSound", r));
        m_cmdPlay[r] = button(this, tr("Play"), controlName("cmdPlay", r));
        connect(browse, &QPushButton::clicked, this, [this, r] { cmdSound_Click(r); });
        connect(m_cmdPlay[r], &QPushButton::clicked, this, [this, r] { cmdPlay_Click(r); });

        int c = 0;
        grid->addWidget(new QLabel(tr(kBeginLabels[r]), this), r, c++);
        grid->addWidget(m_txtBeginTime[r], r, c++);
        // Rows 2 to 4 keep an end time that nothing reads.
        grid->addWidget(new QLabel(r == 0 ? QString() : tr("SPARE TIME:"), this), r, c++);
        grid->addWidget(new QLabel(tr(kEndLabels[r]), this), r, c++);
        grid->addWidget(m_txtEndTime[r], r, c++);
        grid->addWidget(browse, r, c++);
        grid->addWidget(m_cmdPlay[r], r, c++);
    }
    top->addLayout(grid);

    // The days the branch opens; a closed day is closed all day and sounds no time point.
    auto* days = new QHBoxLayout;
    days->addWidget(new QLabel(tr("Open on:"), this));
    static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    for (int d = 0; d < 7; ++d) {
        m_chkDay[d] = new QCheckBox(tr(kDays[d]), this);
        m_chkDay[d]->setObjectName(controlName("chkDay", d));
        // clicked, unlike toggled, is not emitted by setChecked, so showModel does not trigger
        // this. Each click rebuilds the whole seven-character mask from all boxes, Monday first:
        // Monday to Friday checked gives "1111100".
        connect(m_chkDay[d], &QCheckBox::clicked, this, [this] {
            QByteArray open(7, '0');
            for (int i = 0; i < 7; ++i)
                open[i] = m_chkDay[i]->isChecked() ? '1' : '0';
            m_config.schedule().openDays = open;
        });
        days->addWidget(m_chkDay[d]);
    }
    days->addStretch();
    top->addLayout(days);

    auto* buttons = new QHBoxLayout;
    auto* ok = button(this, tr("OK"), QStringLiteral("cmdOK"));
    auto* cancel = button(this, tr("Cancel"), QStringLiteral("cmdCancel"));
    auto* apply = button(this, tr("Apply"), QStringLiteral("cmdApply"));
    connect(ok, &QPushButton::clicked, this, &frmTime::cmdOK_Click);
    connect(cancel, &QPushButton::clicked, this, &frmTime::cmdCancel_Click);
    connect(apply, &QPushButton::clicked, this, &frmTime::cmdApply_Click);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(apply);
    top->addLayout(buttons);
    // Runs last, once every field, button and day box it writes to exists.
    showModel();
}

void frmTime::showModel()
{
    const TimeSchedule& s = m_config.schedule();
    for (int r = 0; r < TimeSchedule::kRows; ++r) {
        m_txtBeginTime[r]->setText(QString::fromLatin1(s.txtBeginTime[r]));
        m_txtEndTime[r]->setText(QString::fromLatin1(s.txtEndTime[r]));
        // The row's sound is shown as the tip of its Play button.
        m_cmdPlay[r]->setToolTip(QFile::decodeName(s.sound[r]));
    }
    for (int d = 0; d < 7; ++d)
        m_chkDay[d]->setChecked(s.opensOn(d + 1));
}

void frmTime::cmdOK_Click()
{
    // Read by closing(), which runs after close(); only this path leaves it true.
    m_save = true;
    close();
}

void frmTime::cmdApply_Click()
{
    // Saving is handed to whenMayReplace as a callback. On a failed save the reason goes to
    // reportSaveFailure and the widgets keep the edits as typed; otherwise the file is read back
    // and the widgets are redrawn from what load produced.
    whenMayReplace(m_config.scheduleFile(), QLatin1String(Configuration::kScheduleFile), [this] {
        QString why;
        if (!m_config.scheduleFile().save(&why)) {
            reportSaveFailure(QLatin1String(Configuration::kScheduleFile), why);
            return;
        }
        m_config.scheduleFile().load();
        showModel();
    });
}

void frmTime::cmdPlay_Click(int index)
{
    // No range check here: index comes only from the per-row connections made in the constructor.
    m_config.playScheduleSound(index);
}

void frmTime::cmdSound_Click(int index)
{
    // The guard protects both sound[index] and m_cmdPlay[index], which the callback indexes later.
    if (index < 0 || index >= TimeSchedule::kRows)
        return;
    // Cancelling gives an empty name, which clears the row's sound: the dialog's only way to remove one.
    prompter().chooseFile(this, tr("Browse.."), QString(), tr("All files (*.*);;Wave files (*.wav)"),
                          [this, index](const QString& file) {
                              // encodeName turns the chosen path into file-system bytes; the
                              // tooltip keeps the readable form.
                              m_config.schedule().sound[index] = QFile::encodeName(file);
                              m_cmdPlay[index]->setToolTip(file);
                          });
}

void frmTime::closing()
{
    // m_save is true only after OK, so Cancel and the close box reach closeFile with false.
    closeFile(m_config.scheduleFile(), m_save, QLatin1String(Configuration::kScheduleFile));
}
