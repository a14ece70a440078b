#include "link/Receiver.h"

#include "core/HallEvent.h"
#include "core/TextCodec.h"
#include "core/Units.h"
#include "link/Frame.h"
#include "link/FrameHandlers.h"
#include "link/LinkLog.h"
#include "link/LinkState.h"
#include "platform/Logging.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace {
constexpr int kMaxFrame = FrameCodec::kCommandFrameLength;
// The main window has presence marks for the units up to this address, and for the two dispensers.
constexpr quint8 kLastMarkedUnit = 5;

std::optional<int> hexPair(const QByteArray& b, int index)
{
    if (index < 0 || index + 1 >= b.size())
        return std::nullopt;
    const int hi = TextCodec::hexValue(b[index]);
    const int lo = TextCodec::hexValue(b[index + 1]);
    if (hi < 0 || lo < 0)
        return std::nullopt;
    return hi * 16 + lo;
}

// Accepted and ignored: the controller's own status codes.
constexpr std::array<const char*, 34> kIgnoredCodes = {
    "CC", "CP", "CB", "CE", "CF", "CG", "CO", "CD", "CV", "XV", "XP", "XT", "XM", "XO", "XN", "XD", "XU",
    "XQ", "XR", "XL", "XZ", "XX", "XB", "XS", "XF", "XA", "XG", "XH", "XK", "AC", "AP", "AT", "AD", "AS"};
} // namespace

Receiver::Receiver(LinkState& state, FrameHandlers& handlers) : m_state(state), m_handlers(&handlers) {}

void Receiver::OnCommReceive(const QByteArray& bytes)
{
    auto& s = m_state;
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    while (p < end) {
        // The characters between two frame marks go into both buffers at once when neither overflows on
        // the way, which is how every frame of a healthy line arrives; anything else goes a character at
        // a time.
        const char* run = p;
        while (run < end && *run != FrameCodec::STX && *run != FrameCodec::ETX)
            ++run;
        const qsizetype n = run - p;
        if (n > 0 && s.rxLog.size() + n <= kMaxFrame && s.rxBuffer.size() + n <= kMaxFrame) {
            s.rxLog.append(p, n);
            s.rxBuffer.append(p, n);
            p = run;
            continue;
        }
        receiveChar(*p++);
    }
}

void Receiver::receiveChar(char c)
{
    auto& s = m_state;
    s.rxLog.append(c);
    if (s.rxLog.size() > kMaxFrame) {
        // Only an STX empties the log, so everything up to the next STX is dropped; the log itself
        // stays bounded.
        s.rxLog.truncate(kMaxFrame + 1);
        ResetReceiveState();
    }
    if (c == FrameCodec::STX) {
        // Emptied, not freed: both buffers keep their room for the next frame's characters.
        s.rxLog.truncate(0);
        ResetReceiveState();
        s.rxInFrame = true;
        s.rxLog.append(c);
        z20_to_buffer(c);
    } else if (c == FrameCodec::ETX) {
        s.rxEtxSeen = true;
        s.rxInFrame = false;
        if (ValidateFrame()) {
            s.rxFrameReady = true;
            z20_to_buffer(c);
            DispatchFrame();
        } else {
            ResetReceiveState();
        }
    } else {
        z20_to_buffer(c);
        if (s.rxBuffer.size() > kMaxFrame)
            ResetReceiveState();
    }
}

void Receiver::z20_to_buffer(char c)
{
    m_state.rxBuffer.append(c);
}

bool Receiver::ValidateFrame() const
{
    const QByteArray& b = m_state.rxBuffer;
    if (b.size() < 3)
        return false;
    unsigned sum = 0;
    for (int i = 1; i < b.size() - 2; ++i)
        sum += static_cast<unsigned char>(b[i]);
    const auto check = hexPair(b, int(b.size()) - 2);
    const auto address = hexPair(b, 1);
    if (!check || !address)
        return false;
    return (sum + unsigned(*check)) % 256 == 0 && *address == m_state.unitAddress;
}

void Receiver::DispatchFrame()
{
    auto& s = m_state;
    if (!s.rxFrameReady)
        return;
    s.rxFrameReady = false;
    // Every valid frame, whatever its code or length, is the answer the current send waits for.
    s.ackReceived = true;
    qCDebug(lcLinkFrames).noquote() << "received" << FrameCodec::Escape(s.rxBuffer);
    const std::optional<Frame> frame = Frame::parse(s.rxBuffer);
    if (!frame)
        return;
    s.rxAddress = frame->address;
    if (Units::isCounter(s.rxAddress)) {
        s.unitSilence[s.rxAddress] = 0;
        if (std::exchange(s.unitSilentReported[s.rxAddress], false) && s.events)
            s.events->onHallEvent(HallEvent::unitSilent(s.rxAddress, false));
    }
    if ((s.rxAddress <= kLastMarkedUnit || Units::isDispenser(s.rxAddress)) && unitAnswered)
        unitAnswered(s.rxAddress);

    if (m_dispatchCredit == 0) {
        // Bounded memory and work whatever the line delivers; the first of a burst is worth a warning.
        if (m_ignored++ % 1000 == 0)
            qCWarning(lcLink).noquote()
                << "unit" << s.rxAddress
                << "sends more frames than it is asked for; the extra frames are ignored (" << (m_ignored)
                << "so far)";
        return;
    }
    if (m_dispatchCredit > 0)
        --m_dispatchCredit;
    using Handler = void (FrameHandlers::*)(const Frame&);
    static const std::pair<const char*, Handler> kTable[] = {
        {"00", &FrameHandlers::OnUnitReport}, {"01", &FrameHandlers::OnCallReport},
        {"02", &FrameHandlers::OnNextNumber}, {"03", &FrameHandlers::OnTransfer},
        {"04", &FrameHandlers::OnFinish},     {"0B", &FrameHandlers::OnDispenserKeys},
        {"CA", &FrameHandlers::OnRepeatCall}};
    for (const auto& [c, handler] : kTable) {
        if (frame->code == c) {
            if (frameDispatched)
                frameDispatched(frame->bytes);
            (m_handlers->*handler)(*frame);
            return;
        }
    }
    if (frame->code == "XC") {
        s.rxEtxSeen = true;
        return;
    }
    if (std::any_of(kIgnoredCodes.begin(), kIgnoredCodes.end(),
                    [&](const char* c) { return frame->code == c; }))
        return;
    qCDebug(lcLinkFrames).noquote() << "unknown code dropped:" << FrameCodec::Escape(s.rxBuffer);
    ResetReceiveState();
}

void Receiver::ResetReceiveState()
{
    m_state.rxInFrame = false;
    m_state.rxFrameReady = false;
    m_state.rxBuffer.truncate(0);
}
