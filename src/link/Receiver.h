#pragma once

#include <QByteArray>

#include <functional>

struct LinkState;
class FrameHandlers;

// Turns the controller's character stream into frames, checks them, marks the sender present,
// acknowledges the current send and hands each frame to the handler of its code.
class Receiver
{
public:
    Receiver(LinkState& state, FrameHandlers& handlers);

    void setHandlers(FrameHandlers& handlers) { m_handlers = &handlers; }
    FrameHandlers& handlers() { return *m_handlers; }
    // Presence mark: a frame from this unit has been accepted.
    std::function<void(quint8 address)> unitAnswered;
    // Called with every frame about to reach a handler (tests, fuzzing, the frame log).
    std::function<void(const QByteArray& frame)> frameDispatched;
    // The host sent a frame: one frame of the controller may reach a handler before the host sends
    // again, so a unit that floods the line is heard no more often than it is asked. Frames over the
    // limit still acknowledge the send and mark the unit present.
    void hostSent() { m_dispatchCredit = 1; }
    // No limit until the host sends again (before the first send, and for tests that feed frames alone).
    void liftDispatchLimit() { m_dispatchCredit = -1; }
    quint64 framesIgnored() const { return m_ignored; }

    // The port's receive event: every character in order.
    void OnCommReceive(const QByteArray& bytes);
    void z20_to_buffer(char c);
    bool ValidateFrame() const;
    void DispatchFrame();
    void ResetReceiveState();

private:
    void receiveChar(char c);

    LinkState& m_state;
    FrameHandlers* m_handlers;
    quint64 m_ignored = 0;
    // Frames that may still reach a handler; negative: no limit.
    int m_dispatchCredit = -1;
};
