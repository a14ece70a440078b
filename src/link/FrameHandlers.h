#pragma once

#include <QtGlobal>

struct Frame;

// What the dispatcher calls for each controller event, with the frame it received. The queue engine
// overrides these; until it does, each one logs the frame it got. Handlers hand their answers to the
// link's LinkSink; acknowledging the frame is the receiver's business, not theirs.
class FrameHandlers
{
public:
    virtual ~FrameHandlers() = default;
    virtual void OnUnitReport(const Frame& frame);
    virtual void OnCallReport(const Frame& frame);
    virtual void OnNextNumber(const Frame& frame);
    virtual void OnTransfer(const Frame& frame);
    virtual void OnFinish(const Frame& frame);
    virtual void OnDispenserKeys(const Frame& frame);
    virtual void OnRepeatCall(const Frame& frame);
    // One ticket for a key, printed at the printer beside the dispenser (a key press, or the "Test
    // Printer" and "New So IN" buttons).
    virtual void IssueTicket(int key, quint8 dispenser);

protected:
    static void logUnhandled(const char* what, const Frame& frame);
};
