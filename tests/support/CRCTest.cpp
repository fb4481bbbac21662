#include "Pexa/CRC.h"
#include "Pexa/Checksum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Pexa;

namespace {
struct CrcCase {
    const char* text;
    uint16_t crc16;
    uint32_t crc32;
};
} // namespace

TEST(CRC, PublishedCheckValues)
{
    const CrcCase cases[] = {
        {"", 0xFFFF, 0x00000000},
        {"123456789", 0x29B1, 0xCBF43926},
        {"abc", 0x514A, 0x352441C2},
    };
    for (const auto& c : cases) {
        const unsigned n = static_cast<unsigned>(std::strlen(c.text));
        EXPECT_EQ(CRC::CCRC16(c.text, n).Get(), c.crc16) << c.text;
        EXPECT_EQ(CRC::CCRC32(c.text, n).Get(), c.crc32) << c.text;
        EXPECT_EQ(CRC::CCRC32X(c.text, n).Get(), c.crc32) << c.text;
    }
    EXPECT_EQ(CRC::GetTable16(1), 0x1021);
    EXPECT_EQ(CRC::GetTable32(1), 0x77073096u);
}

TEST(CRC, PiecewiseFeedingEqualsOnePass)
{
    std::vector<uint8_t> data(100000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7 + (i >> 5));
    CRC::CCRC16 c16;
    CRC::CCRC32 c32;
    for (size_t off = 0; off < data.size(); off += 777) {
        const unsigned n = static_cast<unsigned>(std::min<size_t>(777, data.size() - off));
        c16.CalcBuffer(data.data() + off, n);
        c32.CalcBuffer(data.data() + off, n);
    }
    EXPECT_EQ(c16.Get(), CRC::CCRC16(data.data(), unsigned(data.size())).Get());
    EXPECT_EQ(c32.Get(), CRC::CCRC32(data.data(), unsigned(data.size())).Get());
    c16.Reset();
    c32.Reset();
    EXPECT_EQ(c16.Get(), 0xFFFF);
    EXPECT_EQ(c32.Get(), 0u);
}

TEST(CRC, Crc32XNeverReportsTheUnknownMarker)
{
    // Four 0xFF bytes empty the register: the CRC-32 is 0xFFFFFFFF.
    const uint8_t ones[] = {0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(CRC::CCRC32(ones, 4).Get(), 0xFFFFFFFFu);
    EXPECT_EQ(CRC::CCRC32X(ones, 4).Get(), 0u);
}

TEST(Checksum, AdditiveSums)
{
    const uint8_t bytes[] = {0xFF, 0x02};
    EXPECT_EQ(Checksum::Get8(bytes, 2, 0), 0x01);
    EXPECT_EQ(Checksum::Get16(bytes, 2, 0), 0x101);
    EXPECT_EQ(Checksum::Get32(bytes, 2, 0), 0x101u);
    EXPECT_EQ(Checksum::Get16(bytes, 2, 0xFFFF), 0x100);
    EXPECT_EQ(Checksum::Get32(bytes, 0, 7), 7u);
}

TEST(Checksum, PianoVersionNumbers)
{
    EXPECT_EQ(Piano::Version2BCD(0x450), 450u);
    EXPECT_EQ(Piano::Version2BCD(0x440), 440u);
    EXPECT_EQ(Piano::BCD2Version(450), 0x450u);
    unsigned format = 0;
    EXPECT_TRUE(Piano::GetFormat(440, format));
    EXPECT_EQ(format, 4u);
    EXPECT_TRUE(Piano::GetFormat(450, format));
    EXPECT_EQ(format, 5u);
    EXPECT_FALSE(Piano::GetFormat(460, format));
    EXPECT_EQ(format, 0xFFFFu);
}
