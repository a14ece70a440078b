#include "link/FrameHandlers.h"

#include "link/LinkLog.h"
#include "link/LinkState.h"
#include "platform/Logging.h"

void FrameHandlers::logUnhandled(const char* what, const LinkState& state)
{
    qCDebug(lcLinkFrames).noquote() << what << "from unit" << state.rxAddress
                                    << FrameCodec::Escape(state.rxBuffer)
                                    << "(no queue engine in this build)";
}

void FrameHandlers::OnUnitReport(LinkState& state)
{
    logUnhandled("unit report", state);
}
void FrameHandlers::OnCallReport(LinkState& state)
{
    logUnhandled("call report", state);
}
void FrameHandlers::OnNextNumber(LinkState& state)
{
    logUnhandled("next number", state);
}
void FrameHandlers::OnTransfer(LinkState& state)
{
    logUnhandled("transfer", state);
}
void FrameHandlers::OnFinish(LinkState& state)
{
    logUnhandled("finish", state);
}
void FrameHandlers::OnDispenserKeys(LinkState& state)
{
    logUnhandled("dispenser keys", state);
}
void FrameHandlers::OnRepeatCall(LinkState& state)
{
    logUnhandled("repeat", state);
}

void FrameHandlers::IssueTicket(LinkState& state, int key, int dispenser)
{
    qCInfo(lcLink) << "test ticket for key" << key << "at dispenser" << state.rxAddress << "argument"
                   << dispenser << "(no ticket printing in this build)";
}
