/*
 * Checks how a failed serial open is classified and turned into a sentence for the operator. Real
 * cases are staged where a test machine allows it: temporary files and directories stand in for
 * missing or non-serial paths, and pseudo-terminals stand in for lines that are held or forbidden.
 * Causes that cannot be staged are built by hand as SerialOpenFailure values and passed to
 * mComm::describeOpenFailure. openAndDescribe ties the staged cases together by opening with
 * QtSerialLine and describing what it recorded. The last test drives mComm over FakeSerialLine to
 * follow lastOpenError and the openFailed signal.
 */
#include "OtherUser.h"

#include "core/PortSettings.h"
#include "link/mComm.h"
#include "platform/SerialDevices.h"
#include "platform/SerialLine.h"
#include "platform/SettingsStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

using Cause = SerialOpenFailure::Cause;

namespace {
// A pseudo-terminal: a serial line as far as the port is concerned.
struct Pty
{
    // Both descriptors stay -1 unless openpty succeeds, so the destructor closes only what was
    // really opened.
    int master = -1;
    int slave = -1;
    // Stays empty when openpty fails; the tests skip on an empty path rather than fail.
    QString path;
    Pty()
    {
        char name[256] = {};
        // openpty returns 0 on success and writes the slave's path into name.
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0)
            path = QString::fromLocal8Bit(name);
    }
    ~Pty()
    {
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
    }
};

// Returns "opened" or the failure's sentence, and copies the failure out when a pointer is given.
// The line is local, so a successful open is closed again on return and the device is left free
// for the next caller.
QString openAndDescribe(const QString& device, SerialOpenFailure* failure = nullptr)
{
    QtSerialLine line;
    if (line.open(device, 9600))
        return QStringLiteral("opened");
    if (failure)
        *failure = line.openFailure();
    // The sentence is built from the failure record alone, so these tests check what the line
    // recorded as much as the wording.
    return mComm::describeOpenFailure(line.openFailure());
}
} // namespace

// What the port reports for devices that cannot be a controller's line: the sentence names the device, the
// cause and the fix.
TEST(SerialOpen, EachCauseIsNamedWithTheDeviceAndTheFix)
{
    // The directory and everything made in it are removed when the test ends; ttyUSB9 is never
    // created there, so that path is sure to be missing.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("notes.txt"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a port\n");
    f.close();

    struct Case
    {
        const char* what;
        QString device;
        Cause cause;
        QStringList needles;
    };
    // Four cases: a missing path, a regular file, a directory, and /dev/null, which is a character
    // device but not a terminal.
    const Case cases[] = {
        {"a path that does not exist",
         dir.filePath(QStringLiteral("ttyUSB9")),
         Cause::Missing,
         {QStringLiteral("does not exist"), QStringLiteral("USB adapter"),
          QStringLiteral("--serial-device")}},
        {"a regular file",
         file,
         Cause::NotSerial,
         {QStringLiteral("is not a serial port (it is a regular file)"), QStringLiteral("Select Port")}},
        {"a directory", dir.path(), Cause::NotSerial, {QStringLiteral("(it is a directory)")}},
        {"a device that is not a terminal",
         QStringLiteral("/dev/null"),
         Cause::NotSerial,
         {QStringLiteral("a device that is not a serial port")}},
    };
    for (const Case& c : cases) {
        SerialOpenFailure failure;
        const QString sentence = openAndDescribe(c.device, &failure);
        // The line must record both the cause and the exact device path it was given, since the
        // sentence names that path.
        EXPECT_EQ(failure.cause, c.cause) << c.what;
        EXPECT_EQ(failure.device, c.device) << c.what;
        EXPECT_TRUE(sentence.contains(c.device)) << c.what << ": " << sentence.toStdString();
        for (const QString& needle : c.needles)
            EXPECT_TRUE(sentence.contains(needle)) << c.what << ": " << sentence.toStdString();
    }
}

