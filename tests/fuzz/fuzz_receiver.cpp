// The receive path on any bytes in any split, with the link and poller running on a fake clock: no crash,
// no hang, never a frame longer than 17 characters handed to a handler.
#include "core/PortSettings.h"
#include "link/ControllerLink.h"
#include "link/Frame.h"
#include "platform/Clock.h"
#include "platform/SerialLine.h"
#include "platform/SettingsStore.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

namespace {
void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

struct Checked : FrameHandlers
{
    static void check(const Frame& f)
    {
        if (f.bytes.size() != 17 || f.data.size() != 9)
            std::abort();
    }
    void OnUnitReport(const Frame& f) override { check(f); }
    void OnCallReport(const Frame& f) override { check(f); }
    void OnNextNumber(const Frame& f) override { check(f); }
    void OnTransfer(const Frame& f) override { check(f); }
    void OnFinish(const Frame& f) override { check(f); }
    void OnDispenserKeys(const Frame& f) override { check(f); }
    void OnRepeatCall(const Frame& f) override { check(f); }
};

// The link and everything around it, made once per process. Each input starts from a fresh Start, as
// the operator's Start button gives one: the job queue and its timer dropped, the frame being
// assembled forgotten, the port opened again and polling from the first unit. What Start keeps (the
// link's shared state, the dispatch credit, the logs and what the line was sent) is put back here, so
// that no input sees what the one before it left.
struct World
{
    FakeClock clock;
    FakeSerialLine line;
    PortSettings port;
    MemorySettingsStore settings;
    ControllerLink link{clock, line, port, settings, QStringLiteral("/dev/fuzz")};
    Checked handlers;

    World()
    {
        qInstallMessageHandler(quiet);
        link.setHandlers(handlers);
        link.receiver().frameDispatched = [](const QByteArray& frame) {
            if (frame.size() > 17)
                std::abort();
        };
    }
    void startAfresh()
    {
        link.state() = LinkState();
        link.receiver().liftDispatchLimit();
        link.comm().clearSendLog();
        line.writes.clear();
        link.Start();
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World world;
    world.startAfresh();
    FakeClock& clock = world.clock;
    FakeSerialLine& line = world.line;
    ControllerLink& link = world.link;
    FuzzedDataProvider in(data, size);
    int steps = 0;
    while (in.remaining_bytes() > 0 && ++steps < 10000) {
        const auto action = in.ConsumeIntegralInRange<int>(0, 9);
        if (action == 0) {
            clock.advance(std::chrono::milliseconds(in.ConsumeIntegralInRange<int>(0, 400)));
        } else if (action == 1) {
            link.state().unitAddress = in.ConsumeIntegral<uint8_t>();
        } else {
            const std::string chunk = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(1, 40));
            line.deliver(QByteArray(chunk.data(), qsizetype(chunk.size())));
        }
        const auto& s = link.state();
        if (s.rxBuffer.size() > 18 || s.rxLog.size() > 18)
            std::abort();
    }
    // The link must still be waiting on the clock, never stuck: time always moves it on.
    clock.advance(std::chrono::seconds(2));
    if (clock.pendingCount() == 0 && link.comm().IsRunning())
        std::abort();
    return 0;
}
