#include "HallSimulator.h"

#include "platform/Logging.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_signalFd[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(g_signalFd[1], &c, 1);
}

QByteArray kindName(SimCodec::HostFrame::Kind kind)
{
    switch (kind) {
    case SimCodec::HostFrame::Kind::Command:
        return "command";
    case SimCodec::HostFrame::Kind::DirectText:
        return "direct";
    case SimCodec::HostFrame::Kind::BoardText:
        return "board";
    case SimCodec::HostFrame::Kind::Malformed:
        break;
    }
    return "malformed";
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quvelcall-sim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A simulated hall controller on a pseudo-terminal"));
    parser.addHelpOption();
    const QCommandLineOption record(QStringLiteral("record"),
                                    QStringLiteral("Write every frame received to FILE, one per line."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption faults(QStringLiteral("faults"),
                                    QStringLiteral("Inject a random fault into about one answer in N."),
                                    QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seed of the random faults and customers."),
                                  QStringLiteral("S"), QStringLiteral("1"));
    const QCommandLineOption customers(QStringLiteral("customers"),
                                       QStringLiteral("Customers arrive and counters call them at random."));
    const QCommandLineOption hangupAfter(QStringLiteral("hangup-after"),
                                         QStringLiteral("Close the line after MS milliseconds."),
                                         QStringLiteral("MS"));
    parser.addOptions({record, faults, seed, customers, hangupAfter});
    parser.process(app);
    Logging::install(QString());

    HallSimulator sim;
    if (!sim.start())
        return 1;
    sim.setRandomFaults(parser.value(faults).toInt(), parser.value(seed).toUInt());
    sim.setRandomCustomers(parser.isSet(customers));

    QFile out;
    if (parser.isSet(record)) {
        out.setFileName(parser.value(record));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(out.fileName()));
            return 1;
        }
        QObject::connect(&sim, &HallSimulator::frameReceived, &app, [&out](const HallSimulator::Record& r) {
            QByteArray raw = r.frame.raw;
            raw.replace('\x02', "<STX>").replace('\x03', "<ETX>");
            out.write(QByteArray::number(r.atMs) + ' ' + kindName(r.frame.kind) + ' ' + raw + '\n');
            out.flush();
        });
    }
    if (parser.isSet(hangupAfter))
        QTimer::singleShot(parser.value(hangupAfter).toInt(), &sim, &HallSimulator::hangUp);

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFd) == 0) {
        auto* notifier = new QSocketNotifier(g_signalFd[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        struct sigaction sa = {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGTERM, &sa, nullptr);
        sigaction(SIGINT, &sa, nullptr);
    }

    // The first line of output is the device for the host.
    std::printf("%s\n", qPrintable(sim.devicePath()));
    std::fflush(stdout);
    return app.exec();
}
