/*
 * Helpers for link tests: unitFrame builds a frame through FrameCodec as a controller unit would
 * send it, and RecordingHandlers logs each frame handed to a FrameHandlers override, so a test can
 * check which handler ran, for which unit, in what order.
 */
#pragma once

#include "link/Frame.h"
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
    // Each override records its own fixed two-character label with the frame's address and bytes;
    // calls only grows, so it holds every dispatch since the object was made.
    void note(const char* h, const Frame& f) { calls.push_back({h, f.address, f.bytes}); }
    void OnUnitReport(const Frame& f) override { note("00", f); }
    void OnCallReport(const Frame& f) override { note("01", f); }
    void OnNextNumber(const Frame& f) override { note("02", f); }
    void OnTransfer(const Frame& f) override { note("03", f); }
    void OnFinish(const Frame& f) override { note("04", f); }
    void OnDispenserKeys(const Frame& f) override { note("0B", f); }
    void OnRepeatCall(const Frame& f) override { note("CA", f); }
};
