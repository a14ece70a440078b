/*
 * Runs the hall simulator as a program of its own. It reads the options, starts the controller on
 * a pseudo-terminal, and sets random faults and customers from the seed. It can also record each
 * frame to a file, print hall events and schedule a hang-up. The device path is the first line of
 * standard output, and the event loop runs until a stop signal quits it.
 */
#include "HallSimulator.h"

#include "platform/Logging.h"
#include "platform/StopSignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {
// Names each frame kind for the record file; Malformed, and any value outside the enum, ends at
// "malformed".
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
    // The default "0" reaches setRandomFaults as 0, and a value that is not a number also reads as
    // 0.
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
    const QCommandLineOption events(QStringLiteral("events"),
                                    QStringLiteral("Print the hall's events (tickets, calls, finishes)."));
    parser.addOptions({record, faults, seed, customers, hangupAfter, events});
    parser.process(app);
    Logging::install(QString());

    HallSimulator sim;
    // A failed start ends with 1 before any device path is printed, so whatever reads the first
    // line gets nothing.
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
        // out is a local of main captured by reference; it lives until app.exec() has returned, so
        // every frame slot sees an open file.
        QObject::connect(&sim, &HallSimulator::frameReceived, &app, [&out](const HallSimulator::Record& r) {
            QByteArray raw = r.frame.raw;
            // STX and ETX become visible tags so each frame sits on one readable line: the
            // simulator's time in ms, the kind name, then the frame, e.g. "1500 command
            // <STX>…<ETX>".
            raw.replace('\x02', "<STX>").replace('\x03', "<ETX>");
            out.write(QByteArray::number(r.atMs) + ' ' + kindName(r.frame.kind) + ' ' + raw + '\n');
            // Flushed per frame, so the file holds every frame so far even if the process is
            // killed.
            out.flush();
        });
    }
    if (parser.isSet(events)) {
        QObject::connect(&sim, &HallSimulator::hallEvent, &app, [](const QString& event) {
            std::printf("%s\n", event.toUtf8().constData());
            // Flushed per event, so a program reading the pipe sees each one at once rather than
            // when the buffer fills.
            std::fflush(stdout);
        });
    }
    // Only with the option: the hang-up fires once, about MS milliseconds from here, when the
    // event loop is running.
    if (parser.isSet(hangupAfter))
        QTimer::singleShot(parser.value(hangupAfter).toInt(), &sim, &HallSimulator::hangUp);

    // A stop signal quits the event loop, so exec() returns and main's locals, the record file
    // among them, are destroyed normally.
    installStopSignals(&app, [] { QCoreApplication::quit(); });

    // The first line of output is the device for the host.
    std::printf("%s\n", qPrintable(sim.devicePath()));
    // Flushed so the device path reaches a pipe before the event loop starts.
    std::fflush(stdout);
    return app.exec();
}
