#pragma once

#include <QByteArray>

struct LinkState;

// What the dispatcher calls for each controller event. The queue engine overrides these; until it does,
// each one logs the frame it got. Handlers read state.rxBuffer and state.rxAddress and hand their
// answers to the link's LinkSink.
class FrameHandlers
{
public:
    virtual ~FrameHandlers() = default;
    virtual void OnUnitReport(LinkState& state);
    virtual void OnCallReport(LinkState& state);
    virtual void OnNextNumber(LinkState& state);
    virtual void OnTransfer(LinkState& state);
    virtual void OnFinish(LinkState& state);
    virtual void OnDispenserKeys(LinkState& state);
    virtual void OnRepeatCall(LinkState& state);
    // The "Test &Printer" button: a ticket for the key at the dispenser in state.rxAddress.
    virtual void IssueTicket(LinkState& state, int key, int dispenser);

protected:
    static void logUnhandled(const char* what, const LinkState& state);
};
