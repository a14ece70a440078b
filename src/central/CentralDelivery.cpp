/*
 * Ships a branch's journal to the head office in batches. step opens the journal and the central
 * database when needed, and asks the central side for the branch's last seq once per connection.
 * It then reads the journal's events after that seq through CentralIngest, sends them, and takes
 * the seq the server returns as the next starting point. Any failure closes both connections and
 * resets that seq, so the next step starts again from what the head office reports. drain repeats
 * step until nothing is left or one fails.
 */
#include "central/CentralDelivery.h"

#include "central/CentralConnection.h"
#include "central/CentralIngest.h"
#include "central/CentralLog.h"
#include "central/CentralSchema.h"

#include <QFileInfo>
#include <QUuid>

#include <utility>

CentralDelivery::CentralDelivery(Settings settings) : m_s(std::move(settings))
{
    // A fresh UUID per object keeps its two connection names apart from any other delivery's,
    // since Qt registers named connections process-wide.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_centralName = QStringLiteral("central-") + id;
    m_journalName = QStringLiteral("central-journal-") + id;
    if (!m_s.now)
        m_s.now = [] { return QDateTime::currentDateTimeUtc(); };
}

CentralDelivery::~CentralDelivery()
{
    disconnect();
}

void CentralDelivery::disconnect()
{
    m_central.close();
    // The handles are emptied before removeDatabase so no handle held here still refers to the
    // connection being removed.
    m_central = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_centralName);
    m_journal.close();
    m_journal = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_journalName);
    // -1 makes the next ensureCentral reopen the connection and ask the central side again.
    m_serverSeq = -1;
}

CentralDelivery::Step CentralDelivery::fail(const QString& why)
{
    m_error = why.trimmed();
    disconnect();
    return Step::Failed;
}

bool CentralDelivery::ensureCentral()
{
    // Reconnecting is skipped only when the connection is open and the last seq is known.
    // Otherwise the open, the schema migration and the lookup all run again.
    if (m_central.isOpen() && m_serverSeq >= 0)
        return true;
    QString why;
    if (!CentralConnection::open(m_central, m_centralName, m_s.conninfo, &why)) {
        m_error = QStringLiteral("cannot reach the central database: ") + why.trimmed();
        return false;
    }
    if (!CentralSchema::migrate(m_central, &why)) {
        m_error = why;
        return false;
    }
    const std::optional<qint64> last = CentralIngest::lastSeq(m_central, m_s.branchId, &why);
    if (!last) {
        m_error =
            QStringLiteral("the central database does not say what it has of this branch: ") + why.trimmed();
        return false;
    }
    m_serverSeq = *last;
    return true;
}

bool CentralDelivery::ensureJournal()
{
    if (m_journal.isOpen())
        return true;
    if (!QFileInfo::exists(m_s.journalPath)) {
        m_error = QStringLiteral("no journal yet at %1").arg(m_s.journalPath);
        return false;
    }
    QString why;
    if (!CentralIngest::openJournal(m_journal, m_journalName, m_s.journalPath, &why)) {
        m_error = QStringLiteral("cannot read the journal: ") + why.trimmed();
        return false;
    }
    return true;
}

CentralDelivery::Step CentralDelivery::step()
{
    m_lastCount = 0;
    // The journal is checked first, so a branch with no journal yet never reaches out to the
    // central database.
    if (!ensureJournal() || !ensureCentral())
        return fail(m_error);
    QString why;
    CentralIngest::Batch batch;
    if (!CentralIngest::readAfter(m_journal, m_serverSeq, m_s.batchSize, &batch, &why))
        return fail(QStringLiteral("cannot read the journal: ") + why);
    if (batch.count == 0) {
        // The head office has events of this branch id beyond this journal's end: another data directory
        // (or a journal started afresh) under the same branch id. Its events would be taken for
        // resends; said once, since nothing is lost from the journal meanwhile.
        if (!m_warnedAhead) {
            const std::optional<qint64> journalEnd = CentralIngest::lastJournalSeq(m_journal, &why);
            // Example: the central side has events up to 500 and the journal ends at 300. The
            // warning is logged once, and steps keep returning UpToDate until the journal passes
            // 500.
            if (journalEnd && *journalEnd < m_serverSeq) {
                m_warnedAhead = true;
                qCWarning(lcCentral).noquote()
                    << QStringLiteral(
                           "the central database has events of branch %1 up to number %2, but this "
                           "journal ends at %3: events are shipped again once the journal passes "
                           "%2. Is another branch using the id %1?")
                           .arg(m_s.branchId)
                           .arg(m_serverSeq)
                           .arg(*journalEnd);
            }
        }
        return Step::UpToDate;
    }
    const std::optional<qint64> now =
        CentralIngest::send(m_central, m_s.branchId, m_s.branchName, m_s.now(), batch.json, &why,
                            batch.ticketsJson, batch.countersJson);
    if (!now)
        return fail(QStringLiteral("the central database did not take events %1 to %2: %3")
                        .arg(batch.firstSeq)
                        .arg(batch.lastSeq)
                        .arg(why.trimmed()));
    // The seq the server returns, not the batch's last seq, becomes the starting point of the next
    // read.
    m_serverSeq = *now;
    m_lastCount = batch.count;
    return Step::Sent;
}

bool CentralDelivery::drain()
{
    while (true) {
        switch (step()) {
        case Step::Sent:
            continue;
        case Step::UpToDate:
            return true;
        case Step::Failed:
            return false;
        }
    }
}