// Serial programs lock the device they hold ("LCK.." in /var/lock, and the terminal's exclusive mode):
// a second open is refused and told who holds the line.
TEST(SerialOpen, ASecondOpenOfAHeldLineNamesTheHolder)
{
    Pty pty;
    if (pty.path.isEmpty())
        GTEST_SKIP() << "no pseudo-terminal on this machine";
    // The first open takes the device's lock and stays open for the rest of the test, so the
    // second open is refused.
    QtSerialLine first;
    ASSERT_TRUE(first.open(pty.path, 9600)) << first.errorString().toStdString();

    SerialOpenFailure failure;
    const QString sentence = openAndDescribe(pty.path, &failure);
    EXPECT_EQ(failure.cause, Cause::InUse) << sentence.toStdString();
    // Both opens run in this process, so the holder found for the lock is our own PID.
    EXPECT_EQ(failure.holderPid, qint64(::getpid()));
    EXPECT_FALSE(failure.holderName.isEmpty());
    EXPECT_TRUE(sentence.startsWith(QStringLiteral("Serial port %1 is in use by another program (%2, PID %3)")
                                        .arg(pty.path, failure.holderName)
                                        .arg(::getpid())))
        << sentence.toStdString();
    EXPECT_TRUE(sentence.contains(QStringLiteral("sudo systemctl stop quvelcall")));

    // Once the first lets go, the line is free again.
    first.close();
    // Only after close is the lock released; the open inside openAndDescribe then succeeds and
    // closes again on return.
    EXPECT_EQ(openAndDescribe(pty.path), QStringLiteral("opened"));
}

