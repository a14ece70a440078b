// The title settings file reader on any bytes.
#include "SettingsRoundTrip.h"
#include "printing/TitleSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return settingsRoundTrip<TitleSettings>(data, size);
}
