#pragma once

#include <QFile>

#include <cstdlib>

#include <unistd.h>

// CPU seconds (user and system) that a running process has used so far, from /proc; -1 if it is gone.
inline double processCpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // Fields after the command name, which may hold spaces: utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// Resident memory of this process in MiB, from /proc; -1 if it cannot be read.
inline double residentMiB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / 1048576.0 : -1;
}

#if defined(__SANITIZE_ADDRESS__)
#define QC_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QC_UNDER_ASAN 1
#endif
#endif

// What AddressSanitizer adds to the resident memory whatever the program does: freed blocks wait in its
// quarantine (QC_ASAN_QUARANTINE_MB as scripts/sanitize sets it, else the sanitizer's default of 256 MB)
// before they are reused, and its shadow and allocator caches grow with them. 0 in a normal build, so
// memory bounds stay as tight there as they are written.
inline double sanitizerSlackMiB()
{
#ifdef QC_UNDER_ASAN
    const char* env = std::getenv("QC_ASAN_QUARANTINE_MB");
    const double quarantine = env && std::atof(env) > 0 ? std::atof(env) : 256.0;
    return quarantine * 1.25 + 32;
#else
    return 0;
#endif
}

// How many times longer a test waits for what the program does in real time (a ticket, an exit): the
// sanitizers make it several times slower. 1 in a normal build, so the waits stay as written there.
inline int sanitizerPatience()
{
#ifdef QC_UNDER_ASAN
    return 4;
#else
    return 1;
#endif
}
