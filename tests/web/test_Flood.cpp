// The real program on the simulated hall while a flood of bad clients hits its web server: the hall's
// polling keeps its pace, the server answers afterwards, and the program's memory stays bounded.
#include "WebClient.h"
#include "ProcessCpu.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <QThread>
#include <sys/resource.h>
#include <gtest/gtest.h>

using namespace WebClient;

namespace {
// Polls the simulator recorded within [fromMs, toMs) of its clock.
int pollsBetween(const QString& record, qint64 fromMs, qint64 toMs)
{
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    int polls = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() < 3 || parts[1] != "command")
            continue;
        const qint64 at = parts[0].toLongLong();
        // A poll: "<STX>" address (2) then "EE".
        if (at >= fromMs && at < toMs && parts[2].mid(7, 2) == "EE")
            ++polls;
    }
    return polls;
}

qint64 lastRecordMs(const QString& record)
{
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    QByteArray last;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (!line.trimmed().isEmpty())
            last = line;
    }
    return last.split(' ').value(0).toLongLong();
}

qint64 residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression rss(QStringLiteral("VmRSS:\\s+(\\d+)"));
    return rss.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
}

void flood(quint16 port, int seconds)
{
    std::vector<std::unique_ptr<QTcpSocket>> held;
    const QByteArray upgrade =
        "GET /api/v1/live HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    const std::vector<QByteArray> bad{
        "GET / HTTP/1.1\r\nX-Big: " + QByteArray(20000, 'a') + "\r\n\r\n",
        "POST /api/v1/hall HTTP/1.1\r\nContent-Length: 100000000\r\n\r\n" + QByteArray(60000, 'b'),
        "GET /static/%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\n\r\n",
        "GET /nowhere HTTP/1.1\r\n\r\n",
        QByteArray(30000, '\xff'),
        upgrade + QByteArray("\x82\xff\x7f\xff\xff\xff\xff\xff\xff\xff\x01\x02\x03\x04", 14),
        upgrade + QByteArray(3000, '\x81'),
    };
    QElapsedTimer clock;
    clock.start();
    int round = 0;
    while (clock.elapsed() < seconds * 1000 && round < 40) {
        ++round;
        // Idle connections up to a thousand in all, held open; bad requests in between; slow readers.
        for (int i = 0; i < 25 && held.size() < 1000; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, port);
            held.push_back(std::move(socket));
        }
        for (const QByteArray& request : bad) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->setReadBufferSize(1);
            QTcpSocket* s = socket.get();
            QObject::connect(s, &QTcpSocket::connected, [s, request] { s->write(request); });
            socket->connectToHost(QHostAddress::LocalHost, port);
            held.push_back(std::move(socket));
        }
        spinUntil([] { return false; }, 60);
    }
}
} // namespace

TEST(WebFlood, TheHallPollsAtItsPaceWhileBadClientsFloodTheServer)
{
    const QString bin = QStringLiteral(QC_BIN_DIR);
    if (!QFile::exists(bin + QStringLiteral("/quvelcall-sim")))
        GTEST_SKIP() << "no simulator in this build";
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("frames.txt"));
    QProcess sim;
    sim.start(bin + QStringLiteral("/quvelcall-sim"), {QStringLiteral("--record"), record});
    ASSERT_TRUE(sim.waitForReadyRead(5000));
    const QString device = QString::fromUtf8(sim.readLine()).trimmed();

    QDir().mkpath(dir.filePath(QStringLiteral("cfg/VARNETT")));
    QFile conf(dir.filePath(QStringLiteral("cfg/VARNETT/QuvelCall.conf")));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("[STARTUP]\nPORTSPEED=7\n");
    conf.close();
    QProcess program;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("cfg")));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(bin + QStringLiteral("/quvelcall"),
                  {QStringLiteral("--headless"), QStringLiteral("--serial-device"), device,
                   QStringLiteral("--data-dir"), dir.filePath(QStringLiteral("data")),
                   QStringLiteral("--http"), QStringLiteral("127.0.0.1:0")});
    QByteArray log;
    quint16 port = 0;
    const QRegularExpression listening(QStringLiteral("web server on http://127\\.0\\.0\\.1:(\\d+)"));
    ASSERT_TRUE(spinUntil(
        [&] {
            log += program.readAll();
            port = quint16(listening.match(QString::fromUtf8(log)).captured(1).toUInt());
            return port != 0;
        },
        10000))
        << log.constData();
    // The link starts after its delay; then an idle stretch, then the flood, each measured by the simulator.
    ASSERT_TRUE(spinUntil([&] { return pollsBetween(record, 0, 1LL << 40) > 20; }, 15000));
    spinUntil([] { return false; }, 500);
    const qint64 rssBefore = residentKb(program.processId());
    const qint64 idleFrom = lastRecordMs(record);
    spinUntil([] { return false; }, 3000);
    const qint64 idleTo = lastRecordMs(record);
    {
        // The flood comes from elsewhere on a branch's network; here its clients share the hall PC's
        // cores, so they run at a lower priority, as the server's own thread does, and what is measured is
        // how the server takes them rather than whose CPU they burn.
        std::unique_ptr<QThread> attacker(QThread::create([port] {
            setpriority(PRIO_PROCESS, 0, 10); // this thread only, on Linux
            flood(port, 3);
        }));
        attacker->start();
        spinUntil([&] { return attacker->isFinished(); }, 60'000);
        attacker->wait();
    }
    const qint64 floodTo = lastRecordMs(record);
    const int idlePolls = pollsBetween(record, idleFrom, idleTo);
    const int floodPolls = pollsBetween(record, idleTo, floodTo);
    const double idleRate = idlePolls * 1000.0 / double(idleTo - idleFrom);
    const double floodRate = floodPolls * 1000.0 / double(floodTo - idleTo);
    RecordProperty("idle_polls_per_s", QString::number(idleRate, 'f', 1).toStdString());
    RecordProperty("flood_polls_per_s", QString::number(floodRate, 'f', 1).toStdString());
    std::printf("polls per second: idle %.1f, during the flood %.1f (%.0f %%)\n", idleRate, floodRate,
                100.0 * floodRate / idleRate);
    EXPECT_GT(idlePolls, 10);
#ifndef QC_UNDER_ASAN
    EXPECT_GE(floodRate, 0.9 * idleRate);
#else
    std::printf("the poll rate during the flood is not checked under the sanitizers: it measures speed\n");
#endif

    // Afterwards it answers as before, and the flood left no memory behind it.
    EXPECT_TRUE(spinUntil([&] { return get(port, "/api/v1/hall").status == 200; }, 15000));
    const qint64 rssAfter = residentKb(program.processId());
    std::printf("resident memory: %lld kB before the flood, %lld kB after\n", rssBefore, rssAfter);
    EXPECT_LT(rssAfter - rssBefore, (64 + sanitizerSlackMiB()) * 1024);
    EXPECT_EQ(program.state(), QProcess::Running);
    program.terminate();
    program.waitForFinished(10000);
    sim.terminate();
    sim.waitForFinished(5000);
}
