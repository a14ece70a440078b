#pragma once

#include "hall/HallWatch.h"

class WindowRegistry;

// Adds the hall view (window name "frmHall") to the program's windows.
void registerHallView(WindowRegistry& windows, HallViewSources sources);
