// Resident memory of the program just after start, with no sound configured, in one run: headless beside
// a bare QCoreApplication, and with its window (offscreen) beside an empty Qt Widgets window. The whole
// resident set and the part of it that is the process's own (private pages: not shared libraries' code
// shared with other processes).
//
// Of the private pages, the clean ones are code and read-only data mapped from files: the kernel counts
// them private only while no other process maps the same pages, so that figure moves with whatever else
// runs (our own library's code is always private; Qt's is private in a program that uses parts of Qt
// no other running process touches). The dirty ones (heap, stacks, written data) are the process's own
// in every run; they are the figure to compare between programs.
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
    long dirtyKb = -1; // private and written: heap, stacks, relocated data; not our own code's pages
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
        m.dirtyKb = field(text, "Private_Dirty:");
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

void row(const char* what, const Memory& m)
{
    std::printf("  %-32s %10ld %12ld %12ld\n", what, m.rssKb, m.privateKb, m.dirtyKb);
}

void ratio(const char* what, const Memory& a, const Memory& b)
{
    if (b.rssKb > 0 && b.privateKb > 0)
        std::printf("  %-32s %9.2fx %11.2fx %11.2fx\n", what, double(a.rssKb) / double(b.rssKb),
                    double(a.privateKb) / double(b.privateKb), double(a.dirtyKb) / double(b.dirtyKb));
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList offscreen = {QStringLiteral("-platform"), QStringLiteral("offscreen")};
    // A fresh data directory each: no sound.txt, nothing to announce with.
    QTemporaryDir headlessData;
    const Memory headless =
        afterStart(QStringLiteral(QC_PROGRAM),
                   {QStringLiteral("--data-dir"), headlessData.path(), QStringLiteral("--headless")});
    const Memory bare = afterStart(QStringLiteral(QC_BARE_CORE), {});
    QTemporaryDir windowData;
    const Memory window = afterStart(
        QStringLiteral(QC_PROGRAM), QStringList{QStringLiteral("--data-dir"), windowData.path()} + offscreen);
    const Memory empty = afterStart(QStringLiteral(QC_EMPTY_WINDOW), offscreen);
    std::printf("memory %.1f s after start             resident kB   private kB     dirty kB\n",
                kSettleMs / 1000.0);
    row("program --headless", headless);
    row("bare QCoreApplication", bare);
    row("program with window (offscreen)", window);
    row("empty Qt Widgets window", empty);
    ratio("headless / bare core", headless, bare);
    ratio("headless / with window", headless, window);
    ratio("with window / empty window", window, empty);
    return headless.rssKb > 0 && bare.rssKb > 0 && window.rssKb > 0 && empty.rssKb > 0 ? 0 : 1;
}
