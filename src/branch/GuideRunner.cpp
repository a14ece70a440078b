/*
 * Drives the guide board between the operator's running messages and the hall's calls. load reads
 * the guide settings and the message files into board streams, keeping only those that fit a
 * frame. m_situation picks, on each tick, call, day change or operator request, either a message
 * index or the calls (a negative index), and follow writes that choice into the shared HallState.
 * Sending is deferred through a zero-delay clock callback to sendNow, which does nothing until
 * linkStarted has set m_active. m_lastSent keeps the stream last put up, so an unchanged message
 * is not sent again.
 */
#include "branch/GuideRunner.h"

#include "boardtext/MessageFiles.h"
#include "boardtext/VniText.h"
#include "config/Configuration.h"
#include "core/AtomicFile.h"
#include "core/HallState.h"
#include "core/LinkSink.h"
#include "platform/Logging.h"
#include "queue/Displays.h"
#include "schedule/WorkingHours.h"

#include <QDir>
#include <QFileInfo>

using namespace std::chrono_literals;

namespace {
// The largest guide settings file AtomicFile::read will take: 64 KiB.
constexpr qint64 kMaxSettingsBytes = 64 * 1024;
}

GuideRunner::GuideRunner(Parts parts, QObject* parent) : QObject(parent), m_p(std::move(parts)) {}

GuideRunner::~GuideRunner()
{
    // A send still scheduled is cancelled, so the clock never calls back into a destroyed runner.
    if (m_pending)
        m_p.clock.cancel(m_pending);
}

void GuideRunner::load()
{
    const QDir dir(m_p.dataDir);
    const QString settingsPath = dir.filePath(QLatin1String(GuideSettings::kFileName));
    GuideSettings settings;
    // A missing settings file is not reported: the GuideSettings defaults apply. A file with
    // problems is still used for what did read.
    if (QFileInfo::exists(settingsPath)) {
        QByteArray bytes;
        QStringList problems;
        if (AtomicFile::read(settingsPath, &bytes, kMaxSettingsBytes))
            settings = GuideSettings::fromBytes(bytes, &problems);
        else
            problems << QStringLiteral("cannot be read");
        if (!problems.isEmpty()) {
            const QString text = tr("%1: %2; the guide board uses the defaults for what does not read.")
                                     .arg(settingsPath, problems.join(QStringLiteral("; ")));
            qCWarning(lcBoardText).noquote() << text;
            emit noticed(text);
        }
    }
    // Compared before m_settings is replaced; a board at a new address has shown nothing yet.
    const bool boardMoved = settings.address != m_settings.address;
    m_settings = settings;
    m_p.hall.guide.address = m_settings.address;
    m_p.hall.guide.showCalls = m_settings.showCalls;
    m_situation.setEmptyAfter(std::chrono::seconds(m_settings.emptySeconds));

    // The standing message's old stream is kept so a reload that changes its text can be detected
    // below.
    const int standing = m_onBoard;
    const QByteArray before = standing >= 0 ? m_streams[size_t(standing)] : QByteArray();
    for (int i = 0; i < kMessages; ++i) {
        RichText doc;
        QString why;
        const QString path = dir.filePath(MessageFiles::fileName(i));
        const MessageFiles::Loaded loaded = MessageFiles::load(path, doc, &why);
        // Both arrays are cleared first, so a message whose file is missing, unreadable, empty or
        // too long ends with an empty stream, which sendable treats as not showable.
        m_streams[size_t(i)].clear();
        m_readable[size_t(i)].clear();
        if (loaded != MessageFiles::Loaded::Read || doc.text.isEmpty())
            continue;
        const QByteArray stream = GuideText::stream(m_p.vni, doc);
        // A negative room means the stream exceeds GuideText::kMaxFrameText.
        if (GuideText::room(stream) < 0) {
            const QString text = tr("%1 is too long for the guide board (%2 of at most %3 bytes of board "
                                    "text); it is not shown.")
                                     .arg(MessageFiles::fileName(i))
                                     .arg(stream.size())
                                     .arg(GuideText::kMaxFrameText);
            qCWarning(lcBoardText).noquote() << text;
            emit noticed(text);
            continue;
        }
        m_streams[size_t(i)] = stream;
        m_readable[size_t(i)] = GuideText::readable(doc);
    }
    // A message that now reads otherwise, or a board moved, is put up again; so is a message that had
    // nothing to show before.
    if (boardMoved || (standing >= 0 && before != m_streams[size_t(standing)]))
        m_lastSent.clear();
    if (standing >= 0 && !sendable(standing)) {
        // The message that stood was emptied: the calls take the board again.
        follow(GuideSituation::kCalls, false);
    }
    // Asked again with the new empty-after time, so a changed setting takes effect at once.
    follow(m_situation.onTick(hallNow()), false);
    // m_lastSent is empty when it was cleared above or nothing was ever sent: the standing message
    // goes up.
    if (m_p.hall.guide.showingMessage && m_lastSent.isEmpty())
        sendSoon();
}

bool GuideRunner::sendable(int index) const
{
    return index >= 0 && index < kMessages && !m_streams[size_t(index)].isEmpty();
}

