// The groups settings file reader on any bytes.
#include "SettingsRoundTrip.h"
#include "groups/GroupConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return settingsRoundTrip<GroupConfig>(data, size);
}
