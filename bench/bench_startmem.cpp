// Resident memory of the program just after start, with no sound configured, beside an empty Qt Widgets
// window started in the same run: the whole resident set and the part of it that is the process's own
// (private pages: not shared libraries' code shared with other processes).
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {
constexpr int kSettleMs = 3000;

struct Memory
{
    long rssKb = -1;
    long privateKb = -1;
};

long field(const QByteArray& text, const QByteArray& name)
{
    long sum = -1;
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith(name))
            sum = std::max(0L, sum) + line.mid(name.size()).trimmed().split(' ').value(0).toLong();
    }
    return sum;
}

Memory measure(qint64 pid)
{
    Memory m;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        m.rssKb = field(status.readAll(), "VmRSS:");
    QFile smaps(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (smaps.open(QIODevice::ReadOnly)) {
        const QByteArray text = smaps.readAll();
        m.privateKb = field(text, "Private_Clean:") + field(text, "Private_Dirty:");
    }
    return m;
}

Memory afterStart(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForStarted(5000))
        return {};
    QThread::msleep(kSettleMs);
    const Memory m = measure(p.processId());
    p.terminate();
    if (!p.waitForFinished(10000))
        p.kill();
    return m;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir data; // a fresh data directory: no sound.txt, nothing to announce with
    const QStringList offscreen = {QStringLiteral("-platform"), QStringLiteral("offscreen")};
    const Memory program = afterStart(QStringLiteral(QC_PROGRAM),
                                      QStringList{QStringLiteral("--data-dir"), data.path()} + offscreen);
    const Memory empty = afterStart(QStringLiteral(QC_EMPTY_WINDOW), offscreen);
    std::printf("memory %.1f s after start       resident kB   private kB\n", kSettleMs / 1000.0);
    std::printf("  program, no sound configured %10ld %12ld\n", program.rssKb, program.privateKb);
    std::printf("  empty Qt Widgets window      %10ld %12ld\n", empty.rssKb, empty.privateKb);
    if (empty.rssKb > 0 && empty.privateKb > 0)
        std::printf("  program / empty window       %9.2fx %11.2fx\n",
                    double(program.rssKb) / double(empty.rssKb),
                    double(program.privateKb) / double(empty.privateKb));
    return program.rssKb > 0 && empty.rssKb > 0 ? 0 : 1;
}
