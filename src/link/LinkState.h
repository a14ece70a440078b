#pragma once

#include "link/FrameCodec.h"

#include <QByteArray>

#include <array>

class HallEventSink;

// The link's shared state: the unit the host talks to, the frame being assembled and the flags that
// tie a send to the answer that acknowledges it.
struct LinkState
{
    quint8 unitAddress = 0;
    QByteArray rxBuffer;
    bool rxInFrame = false;
    bool rxFrameReady = false;
    bool rxEtxSeen = false;
    bool ackReceived = false;
    FrameCodec::BoardFields board;

    // The receive log (every character since the last STX) and the send log (the frame last written).
    QByteArray rxLog;
    QByteArray txLog;
    // Unit of the frame being dispatched; the handlers read it as the unit that reported.
    quint8 rxAddress = 0;
    // Polls without an answer per counter unit (index 0 unused).
    std::array<quint8, 5> unitSilence{};
    // Counter units reported silent and not heard from since.
    std::array<bool, 5> unitSilentReported{};
    // Where the link raises its events (units silent or answering again, the line lost or back); may be null.
    HallEventSink* events = nullptr;

    void InitLinkDefaults()
    {
        unitAddress = 0;
        rxBuffer.clear();
        rxInFrame = rxFrameReady = rxEtxSeen = ackReceived = false;
        board = FrameCodec::BoardFields();
    }
};
