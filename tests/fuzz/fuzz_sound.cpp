// The sound.txt reader on any bytes: no crash, no hang, and what it reads writes back to a file that
// reads the same. The wave header reader runs on the same bytes.
#include "core/RecordFile.h"
#include "platform/AudioDevice.h"
#include "voice/SoundSettings.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    RecordReader in(bytes);
    SoundSettings first;
    first.read(in);
    const QByteArray written = first.toBytes();

    // Writing replaces line breaks inside a value; from then on the file reads back as it was written.
    RecordReader again(written);
    SoundSettings second;
    second.read(again);
    if (second.toBytes() != written)
        abort();

    if (auto ms = WavInfo::durationMs(bytes, qint64(size)); ms && *ms < 0)
        abort();
    return 0;
}
