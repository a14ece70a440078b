#include "link/Frame.h"
#include "link/FrameCodec.h"

#include <gtest/gtest.h>

TEST(Frame, ParsesTheFieldsTheHandlersRead)
{
    struct Case
    {
        const char* what;
        quint8 address;
        const char* code;
        QByteArray data;
        int keyMaskLow, keyMaskHigh;
        QByteArray subCode, number;
    };
    const Case cases[] = {
        // Keys 1 and 2 at dispenser FF, key 10 in the high mask.
        {"key report", 255, "0B", "030200000", 0x03, 0x02, "03", "0000"},
        {"call report with sub-code", 2, "01", "CA0000007", 0xCA, 0, "CA", "0007"},
        {"transfer to counter 3", 1, "03", "000300005", 0, 3, "00", "0005"},
        {"lower-case hex in a field", 170, "0B", "ff0a00000", 0xFF, 0x0A, "ff", "0000"},
        // A garbled field costs the key or the number, never the frame.
        {"fields that are no hex", 4, "04", "ZZ?Q0 12X", 0, 0, "ZZ", " 12X"},
        // A sign or a space is no hex digit: "-1" would otherwise press every key.
        {"signs and spaces in a field", 255, "0B", "-1 500000", 0, 0, "-1", "0000"},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = FrameCodec::BuildCommandFrame(c.address, c.code, c.data);
        const auto f = Frame::parse(bytes);
        ASSERT_TRUE(f) << c.what;
        EXPECT_EQ(f->address, c.address) << c.what;
        EXPECT_EQ(f->code, QByteArray(c.code)) << c.what;
        EXPECT_EQ(f->data, c.data) << c.what;
        EXPECT_EQ(f->bytes, bytes) << c.what;
        EXPECT_EQ(f->keyMaskLow(), c.keyMaskLow) << c.what;
        EXPECT_EQ(f->keyMaskHigh(), c.keyMaskHigh) << c.what;
        EXPECT_EQ(f->transferTarget(), c.keyMaskHigh) << c.what;
        EXPECT_EQ(f->subCode(), c.subCode) << c.what;
        EXPECT_EQ(f->number(), c.number) << c.what;
    }
}

TEST(Frame, RejectsWhatIsNoCommandFrame)
{
    const QByteArray good = FrameCodec::BuildCommandFrame(1, "00", "000000000");
    QByteArray badAddress = good;
    badAddress[2] = 'G';
    const QByteArray rejected[] = {
        good.left(15) + good.right(1), // fifteen characters: acknowledged, but nothing to hand over
        good + "0",                    // eighteen
        badAddress,
        QByteArray(),
    };
    for (const QByteArray& bytes : rejected)
        EXPECT_FALSE(Frame::parse(bytes)) << bytes.toHex().constData();
}
