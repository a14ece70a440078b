#include "core/PortSettings.h"
#include "link/FrameCodec.h"
#include "link/mComm.h"
#include "platform/SerialLine.h"
#include "platform/SettingsStore.h"

#include <gtest/gtest.h>

using namespace FrameCodec;

TEST(FrameCodec, CommandFrames)
{
    struct Case
    {
        quint8 address;
        const char* code;
        const char* text;
        const char* body;     // address, code, data
        const char* checksum; // when worked out by hand
    };
    const Case cases[] = {
        // Sum of "01EE000001234" is 677; 677 mod 256 = 165; 256 - 165 = 0x5B.
        {1, "EE", "1234", "01EE000001234", "5B"},
        // Twelve characters: only the last nine travel.
        {1, "EE", "ABC123456789", "01EE123456789", nullptr},
        // An empty text is nine zeros.
        {2, "E1", "", "02E1000000000", nullptr},
        // The body sums to exactly 768: checksum "00", not "100".
        {10, "EE", "CFFF", "0AEE00000CFFF", "00"},
        {255, "EE", "1F5F120", "FFEE001F5F120", nullptr},
    };
    for (const auto& c : cases) {
        const QByteArray frame = BuildCommandFrame(c.address, c.code, c.text);
        ASSERT_EQ(frame.size(), kCommandFrameLength) << c.text;
        EXPECT_EQ(frame.front(), STX);
        EXPECT_EQ(frame.back(), ETX);
        EXPECT_EQ(frame.mid(1, 13), QByteArray(c.body)) << c.text;
        if (c.checksum) {
            EXPECT_EQ(frame.mid(14, 2), QByteArray(c.checksum)) << c.text;
        }
        unsigned sum = 0;
        for (int i = 1; i <= 13; ++i)
            sum += static_cast<unsigned char>(frame[i]);
        EXPECT_EQ((sum + frame.mid(14, 2).toUInt(nullptr, 16)) % 256, 0u) << c.text;
    }
}

TEST(FrameCodec, BoardFrameBytes)
{
    // STX 0 0 0E(12+2) 0001 FFFF AD 02 "AB", then the plain sum of all of it (STX included) mod 256 = 0x1A.
    const QByteArray expected = QByteArray("\x02"
                                           "000E0001FFFFAD02AB1A\x03");
    EXPECT_EQ(BuildBoardFrame(BoardFields(), "AD", "AB"), expected);

    // A short board address is zero-filled to four characters; the length fields follow the text.
    BoardFields board;
    board.address = "3";
    const QByteArray f = BuildBoardFrame(board, "AD", "12345");
    EXPECT_TRUE(f.startsWith("\x02"
                             "00110003FFFFAD0512345"))
        << f.constData();
    EXPECT_EQ(f.size(), 1 + 1 + 1 + 2 + 4 + 4 + 2 + 2 + 5 + 2 + 1);
    EXPECT_EQ(f.mid(f.size() - 3, 2), Hex2(BoardChecksum(f.left(f.size() - 3))));

    // The length fields cannot say more than 243 characters of text.
    EXPECT_EQ(BuildBoardFrame(BoardFields(), "AD", QByteArray(300, 'x')).mid(3, 2), QByteArray("FF"));
}

TEST(FrameCodec, DirectTextFrame)
{
    EXPECT_EQ(BuildDirectTextFrame(1, QByteArray(1, char(26)) + "234"), QByteArray("\x02"
                                                                                   "5A01\x1a"
                                                                                   "234\x03"));
    EXPECT_EQ(BuildDirectTextFrame(4, " 12"), QByteArray("\x02"
                                                         "5A04 12\x03"));
}

TEST(FrameCodec, EscapeForTheLog)
{
    EXPECT_EQ(Escape(BuildCommandFrame(1, "EE", "1234")), QStringLiteral("<STX>01EE0000012345B<ETX>"));
}

TEST(SerialPort, LineSettingsAndDevices)
{
    EXPECT_EQ(mComm::settingsText(0), QByteArray("300,n,8,1"));
    EXPECT_EQ(mComm::settingsText(5), QByteArray("9600,n,8,1"));
    EXPECT_EQ(mComm::settingsText(7), QByteArray("38400,n,8,1"));

    FakeSerialLine line;
    PortSettings port;
    MemorySettingsStore settings;
    settings.setValue("Ports", "COM3", "/dev/ttyUSB0");
    mComm comm(line, port, settings, QString());
    EXPECT_EQ(comm.devicePath(1), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(comm.devicePath(3), QStringLiteral("/dev/ttyUSB0"));
    mComm overridden(line, port, settings, QStringLiteral("/dev/pts/7"));
    EXPECT_EQ(overridden.devicePath(3), QStringLiteral("/dev/pts/7"));

    port.ComPortIndex = 2;
    port.PortSpeedIndex = 5;
    ASSERT_TRUE(comm.OpenPort());
    EXPECT_EQ(line.lastDevice, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(line.lastBaud, 9600);
    EXPECT_TRUE(comm.PortOpened);

    // The send log holds what was written since the last STX; a closed port drops the text.
    comm.SendText("\x02"
                  "01");
    comm.SendText("EE");
    EXPECT_EQ(comm.sendLog(), QByteArray("\x02"
                                         "01EE"));
    EXPECT_TRUE(comm.ClosePort());
    EXPECT_FALSE(comm.PortOpened);
    EXPECT_FALSE(comm.ClosePort());
    comm.SendText("X");
    EXPECT_EQ(line.writes.size(), 2u);

    line.openSucceeds = false;
    EXPECT_FALSE(comm.OpenPort());
    EXPECT_FALSE(comm.PortOpened);
}
