/*
 * Shows the copies of a day kept before each Reset, read from the data directory. Each is listed
 * with its date, the time it was taken and a count summary parsed from its bytes. The operator
 * picks one and confirms a question. restore first keeps what stands now as another copy, then
 * writes the chosen bytes over that day's file. If the day is today it reloads the ledger, and it
 * sends a dayRestored event. refresh then lists the copies again, so the copy just made appears.
 */
#include "windows/main/frmRestoreDay.h"

#include "core/AppContext.h"
#include "core/AtomicFile.h"
#include "core/DayFile.h"
#include "core/HallEvent.h"
#include "core/HallState.h"
#include "core/NumberLedger.h"
#include "platform/Clock.h"
#include "platform/Logging.h"
#include "platform/Prompter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {
// "12 waiting, 30 served" from a copy's bytes, so the operator can tell the copies apart.
QString summary(const QString& path, const QDate& day)
{
    // The summary is computed fresh from the copy's file on each refresh; an unreadable file shows
    // as "cannot be read" instead of counts.
    QByteArray bytes;
    if (!AtomicFile::read(path, &bytes))
        return QObject::tr("cannot be read");
    // A separate, default-initialised state receives the parse, so the live hall is never touched
    // while listing copies.
    QueueState queues;
    queues.InitDefault();
    KeyLocks locks;
    DayFile::parse(bytes, day, queues, locks);
    int waiting = 0;
    int served = 0;
    for (int k = 1; k <= QueueState::kKeys; ++k)
        waiting += queues.KeyQueue[k].countInState(QueueRecord::Waiting);
    for (int t = 1; t <= QueueState::kTables; ++t)
        served += queues.TableQueue[t].countInState(QueueRecord::Done);
    return QObject::tr("%1 waiting, %2 served").arg(waiting).arg(served);
}
} // namespace

frmRestoreDay::frmRestoreDay(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmRestoreDay"));
    setWindowTitle(tr("Restore Day"));
    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(tr("The day as it stood before each Reset (kept %1 days). Restoring one keeps "
                               "what stands now as a copy too.")
                                .arg(DayCopies::kKeepDays),
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    m_lstCopies = new QListWidget(this);
    m_lstCopies->setObjectName(QStringLiteral("lstCopies"));
    m_lstCopies->setMinimumWidth(420);
    layout->addWidget(m_lstCopies);
    auto* buttons = new QHBoxLayout;
    m_cmdRestore = new QPushButton(tr("Restore"), this);
    m_cmdRestore->setObjectName(QStringLiteral("cmdRestore"));
    auto* cmdClose = new QPushButton(tr("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    buttons->addStretch();
    buttons->addWidget(m_cmdRestore);
    buttons->addWidget(cmdClose);
    layout->addLayout(buttons);
    connect(m_cmdRestore, &QPushButton::clicked, this, &frmRestoreDay::cmdRestore_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);
    // Restore is enabled only while a row is selected.
    connect(m_lstCopies, &QListWidget::currentRowChanged, this,
            [this](int row) { m_cmdRestore->setEnabled(row >= 0); });
    refresh();
}

void frmRestoreDay::refresh()
{
    // Rows are added in the order of m_copies, so a row index is a copy index. When there are no
    // copies, one placeholder row is added but left unselected, and Restore is disabled.
    m_copies = DayCopies::list(m_ctx.dataDir);
    m_lstCopies->clear();
    for (const DayCopies::Copy& c : std::as_const(m_copies)) {
        m_lstCopies->addItem(tr("%1 at %2 — %3")
                                 .arg(c.day.toString(QStringLiteral("dd/MM/yyyy")),
                                      c.when.time().toString(QStringLiteral("HH:mm:ss")),
                                      summary(c.path, c.day)));
    }
    if (m_copies.isEmpty())
        m_lstCopies->addItem(
            tr("No copies: nothing was reset in the last %1 days.").arg(DayCopies::kKeepDays));
    m_lstCopies->setCurrentRow(m_copies.isEmpty() ? -1 : 0);
    m_cmdRestore->setEnabled(!m_copies.isEmpty());
}

bool frmRestoreDay::cmdRestore_Click()
{
    const int row = m_lstCopies->currentRow();
    // Also turns away the placeholder row: with no copies, its row 0 is not below the size 0.
    if (row < 0 || row >= m_copies.size())
        return false;
    // Copied by value so the answer callback keeps it even after refresh() replaces m_copies.
    const DayCopies::Copy copy = m_copies[row];
    // Set by the callback on success. The return value is true only if the answer arrived before
    // ask() returned.
    auto restoredNow = std::make_shared<bool>(false);
    m_ctx.prompter.ask(
        this, Prompter::Kind::Question, tr("Restore Day"),
        tr("Bring back the day of %1 as it stood at %2? The numbers as they stand now are kept as a copy.")
            .arg(copy.day.toString(QStringLiteral("dd/MM/yyyy")),
                 copy.when.time().toString(QStringLiteral("HH:mm:ss"))),
        true, [this, copy, restoredNow](Prompter::Answer answer) {
            // Only Ok or Yes go on; any other answer leaves the day untouched.
            if (answer != Prompter::Answer::Ok && answer != Prompter::Answer::Yes)
                return;
            QString error;
            if (!restore(copy, &error)) {
                m_ctx.prompter.message(this, Prompter::Kind::Warning, tr("Restore Day"),
                                       tr("The day could not be restored: %1").arg(error));
                return;
            }
            *restoredNow = true;
            // Relists the copies so the one just kept of the replaced day shows up.
            refresh();
        });
    return *restoredNow;
}

bool frmRestoreDay::restore(const DayCopies::Copy& copy, QString* error)
{
    QByteArray bytes;
    if (!AtomicFile::read(copy.path, &bytes)) {
        if (error)
            *error = tr("%1 cannot be read").arg(copy.path);
        return false;
    }
    const QDateTime now = m_ctx.clock.now();
    // Today's numbers live in memory and are serialised; an earlier day's are read from its file.
    // A failed read leaves current empty, and no copy is kept then.
    const bool today = copy.day == now.date();
    const QString dayFile = m_ctx.dataDir.filePath(DayFile::fileName(copy.day));
    // What stands now: today's numbers in memory, or an earlier day's file on disk.
    QByteArray current;
    if (today)
        current = DayFile::serialize(m_ctx.hall.queues, m_ctx.hall.locks, now.date());
    else
        AtomicFile::read(dayFile, &current);
    // An empty path from keep counts as failure, and the restore stops before the day file is
    // overwritten.
    if (!current.isEmpty() && DayCopies::keep(m_ctx.dataDir, copy.day, now, current, error).isEmpty())
        return false;
    if (!AtomicFile::write(dayFile, bytes, error))
        return false;
    // Only today's state is loaded back into memory; an earlier day changes on disk alone.
    if (today)
        m_ctx.ledger.loadRestoredDay();
    // The event goes out only when the ledger has a sink.
    if (HallEventSink* events = m_ctx.ledger.eventSink())
        events->onHallEvent(HallEvent::dayRestored(copy.day, copy.when));
    qCInfo(lcLedger) << "restored the day of" << copy.day.toString(Qt::ISODate) << "as it stood at"
                     << copy.when.time().toString(Qt::ISODate) << "from" << copy.path;
    return true;
}
