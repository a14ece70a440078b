#pragma once

#include "core/HallEvent.h"

#include <vector>

// Keeps every hall event it is given, in order, for a test to read back.
struct EventRecorder : HallEventSink
{
    void onHallEvent(const HallEvent& event) override { events.push_back(event); }
    std::vector<HallEvent> of(HallEvent::Kind kind) const
    {
        std::vector<HallEvent> out;
        for (const HallEvent& e : events)
            if (e.kind == kind)
                out.push_back(e);
        return out;
    }
    std::vector<HallEvent> events;
};
