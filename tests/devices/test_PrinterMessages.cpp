#include "OtherUser.h"

#include "platform/LinePrinter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

// The ticket printer's messages name the device, what is wrong and what to do about it.
TEST(PrinterMessages, EachResultSaysWhatToDo)
{
    struct Case
    {
        LinePrinter::Result result;
        QStringList needles;
    };
    const Case cases[] = {
        {LinePrinter::Result::Missing,
         {QStringLiteral("is not there"), QStringLiteral("--lpt-device"), QStringLiteral("/dev/usb/lp0")}},
        {LinePrinter::Result::Off, {QStringLiteral("is off"), QStringLiteral("Switch it on")}},
        {LinePrinter::Result::PaperOut, {QStringLiteral("out of paper"), QStringLiteral("new roll")}},
        // A device nobody's group may write to: no group to join.
        {LinePrinter::Result::NoAccess,
         {QStringLiteral("No permission"), QStringLiteral("Ask the administrator")}},
    };
    const QString device = QStringLiteral("/nonexistent/lp7");
    for (const Case& c : cases) {
        const QString text = LinePrinter::describe(c.result, device);
        EXPECT_TRUE(text.contains(device)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("ticket not issued"))) << text.toStdString();
        for (const QString& needle : c.needles)
            EXPECT_TRUE(text.contains(needle)) << text.toStdString();
        // The daily report goes to the same printer; its failure must not speak of a ticket.
        const QString report = LinePrinter::describe(c.result, device, LinePrinter::Job::Report);
        EXPECT_TRUE(report.contains(QStringLiteral("report not printed"))) << report.toStdString();
        EXPECT_FALSE(report.contains(QStringLiteral("ticket not issued"))) << report.toStdString();
    }
}

// A printer the user may not write to: its group (lp on Debian) and the command to join it. Root writes
// anywhere, so as root the print runs as nobody.
TEST(PrinterMessages, NoPermissionNamesTheGroup)
{
    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("lp0"));
    QFile f(device);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QByteArray path = QFile::encodeName(device);

    if (!OtherUser::isRoot()) {
        ASSERT_EQ(::chmod(path.constData(), 0), 0);
        DeviceLinePrinter lpt(device);
        EXPECT_EQ(lpt.print("ticket"), LinePrinter::Result::NoAccess);
        return;
    }
    const group* lp = ::getgrnam("lp");
    if (!lp)
        GTEST_SKIP() << "no group lp on this machine";
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chown(path.constData(), 0, lp->gr_gid), 0);
    ASSERT_EQ(::chmod(path.constData(), 0660), 0);
    const auto answer = OtherUser::runAsNobody([&] {
        DeviceLinePrinter lpt(device);
        const LinePrinter::Result r = lpt.print("ticket");
        return QByteArray::number(int(r)) + '\n' + LinePrinter::describe(r, device).toUtf8();
    });
    if (!answer)
        GTEST_SKIP() << "cannot run as user nobody here";
    const qsizetype cut = answer->indexOf('\n');
    EXPECT_EQ(answer->left(cut).toInt(), int(LinePrinter::Result::NoAccess)) << answer->toStdString();
    EXPECT_EQ(
        QString::fromUtf8(answer->mid(cut + 1)),
        QStringLiteral("No permission to use ticket printer %1: ticket not issued. Add the user to group lp "
                       "with \"sudo adduser $USER lp\", then log out and in again.")
            .arg(device));
}
