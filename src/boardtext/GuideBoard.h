#pragma once

#include "boardtext/RichText.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class VniTable;

// The guide board's settings beside the running messages: which board it is, whether it shows the
// oldest of the last three calls between messages, how long the hall stands empty before the
// "no customers" message, and the editor's two delay boxes (kept for the operator: the board text frame
// has no field for them).
struct GuideSettings
{
    static constexpr const char* kFileName = "guide.txt";
    static constexpr int kDefaultEmptySeconds = 30;
    static constexpr int kMaxEmptySeconds = 24 * 3600;

    QByteArray address = "0004";
    bool showCalls = true;
    int emptySeconds = kDefaultEmptySeconds;
    QByteArray runDelay;
    QByteArray stepDelay;

    bool operator==(const GuideSettings&) const = default;

    // A value that does not read keeps its default, and problems (when given) names it.
    static GuideSettings fromBytes(const QByteArray& content, QStringList* problems = nullptr);
    QByteArray toBytes() const;
    // One to four hexadecimal digits as the frame's four upper-case digits; nullopt otherwise, and for
    // the boards of the calls (2 and 3), whose lines must stay as they are.
    static std::optional<QByteArray> boardAddress(QByteArrayView text);
};

namespace GuideText {
// The board text frame's two length fields: 12 plus the text's length must fit two hex digits.
constexpr int kMaxFrameText = 255 - 12;
// A message as the guide board gets it: the board character stream of ConvertRichText.
QByteArray stream(const VniTable& table, const RichText& message);
// Room left in one frame for this stream: negative when it is too long.
inline int room(const QByteArray& stream)
{
    return kMaxFrameText - int(stream.size());
}
// The characters a stream shows, as a person reads them (for the log and the events).
QString readable(const RichText& message);
} // namespace GuideText

// What the guide board shows, as a pure state machine over the hall's situation: message 0 from
// start-up until the day's first call, message 3 while the branch is closed, message 1 once nobody waits
// and the last call has stood for a while; otherwise the calls (kCalls). The operator's messages 2 and 4
// stand until the next change of situation.
class GuideSituation
{
public:
    static constexpr int kCalls = -1;
    enum class Situation
    {
        StartUp,
        Calls,
        HallEmpty,
        Closed
    };
    // The hall as the guide board's driver sees it at one moment.
    struct Hall
    {
        bool closed = false;
        bool nobodyWaits = false;
        // Since the last call; nullopt when there has been none.
        std::optional<std::chrono::milliseconds> sinceCall;
    };

    explicit GuideSituation(std::chrono::milliseconds emptyAfter = std::chrono::seconds(30))
        : m_emptyAfter(emptyAfter)
    {
    }
    void setEmptyAfter(std::chrono::milliseconds ms) { m_emptyAfter = ms; }

    // Each returns the message index now to show (0..4), or kCalls.
    int onCall(const Hall& hall);
    int onTick(const Hall& hall);
    int onOperator(int index);
    // A new day (midnight, or the operator's reset): start-up again until its first call, and the
    // operator's message of the last day ends.
    int onNewDay(const Hall& hall);

    int shown() const;
    Situation situation() const { return m_situation; }
    static int messageOf(Situation s);

private:
    Situation judge(const Hall& hall) const;
    int moveTo(Situation s);

    std::chrono::milliseconds m_emptyAfter;
    Situation m_situation = Situation::StartUp;
    bool m_callSeen = false;
    int m_operator = kCalls;
};
