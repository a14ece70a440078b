#pragma once

#include "boardtext/GuideBoard.h"
#include "core/HallEvent.h"
#include "platform/Clock.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <array>
#include <optional>

class Configuration;
class LinkSink;
class VniTable;
struct HallState;

// Runs the guide board: reads the running messages and the guide board's settings, follows the hall's
// situation (GuideSituation) on its events and the watch tick, and sends the message that stands to the
// guide board as a batch of its own, never inside a ticket's or a call's batch. While a message stands
// the call lines leave the guide board alone (HallState::guide); when the calls take over again the
// oldest call goes back up.
class GuideRunner : public QObject, public HallEventSink
{
    Q_OBJECT
public:
    struct Parts
    {
        Clock& clock;
        HallState& hall;
        Configuration& config;
        LinkSink& link;
        const VniTable& vni;
        QString dataDir;
        // Where "message shown" is raised; may be null.
        HallEventSink* events = nullptr;
    };
    static constexpr int kMessages = 5;

    explicit GuideRunner(Parts parts, QObject* parent = nullptr);
    ~GuideRunner() override;

    // Reads the settings and the five messages; what stands is shown again when it changed.
    void load();
    // The line is up (Start, or a lost line back): the message that stands goes out.
    void linkStarted();
    void linkStopped() { m_active = false; }
    // The watch tick: the working hours and the waiting numbers looked at again.
    void tick();
    // The operator's own message (2 or 4), until the situation changes. False for another index.
    bool showNow(int index);

    void onHallEvent(const HallEvent& event) override;

    const GuideSettings& settings() const { return m_settings; }
    // The message index shown now, or GuideSituation::kCalls.
    int shown() const { return m_situation.shown(); }
    QByteArray streamOf(int index) const { return m_streams[size_t(index)]; }

signals:
    // Something the operator should know (a message too long for the board, an unreadable settings file).
    void noticed(const QString& text);

private:
    GuideSituation::Hall hallNow() const;
    // The situation's answer: what to show from now on. byCall: the call's own batch puts its line up.
    void follow(int index, bool byCall);
    bool sendable(int index) const;
    void sendSoon();
    void sendNow();
    int boardNumber() const;

    Parts m_p;
    GuideSettings m_settings;
    GuideSituation m_situation;
    std::array<QByteArray, kMessages> m_streams{};
    std::array<QString, kMessages> m_readable{};
    std::optional<qint64> m_lastCallMs;
    bool m_active = false;
    // The message the guide board was last given (kCalls: the calls have it).
    int m_onBoard = GuideSituation::kCalls;
    bool m_restoreCalls = false;
    QByteArray m_lastSent;
    Clock::TimerId m_pending = 0;
};
