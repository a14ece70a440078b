// The time settings file reader on any bytes.
#include "SettingsRoundTrip.h"
#include "schedule/WorkingHours.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return settingsRoundTrip<TimeSchedule>(data, size);
}
