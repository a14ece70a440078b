/*
 * Keeps ticket ids across restarts in a small file. It starts with the next id to hand out, then
 * holds blocks, each a state key (the day plus an MD5 of the six queues' number fields) followed
 * by one line per queue of slot:id pairs for active tickets. read loads the blocks and lifts
 * nextTicketId past every id found. assign wipes the in-memory ids, restores them from a block
 * whose key matches unless fresh is set, and gives new ids to active slots still without one. save
 * writes only when something changed.
 */
#include "core/TicketIdFile.h"

#include "core/AtomicFile.h"
#include "platform/Logging.h"

#include <QCryptographicHash>

#include <algorithm>

namespace {
constexpr char kNext[] = "next ";
constexpr char kState[] = "state ";

// The queues in the file's order, with their tags.
struct QueueRef
{
    const char* tag;
    bool key;
    int index;
};
constexpr QueueRef kQueues[] = {{"K1", true, 1},  {"K2", true, 2},  {"T1", false, 1},
                                {"T2", false, 2}, {"T3", false, 3}, {"T4", false, 4}};
// kQueues lists the queues by hand, so this assert catches a change in their counts.
static_assert(QueueState::kKeys == 2 && QueueState::kTables == 4);

const QueueRecord& record(const QueueState& q, const QueueRef& r)
{
    return r.key ? q.KeyQueue[size_t(r.index)] : q.TableQueue[size_t(r.index)];
}
QueueRecord& record(QueueState& q, const QueueRef& r)
{
    return r.key ? q.KeyQueue[size_t(r.index)] : q.TableQueue[size_t(r.index)];
}

// A ticket that events may still name: waiting, or called and not yet done.
bool active(quint8 state)
{
    return state == QueueRecord::Waiting || state == QueueRecord::Called ||
           state == QueueRecord::CalledByHandler;
}

// The read before the write leaves ticket pages that were never written untouched.
void clearIds(QueueState& q)
{
    for (const QueueRef& r : kQueues) {
        QueueRecord& rec = record(q, r);
        for (int j = 1; j <= QueueRecord::kSlots; ++j)
            if (rec.Ticket[j] != 0)
                rec.Ticket[j] = 0;
    }
}

QList<QByteArray> lines(const QByteArray& content)
{
    // Takes LF or CR LF line ends; trailing empty lines, such as the one the last CR LF leaves,
    // are dropped.
    QList<QByteArray> out = content.split('\n');
    for (QByteArray& line : out)
        if (line.endsWith('\r'))
            line.chop(1);
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}
} // namespace

TicketIdFile::TicketIdFile(QString path) : m_path(std::move(path)) {}

QByteArray TicketIdFile::stateKey(const QueueState& queues, const QDate& day)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (const QueueRef& r : kQueues) {
        const QueueRecord& rec = record(queues, r);
        // From Number[1] on the numbers lie side by side, so one view covers a queue's 999
        // four-byte numbers. States are not hashed, so calling or finishing a ticket keeps the
        // key.
        hash.addData(QByteArrayView(rec.Number[1].data(), QueueRecord::kSlots * QueueRecord::kNumberLen));
    }
    return day.toString(Qt::ISODate).toLatin1() + ' ' + hash.result().toHex();
}

TicketIdFile::Known TicketIdFile::known(const QueueState& queues, const QDate& day)
{
    Known k;
    k.key = stateKey(queues, day);
    for (const QueueRef& r : kQueues) {
        const QueueRecord& rec = record(queues, r);
        k.ids += r.tag;
        for (int j = 1; j <= QueueRecord::kSlots; ++j) {
            // Only active slots are written, so finished tickets drop out of later saves.
            if (rec.Ticket[j] != 0 && active(rec.State[j]))
                k.ids += ' ' + QByteArray::number(j) + ':' + QByteArray::number(rec.Ticket[j]);
        }
        k.ids += "\r\n";
    }
    return k;
}

