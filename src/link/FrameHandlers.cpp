/*
 * Gives each controller event a default handler that only logs: the frame, escaped, at debug level
 * with its sending unit, and a test ticket request at info level.
 */
#include "link/FrameHandlers.h"

#include "link/Frame.h"
#include "link/FrameCodec.h"
#include "link/LinkLog.h"
#include "platform/Logging.h"

void FrameHandlers::logUnhandled(const char* what, const Frame& frame)
{
    // Every default frame handler ends here and differs only in the event name, so the log line
    // shows which handler got the frame.
    qCDebug(lcLinkFrames).noquote() << what << "from unit" << frame.address << FrameCodec::Escape(frame.bytes)
                                    << "(no queue engine in this build)";
}

void FrameHandlers::OnUnitReport(const Frame& frame)
{
    logUnhandled("unit report", frame);
}
void FrameHandlers::OnCallReport(const Frame& frame)
{
    logUnhandled("call report", frame);
}
void FrameHandlers::OnNextNumber(const Frame& frame)
{
    logUnhandled("next number", frame);
}
void FrameHandlers::OnTransfer(const Frame& frame)
{
    logUnhandled("transfer", frame);
}
void FrameHandlers::OnFinish(const Frame& frame)
{
    logUnhandled("finish", frame);
}
void FrameHandlers::OnDispenserKeys(const Frame& frame)
{
    logUnhandled("dispenser keys", frame);
}
void FrameHandlers::OnRepeatCall(const Frame& frame)
{
    logUnhandled("repeat", frame);
}

void FrameHandlers::IssueTicket(int key, quint8 dispenser)
{
    qCInfo(lcLink) << "test ticket for key" << key << "at dispenser" << dispenser
                   << "(no ticket printing in this build)";
}
