#pragma once

#include "core/QueueState.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <vector>

// Keeps the tickets' ids beside the day file, whose format has no room for them: the next id of the data
// directory, and which ticket holds which slot of the queues. The day file and this file cannot be
// replaced in one step, so this one is written first and names the day file's state its ids belong to by
// the day and the queues' numbers; it holds the state being saved and the one on disk before it, so a
// crash between the two writes finds the ids of whichever day file it left. Only tickets still waiting
// or being called are kept: a ticket done is never named by an event again.
class TicketIdFile
{
public:
    static constexpr const char* kFileName = "tickets.ids";
    // Six queues of 999 active slots at most, twice: far below this.
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;

    explicit TicketIdFile(QString path);

    // Reads the file: the next id goes into queues.nextTicketId when it is higher, and the states it
    // knows are kept for assign(). A file that exists but does not read is reported once (log) and
    // replaced by the next save; the ids then start again where memory stands.
    void read(QueueState& queues);
    // After the queues were read from a day file: the ids of the known state with these numbers, or,
    // with fresh (a restored day, a state no id belongs to), new ids for every waiting or called ticket.
    // Returns how many new ids were handed out: they must be saved before any event carries them.
    int assign(QueueState& queues, const QDate& day, bool fresh);
    // Writes the file when the next id or the active tickets' ids and numbers changed since it was last
    // written; false (with error) when it could not be written, the old file staying whole.
    bool save(const QueueState& queues, const QDate& day, QString* error);
    // The day file now holds the state of the last save().
    void dayFileWritten() { m_onDisk = m_written; }

    QString path() const { return m_path; }

    // The day and the queues' numbers, condensed: what ties a set of ids to one day file's state.
    static QByteArray stateKey(const QueueState& queues, const QDate& day);

private:
    struct Known
    {
        QByteArray key;
        QByteArray ids; // the queues' lines of the file: "K1 5:17 6:18", ...
        bool operator==(const Known&) const = default;
    };
    static Known known(const QueueState& queues, const QDate& day);
    static bool applyIds(const QByteArray& text, QueueState& queues);

    QString m_path;
    quint64 m_writtenNext = 0;
    // What the file holds: the state last saved, and the one the day file held before it.
    Known m_written;
    Known m_onDisk;
    std::vector<Known> m_read;
};