void TicketIdFile::read(QueueState& queues)
{
    m_read.clear();
    QByteArray content;
    QString why;
    const auto result = AtomicFile::readWhole(m_path, &content, kMaxFileBytes, &why);
    if (result == AtomicFile::ReadResult::Missing)
        return;
    if (result == AtomicFile::ReadResult::Unreadable) {
        qCWarning(lcLedger).noquote() << "the ticket id file" << m_path << "cannot be read (" << why
                                      << "); ids go on from" << queues.nextTicketId;
        return;
    }
    quint64 next = 0;
    quint64 highest = 0;
    bool damaged = false;
    for (const QByteArray& line : lines(content)) {
        if (line.startsWith(kNext)) {
            bool ok = false;
            // A next value that is no number counts as damage; toULongLong leaves next at 0, which
            // also triggers the warning below.
            next = line.mid(int(sizeof kNext) - 1).toULongLong(&ok);
            damaged |= !ok;
        } else if (line.startsWith(kState)) {
            m_read.push_back({line.mid(int(sizeof kState) - 1), {}});
        } else if (!m_read.empty()) {
            // A line after a state line belongs to that block; lines before any state line, other
            // than next, count as damage.
            m_read.back().ids += line + "\r\n";
            // Whatever the lines hold, no id of them is handed out again.
            for (const QByteArray& pair : line.split(' ')) {
                const int colon = pair.indexOf(':');
                if (colon > 0)
                    highest = std::max(highest, pair.mid(colon + 1).toULongLong());
            }
        } else {
            damaged = true;
        }
    }
    if (damaged || next == 0)
        qCWarning(lcLedger).noquote()
            << "the ticket id file" << m_path << "does not read whole; ids go on past what it shows";
    // Takes the largest of the in-memory id, the file's next and one past its highest id. Example:
    // next 40 with a stored id 57 gives 58, so no stored id is handed out again.
    queues.nextTicketId = std::max({queues.nextTicketId, next, highest + 1});
}

bool TicketIdFile::applyIds(const QByteArray& text, QueueState& queues)
{
    const QList<QByteArray> all = lines(text);
    // A block needs exactly six lines in kQueues order, each starting with its tag; any malformed
    // pair rejects it, and assign then clears what was already applied.
    if (all.size() != int(std::size(kQueues)))
        return false;
    for (size_t i = 0; i < std::size(kQueues); ++i) {
        const QList<QByteArray> fields = all[qsizetype(i)].split(' ');
        if (fields.first() != kQueues[i].tag)
            return false;
        QueueRecord& rec = record(queues, kQueues[i]);
        for (qsizetype f = 1; f < fields.size(); ++f) {
            const QList<QByteArray> pair = fields[f].split(':');
            bool slotOk = false;
            bool idOk = false;
            const int slot = pair.size() == 2 ? pair[0].toInt(&slotOk) : 0;
            const quint64 id = pair.size() == 2 ? pair[1].toULongLong(&idOk) : 0;
            if (!slotOk || !idOk || slot < 1 || slot > QueueRecord::kSlots || id == 0)
                return false;
            // An id lands only on a slot that is still active.
            if (active(rec.State[slot]))
                rec.Ticket[slot] = id;
        }
    }
    return true;
}

int TicketIdFile::assign(QueueState& queues, const QDate& day, bool fresh)
{
    // Starting with no ids means a block that fails part way leaves nothing behind.
    clearIds(queues);
    bool matched = false;
    if (!fresh) {
        const QByteArray key = stateKey(queues, day);
        for (const Known& k : m_read) {
            if (k.key != key)
                continue;
            if (applyIds(k.ids, queues)) {
                matched = true;
                break;
            }
            clearIds(queues);
        }
    }
    int handedOut = 0;
    for (const QueueRef& r : kQueues) {
        QueueRecord& rec = record(queues, r);
        for (int j = 1; j <= QueueRecord::kSlots; ++j) {
            if (rec.Ticket[j] == 0 && active(rec.State[j])) {
                rec.Ticket[j] = queues.takeTicketId();
                ++handedOut;
            }
        }
    }
    if (handedOut > 0)
        qCInfo(lcLedger) << (matched ? "tickets without an id got new ones:"
                                     : "the day's tickets got new ids:")
                         << handedOut;
    // This becomes the block that save keeps as a second entry once the queues move on.
    m_onDisk = known(queues, day);
    return handedOut;
}

bool TicketIdFile::save(const QueueState& queues, const QDate& day, QString* error)
{
    Known now = known(queues, day);
    if (now == m_written && queues.nextTicketId == m_writtenNext)
        return true;
    QByteArray content = kNext + QByteArray::number(queues.nextTicketId) + "\r\n";
    content += kState + now.key + "\r\n" + now.ids;
    // Keeps the last assigned block beside the current one while they differ, so a later assign
    // can match either state.
    if (!m_onDisk.key.isEmpty() && !(m_onDisk == now))
        content += kState + m_onDisk.key + "\r\n" + m_onDisk.ids;
    if (!AtomicFile::write(m_path, content, error))
        return false;
    // Recorded only after a successful write, so a failed save is tried again next time.
    m_written = std::move(now);
    m_writtenNext = queues.nextTicketId;
    return true;
}