GuideSituation::Hall GuideRunner::hallNow() const
{
    GuideSituation::Hall h;
    h.closed = !WorkingHours::IsWorkingTime(m_p.config.schedule(), m_p.clock);
    const QueueState& q = m_p.hall.queues;
    int waiting = 0;
    // Index 0 of both queue arrays is never counted; keys run 1 to kKeys and tables 1 to kTables.
    for (int k = 1; k <= QueueState::kKeys; ++k)
        waiting += q.KeyQueue[size_t(k)].countInState(QueueRecord::Waiting);
    for (int t = 1; t <= QueueState::kTables; ++t)
        waiting += q.TableQueue[size_t(t)].countInState(QueueRecord::Waiting);
    h.nobodyWaits = waiting == 0;
    // sinceCall stays unset when no call has come since load or the last day change.
    if (m_lastCallMs)
        h.sinceCall = std::chrono::milliseconds(m_p.clock.elapsedMs() - *m_lastCallMs);
    return h;
}

void GuideRunner::follow(int index, bool byCall)
{
    // An empty message (or one too long for the frame) leaves the board as it is.
    if (index >= 0 && !sendable(index))
        return;
    const bool wasShowing = m_p.hall.guide.showingMessage;
    if (index >= 0) {
        // Resent only when calls stood before, another message stood, or a different stream was
        // last sent; a tick that asks again for message 2 with unchanged text sends nothing.
        const bool again = !wasShowing || index != m_onBoard || m_lastSent != m_streams[size_t(index)];
        m_onBoard = index;
        m_p.hall.guide.showingMessage = true;
        if (again)
            sendSoon();
        return;
    }
    // The calls again: the oldest call goes back up, unless the call itself puts its line there.
    m_p.hall.guide.showingMessage = false;
    m_onBoard = GuideSituation::kCalls;
    m_lastSent.clear();
    // The calls are restored only when a message stood, the change did not come from a call (whose
    // own line goes up), and the board shows calls.
    if (wasShowing && !byCall && m_settings.showCalls) {
        m_restoreCalls = true;
        sendSoon();
    }
}

void GuideRunner::sendSoon()
{
    // Never inside the batch of the frame being handled: the message leaves as a batch of its own.
    if (m_pending || !m_active)
        return;
    // m_pending is cleared before sendNow, so a send it triggers can be scheduled again.
    m_pending = m_p.clock.after(0ms, [this] {
        m_pending = 0;
        sendNow();
    });
}

int GuideRunner::boardNumber() const
{
    bool ok = false;
    // The address is read as hex: "1A" gives 26; an unreadable address gives 0.
    const int n = m_settings.address.toInt(&ok, 16);
    return ok ? n : 0;
}

void GuideRunner::sendNow()
{
    if (!m_active)
        return;
    const int index = m_onBoard;
    if (m_p.hall.guide.showingMessage && sendable(index)) {
        m_restoreCalls = false;
        const QByteArray& stream = m_streams[size_t(index)];
        m_lastSent = stream;
        m_p.hall.guide.messageText = stream;
        m_p.link.SendBoardText(m_settings.address, "AD", stream);
        qCInfo(lcBoardText).noquote() << "guide board" << m_settings.address << "shows message" << index;
        if (m_p.events)
            m_p.events->onHallEvent(
                HallEvent::messageShown(boardNumber(), index, stream, m_readable[size_t(index)]));
        return;
    }
    // std::exchange clears the restore flag whether or not the calls are sent; an empty third
    // board line sends nothing but still clears m_lastSent.
    if (std::exchange(m_restoreCalls, false) && m_p.hall.guide.takesCalls()) {
        const QByteArray& line = m_p.hall.queues.boardLines[2];
        m_lastSent.clear();
        if (!line.isEmpty())
            m_p.link.SendBoardText(m_settings.address, "AD", Displays::BoardFourText(line, m_p.vni));
    }
}

void GuideRunner::linkStarted()
{
    m_active = true;
    follow(m_situation.onTick(hallNow()), false);
    // Whatever stood before the line went down goes up again.
    if (m_p.hall.guide.showingMessage)
        sendSoon();
}

void GuideRunner::tick()
{
    follow(m_situation.onTick(hallNow()), false);
}

bool GuideRunner::showNow(int index)
{
    // Any index other than 2 or 4 returns false without touching the board.
    if (index != 2 && index != 4)
        return false;
    follow(m_situation.onOperator(index), false);
    // Asked for again: put up again, even when it already stands.
    if (m_onBoard == index)
        sendSoon();
    return true;
}

void GuideRunner::onHallEvent(const HallEvent& e)
{
    using Kind = HallEvent::Kind;
    switch (e.kind) {
    case Kind::NumberCalled:
        // Recorded before hallNow, so this call's sinceCall is zero.
        m_lastCallMs = m_p.clock.elapsedMs();
        follow(m_situation.onCall(hallNow()), true);
        break;
    case Kind::NewDay:
    case Kind::DayReset:
    case Kind::DayRestored:
        // A new, reset or restored day has no last call.
        m_lastCallMs.reset();
        follow(m_situation.onNewDay(hallNow()), false);
        break;
    case Kind::UnitAnswering:
    case Kind::LineBack:
        // The hall was silent and is back: a board that lost its power meanwhile shows nothing.
        if (m_p.hall.guide.showingMessage)
            sendSoon();
        break;
    default:
        break;
    }
}
