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
    // How many more frames may reach a handler before the host sends again; negative: no limit. The link
    // grants one per frame it sends, so a unit that floods the line is heard no more often than it is
    // asked. Frames over the limit still acknowledge the send and mark the unit present.
    int dispatchCredit = -1;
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
};
