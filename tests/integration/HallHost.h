#pragma once

// The real program started against a simulated hall, for the integration tests and the benchmarks.
#include "HallSimulator.h"
#include "branch/DemoData.h"
#include "voice/SoundSettings.h"
#include "../support/WaitUntil.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <vector>

namespace HallHost {

// Runs the event loop (the in-process simulator lives in it) until done() or the limit; false on the
// limit.
inline bool runUntil(const std::function<bool()>& done, int limitMs)
{
    return waitUntil(done, std::chrono::milliseconds(limitMs));
}

// The command frames the simulator received for one unit with one code, in order.
inline std::vector<SimCodec::HostFrame> commands(const HallSimulator& sim, int unit, const QByteArray& code)
{
    std::vector<SimCodec::HostFrame> out;
    for (const auto& r : sim.received())
        if (r.frame.kind == SimCodec::HostFrame::Kind::Command && r.frame.address == unit &&
            r.frame.code == code)
            out.push_back(r.frame);
    return out;
}

// A data directory with the demo's groups (key 1 to counters 1 and 2), hours (open all day) and
// ticket title, and sound settings that show every next number at once, without voices.
inline bool prepareData(const QString& data)
{
    if (!QDir().mkpath(data) || DemoData::prepare(data).size() != 3)
        return false;
    SoundSettings sound;
    sound.chkVersion = 1;
    return sound.save(QDir(data).filePath(QStringLiteral("sound.txt")));
}

// How the program is started: with its windows on the offscreen platform, or without any window.
inline const QStringList kOffscreen{QStringLiteral("-platform"), QStringLiteral("offscreen")};
inline const QStringList kHeadless{QStringLiteral("--headless")};

// build/bin/quvelcall on the simulator's line (offscreen unless told), with its settings store and data
// in dir.
class Program
{
public:
    Program(const QString& bin, const QTemporaryDir& dir, const QString& device,
            const QStringList& launch = kOffscreen)
    {
        QDir().mkpath(dir.filePath(QStringLiteral("cfg/VARNETT")));
        QFile conf(dir.filePath(QStringLiteral("cfg/VARNETT/QuvelCall.conf")));
        if (conf.open(QIODevice::WriteOnly))
            conf.write("[STARTUP]\nPORTSPEED=7\n");
        conf.close();
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("cfg")));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qc.*.debug=false"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(bin + QStringLiteral("/quvelcall"),
                      QStringList{QStringLiteral("--serial-device"), device, QStringLiteral("--data-dir"),
                                  dir.filePath(QStringLiteral("data"))} +
                          launch);
    }
    ~Program()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    QByteArray log() { return process.readAll(); }
    QProcess process;
};

} // namespace HallHost
