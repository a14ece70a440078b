// The stair settings file reader on any bytes.
#include "SettingsRoundTrip.h"
#include "core/FloorSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return settingsRoundTrip<FloorSettings>(data, size);
}
