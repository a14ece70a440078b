// Two programs on one serial line, each with a data directory of its own (the desktop program and the
// service): the data directory's lock cannot see it, the serial device's own lock must.
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace {
class Program
{
public:
    Program(const QString& device, const QString& dir)
    {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/cfg"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir);
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qc.*.debug=false"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(QC_PROGRAM), {QStringLiteral("--data-dir"), dir + QStringLiteral("/data"),
                                             QStringLiteral("--serial-device"), device,
                                             QStringLiteral("-platform"), QStringLiteral("offscreen")});
    }
    ~Program()
    {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(5000);
        }
    }
    // Waits for the text in the output, reading the line's other end meanwhile so that it never fills.
    bool waitFor(const QByteArray& text, int master, int ms = 30000)
    {
        QElapsedTimer t;
        t.start();
        char sink[4096];
        while (t.elapsed() < ms && !out.contains(text) && p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(50);
            out += p.readAll();
            while (::read(master, sink, sizeof sink) > 0) {
            }
        }
        out += p.readAll();
        return out.contains(text);
    }
    QProcess p;
    QByteArray out;
};
} // namespace

TEST(TwoPrograms, TheSecondOnAHeldLineIsToldWhoHoldsIt)
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
        GTEST_SKIP() << "no pseudo-terminal on this machine";
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    const QString device = QString::fromLocal8Bit(name);
    QTemporaryDir dirA;
    QTemporaryDir dirB;

    Program first(device, dirA.path());
    ASSERT_TRUE(first.waitFor("polling started on", master)) << first.out.toStdString();

    // The start delay presses Start; the line is held.
    Program second(device, dirB.path());
    const QByteArray expected =
        QStringLiteral("Serial port %1 is in use by another program (quvelcall, PID %2)")
            .arg(device)
            .arg(first.p.processId())
            .toUtf8();
    EXPECT_TRUE(second.waitFor(expected, master)) << second.out.toStdString();
    EXPECT_EQ(first.p.state(), QProcess::Running) << "the first keeps its line";

    second.p.terminate();
    EXPECT_TRUE(second.p.waitForFinished(20000));
    first.p.terminate();
    ASSERT_TRUE(first.p.waitForFinished(20000));
    EXPECT_EQ(first.p.exitCode(), 0) << first.out.toStdString();
    ::close(slave);
    ::close(master);
}