// A user who may not open the device is told which group may, and how to join it. Root opens everything,
// so as root the check runs as nobody.
TEST(SerialOpen, NoPermissionNamesTheGroupAndTheCommand)
{
    Pty pty;
    if (pty.path.isEmpty())
        GTEST_SKIP() << "no pseudo-terminal on this machine";
    const QByteArray path = QFile::encodeName(pty.path);

    // As a normal user the pty is our own; mode 0 takes every right away, and no group can grant
    // it back, hence the administrator sentence.
    if (!OtherUser::isRoot()) {
        // Our own terminal with no rights left: no group grants it either.
        ASSERT_EQ(::chmod(path.constData(), 0), 0);
        SerialOpenFailure failure;
        const QString sentence = openAndDescribe(pty.path, &failure);
        EXPECT_EQ(failure.cause, Cause::NotPermitted);
        EXPECT_TRUE(sentence.startsWith(QStringLiteral("No permission to open serial port ") + pty.path))
            << sentence.toStdString();
        EXPECT_TRUE(sentence.contains(QStringLiteral("ask the administrator")));
        return;
    }

    // As root the device is given to root:dialout with mode 0660, and the open runs as nobody, who
    // is not expected in dialout, so the sentence names the group and the adduser command.
    const group* dialout = ::getgrnam("dialout");
    if (!dialout)
        GTEST_SKIP() << "no group dialout on this machine";
    ASSERT_EQ(::chown(path.constData(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(::chmod(path.constData(), 0660), 0);
    // The answer comes back from another user's run as bytes: the cause as a number, a newline,
    // then the sentence.
    const auto answer = OtherUser::runAsNobody([&] {
        SerialOpenFailure failure;
        const QString sentence = openAndDescribe(pty.path, &failure);
        return QByteArray::number(int(failure.cause)) + '\n' + sentence.toUtf8();
    });
    if (!answer)
        GTEST_SKIP() << "cannot run as user nobody here";
    // The first newline splits the cause number from the sentence.
    const qsizetype cut = answer->indexOf('\n');
    EXPECT_EQ(answer->left(cut).toInt(), int(Cause::NotPermitted)) << answer->toStdString();
    EXPECT_EQ(
        QString::fromUtf8(answer->mid(cut + 1)),
        QStringLiteral("No permission to open serial port %1 (it belongs to group dialout): add the user "
                       "to that group with \"sudo adduser $USER dialout\", then log out and in again.")
            .arg(pty.path));
}

// The sentences of the causes that a test machine cannot stage.
TEST(SerialOpen, SentencesOfTheOtherCauses)
{
    // Every hand-built failure names /dev/ttyS3, which is why each sentence is checked for it.
    auto failure = [](Cause cause) {
        SerialOpenFailure f;
        f.cause = cause;
        f.device = QStringLiteral("/dev/ttyS3");
        return f;
    };
    // With existing ports listed, the Missing sentence names them; the same cause without them
    // says the PC shows no ports.
    SerialOpenFailure twoPorts = failure(Cause::Missing);
    twoPorts.existing = {{QStringLiteral("/dev/ttyS0"), QString()},
                         {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("FT232R USB UART")}};
    SerialOpenFailure noHardware = failure(Cause::NoHardware);
    SerialOpenFailure joined = failure(Cause::NotPermitted);
    joined.group = QStringLiteral("dialout");
    // A user already in the group whose login predates it must be told to log in again, not to run
    // adduser.
    joined.joinedNotActive = true;
    SerialOpenFailure other = failure(Cause::Other);
    other.systemError = QStringLiteral("Input/output error");
    SerialOpenFailure refused = failure(Cause::Refused);
    refused.systemError = QStringLiteral("speed setting 9 is none of the 8 speeds");

    struct Case
    {
        const char* what;
        SerialOpenFailure failure;
        QStringList needles;
        QStringList absent;
    };
    const Case cases[] = {
        {"missing, with the ports that exist",
         twoPorts,
         {QStringLiteral("(ports found: /dev/ttyS0, /dev/ttyUSB0)")},
         {}},
        {"missing on a PC without ports",
         failure(Cause::Missing),
         {QStringLiteral("this PC shows no serial ports")},
         {}},
        {"a port number without hardware",
         noHardware,
         {QStringLiteral("has no port behind it"), QStringLiteral("--serial-device")},
         {}},
        {"in the group, but not since this login",
         joined,
         {QStringLiteral("group dialout"), QStringLiteral("log out and in again")},
         {QStringLiteral("adduser")}},
        {"held by a program that cannot be named",
         failure(Cause::InUse),
         {QStringLiteral("in use by another program:")},
         {QStringLiteral("PID")}},
        {"a speed the device refuses", refused, {QStringLiteral("choose another baud rate")}, {}},
        {"anything else", other, {QStringLiteral("cannot be opened: Input/output error.")}, {}},
    };
    for (const Case& c : cases) {
        const QString sentence = mComm::describeOpenFailure(c.failure);
        EXPECT_TRUE(sentence.contains(QStringLiteral("/dev/ttyS3"))) << c.what;
        for (const QString& needle : c.needles)
            EXPECT_TRUE(sentence.contains(needle)) << c.what << ": " << sentence.toStdString();
        // absent lists words that would give wrong advice for that cause.
        for (const QString& word : c.absent)
            EXPECT_FALSE(sentence.contains(word)) << c.what << ": " << sentence.toStdString();
    }
    // A default-constructed failure yields no sentence at all.
    EXPECT_TRUE(mComm::describeOpenFailure(SerialOpenFailure{}).isEmpty());
}

// mComm keeps the last failure as a sentence for the status line; an open the operator asked for also
// reports it, the quiet retries of a lost line do not.
TEST(SerialOpen, TheLastOpenErrorFollowsTheOpens)
{
    FakeSerialLine line;
    PortSettings port;
    MemorySettingsStore settings;
    mComm comm(line, port, settings, QString());
    QStringList reported;
    // reported collects every openFailed sentence, so its size counts the opens that were
    // reported.
    QObject::connect(&comm, &mComm::openFailed, [&](const QString& s) { reported << s; });

    line.openSucceeds = false;
    line.failure.cause = Cause::NotPermitted;
    line.failure.group = QStringLiteral("dialout");
    // With default port settings the device is /dev/ttyS1 here, as the expected sentence shows.
    EXPECT_FALSE(comm.OpenPort());
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported[0], comm.lastOpenError());
    EXPECT_TRUE(
        comm.lastOpenError().startsWith(QStringLiteral("No permission to open serial port /dev/ttyS1")));

    // A quiet retry fails without emitting openFailed but still keeps the last error for the
    // status line.
    EXPECT_FALSE(comm.reopen(true));
    EXPECT_EQ(reported.size(), 1) << "a quiet retry reports nothing";
    EXPECT_FALSE(comm.lastOpenError().isEmpty());

    line.openSucceeds = true;
    // A successful open clears both the sentence and the cause.
    EXPECT_TRUE(comm.OpenPort());
    EXPECT_TRUE(comm.lastOpenError().isEmpty());
    EXPECT_EQ(comm.lastOpenFailure().cause, Cause::None);

    // A speed index from an edited settings store never reaches the device.
    const int opens = line.opens;
    // Index 9 is outside the speeds the settings allow; OpenPort refuses it before the device is
    // opened, records Refused and reports it as an operator's open.
    port.PortSpeedIndex = 9;
    EXPECT_FALSE(comm.OpenPort());
    EXPECT_EQ(line.opens, opens);
    EXPECT_EQ(comm.lastOpenFailure().cause, Cause::Refused);
    EXPECT_TRUE(comm.lastOpenError().contains(QStringLiteral("choose another baud rate")));
    EXPECT_EQ(reported.size(), 2);
}
