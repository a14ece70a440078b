#pragma once

#include "link/FrameCodec.h"
#include "link/FrameHandlers.h"
#include "link/LinkState.h"

#include <QByteArray>

#include <utility>
#include <vector>

// A frame as a controller unit sends it.
inline QByteArray unitFrame(quint8 address, const char* code, const QByteArray& data = "000000000")
{
    return FrameCodec::BuildCommandFrame(address, code, data);
}

// Handlers that record which one ran, for which unit and with which frame.
struct RecordingHandlers : FrameHandlers
{
    struct Call
    {
        QByteArray handler;
        quint8 rxAddress;
        QByteArray frame;
    };
    std::vector<Call> calls;
    void note(const char* h, const LinkState& s) { calls.push_back({h, s.rxAddress, s.rxBuffer}); }
    void OnUnitReport(LinkState& s) override { note("00", s); }
    void OnCallReport(LinkState& s) override { note("01", s); }
    void OnNextNumber(LinkState& s) override { note("02", s); }
    void OnTransfer(LinkState& s) override { note("03", s); }
    void OnFinish(LinkState& s) override { note("04", s); }
    void OnDispenserKeys(LinkState& s) override { note("0B", s); }
    void OnRepeatCall(LinkState& s) override { note("CA", s); }
};
