/*
 * Checks the CRC-16 and CRC-32 classes and helpers against fixed check values and against
 * bit-at-a-time reference loops. It also covers the additive checksums and the piano
 * version-number conversions. The reference functions take the register's start value and return
 * the raw register, so callers apply the start value and the CRC-32 final inversion themselves.
 * Random data comes from seeded generators, so every run checks the same inputs.
 */
#include "Pexa/CRC.h"
#include "Pexa/Checksum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using namespace Pexa;

namespace {
struct CrcCase {
    const char* text;
    uint16_t crc16;
    uint32_t crc32;
};

// The definitions one bit at a time, independent of any table: the registers
// after the bytes, from the given start.
uint16_t ReferenceCrc16(uint16_t reg, const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        reg = static_cast<uint16_t>(reg ^ (bytes[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            reg = static_cast<uint16_t>((reg & 0x8000) ? ((reg << 1) ^ 0x1021) : (reg << 1));
    }
    return reg;
}

// Works in reflected order: each byte enters the low end and the polynomial is in reversed bit
// order. Callers apply the inversion before and after.
uint32_t ReferenceCrc32(uint32_t reg, const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        reg ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 1) ? ((reg >> 1) ^ 0xEDB88320u) : (reg >> 1);
    }
    return reg;
}

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(rng());
    return bytes;
}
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
    // In the most-significant-bit-first table, entry 1 equals the polynomial itself.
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
    // Gives 128 pieces of 777 bytes and then a 544-byte tail, so piece boundaries fall at uneven
    // offsets.
    for (size_t off = 0; off < data.size(); off += 777) {
        const unsigned n = static_cast<unsigned>(std::min<size_t>(777, data.size() - off));
        c16.CalcBuffer(data.data() + off, n);
        c32.CalcBuffer(data.data() + off, n);
    }
    EXPECT_EQ(c16.Get(), CRC::CCRC16(data.data(), unsigned(data.size())).Get());
    EXPECT_EQ(c32.Get(), CRC::CCRC32(data.data(), unsigned(data.size())).Get());
    c16.Reset();
    c32.Reset();
    // After Reset, Get returns the same values as for empty input.
    EXPECT_EQ(c16.Get(), 0xFFFF);
    EXPECT_EQ(c32.Get(), 0u);
}

// The fast paths (wide steps, library folding, tails, the two-CRC pass) give
// the definitions' results for any start address, length and split.
TEST(CRC, FastPathsEqualTheBitwiseDefinitions)
{
    const std::vector<uint8_t> data = RandomBytes(200000, 20240611u);
    std::mt19937 rng(7u);
    auto pick = [&rng](size_t lo, size_t hi) { return std::uniform_int_distribution<size_t>(lo, hi)(rng); };

    // Short lengths around the 16-byte step and the 64-byte folding step, then
    // random ones up to a few pieces of the two-CRC pass, each at a random
    // misalignment and split.
    std::vector<size_t> lengths = {0, 1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65, 79, 80, 81, 127, 128, 129, 143, 144};
    for (int i = 0; i < 60; ++i)
        lengths.push_back(pick(0, 4096));
    for (int i = 0; i < 6; ++i)
        lengths.push_back(pick(16 * 1024, 3 * 16 * 1024 + 100));
    // The start offset is at most 15, so this longest length ends on the last byte of the data.
    lengths.push_back(data.size() - 15);

    for (const size_t length : lengths) {
        const uint8_t* p = data.data() + pick(0, 15);
        const size_t split = pick(0, length);
        const uint16_t want16 = ReferenceCrc16(0xFFFF, p, length);
        const uint32_t want32 = ReferenceCrc32(0xFFFFFFFFu, p, length) ^ 0xFFFFFFFFu;
        SCOPED_TRACE(::testing::Message() << "length " << length << ", split " << split);

        CRC::CCRC16 c16;
        CRC::CCRC32X c32;
        c16.CalcBuffer(p, unsigned(split));
        c16.CalcBuffer(p + split, unsigned(length - split));
        c32.CalcBuffer(p, unsigned(split));
        c32.CalcBuffer(p + split, unsigned(length - split));
        EXPECT_EQ(c16.Get(), want16);
        // CCRC32X reports 0 where the plain CRC-32 would be 0xFFFFFFFF, and the same value
        // otherwise.
        EXPECT_EQ(c32.Get(), want32 == 0xFFFFFFFFu ? 0u : want32);
        // The tables alone, the path of processors without carry-less multiplication.
        EXPECT_EQ(CRC::CalcCrc16Tables(CRC::CalcCrc16Tables(0xFFFF, p, split), p + split, length - split), want16);

        CRC::CCRC16 both16;
        CRC::CCRC32 both32;
        // A single call advances both CRCs over the same bytes.
        CRC::CalcBuffers(both16, both32, p, split);
        CRC::CalcBuffers(both16, both32, p + split, length - split);
        EXPECT_EQ(both16.Get(), want16);
        EXPECT_EQ(both32.Get(), want32);
    }
}

TEST(CRC, Crc32XNeverReportsTheUnknownMarker)
{
    // Four 0xFF bytes empty the register: the CRC-32 is 0xFFFFFFFF.
    const uint8_t ones[] = {0xFF, 0xFF, 0xFF, 0xFF};
    // Each 0xFF byte clears the register's low byte, and the eight shifts move zeros in from the
    // top: 0xFFFFFFFF becomes 0x00FFFFFF, then 0x0000FFFF, and so on down to 0, which the final
    // inversion turns into 0xFFFFFFFF.
    ASSERT_EQ(CRC::CCRC32(ones, 4).Get(), 0xFFFFFFFFu);
    EXPECT_EQ(CRC::CCRC32X(ones, 4).Get(), 0u);
}

TEST(Checksum, AdditiveSums)
{
    const uint8_t bytes[] = {0xFF, 0x02};
    // 0xFF + 0x02 = 0x101, and the 8-bit sum keeps only 0x01.
    EXPECT_EQ(Checksum::Get8(bytes, 2, 0), 0x01);
    EXPECT_EQ(Checksum::Get16(bytes, 2, 0), 0x101);
    EXPECT_EQ(Checksum::Get32(bytes, 2, 0), 0x101u);
    // Starting at 0xFFFF gives 0xFFFF + 0x101 = 0x10100, which is cut to 16 bits as 0x0100.
    EXPECT_EQ(Checksum::Get16(bytes, 2, 0xFFFF), 0x100);
    EXPECT_EQ(Checksum::Get32(bytes, 0, 7), 7u);
}

TEST(Checksum, PianoVersionNumbers)
{
    // The hexadecimal digits are read as decimal digits, and BCD2Version does the reverse.
    EXPECT_EQ(Piano::Version2BCD(0x450), 450u);
    EXPECT_EQ(Piano::Version2BCD(0x440), 440u);
    EXPECT_EQ(Piano::BCD2Version(450), 0x450u);
    unsigned format = 0;
    EXPECT_TRUE(Piano::GetFormat(440, format));
    EXPECT_EQ(format, 4u);
    EXPECT_TRUE(Piano::GetFormat(450, format));
    EXPECT_EQ(format, 5u);
    EXPECT_FALSE(Piano::GetFormat(460, format));
    // A version with no format stores 0xFFFF in the output as well as returning false.
    EXPECT_EQ(format, 0xFFFFu);
}
