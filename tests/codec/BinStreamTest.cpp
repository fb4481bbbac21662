/*
 * Tests a byte stream that reads and writes big-endian values through a 4096-byte window, which it
 * fills from and flushes to a back end through ReadBuffer and WriteBuffer. The tests cover typed
 * getters and putters, reads past the end, and when the window is refilled or written back. They
 * also cover seeks inside and outside the window while puts are still pending, and copying one
 * stream into another. For the memory back end they check growth by doubling and taking ownership
 * of an array. CCountingStream counts the back-end calls so the tests can see when the window
 * moves.
 */
#include "Brask/Codec/BinStream.h"

#include <gtest/gtest.h>

#include <vector>

using Brask::Codec::CBinStream;
using Brask::Codec::CBinStreamMemory;

namespace {

// Counts back-end calls, to see when the window is refilled or written back.
class CCountingStream : public CBinStreamMemory {
public:
    void WriteBuffer(const uint8_t* src, int len, int index) override
    {
        ++writes;
        CBinStreamMemory::WriteBuffer(src, len, index);
    }
    int ReadBuffer(int index, int len, uint8_t* dst) const override
    {
        ++reads;
        return CBinStreamMemory::ReadBuffer(index, len, dst);
    }
    // Mutable because ReadBuffer is const yet must still count its calls.
    mutable int reads = 0;
    int writes = 0;
};

// Seeks back to 0 after writing so the caller reads the bytes from the start; the caller owns the
// returned stream.
CBinStreamMemory* MakeStream(const std::vector<uint8_t>& bytes)
{
    auto* s = new CBinStreamMemory;
    for (uint8_t b : bytes)
        s->PutU8(b);
    s->Seek(0);
    return s;
}

} // namespace

// Worked values: FF FF FE is 16777214 unsigned and -2 signed, 7F FF FF is 8388607, 3F 80 00 00 is
// the IEEE bit pattern of 1.0f, and 80 00 00 01 is INT32_MIN+1. Together the reads consume
// 3+3+3+4+2+4 = 19 bytes.
TEST(BinStream, TypedGettersAreBigEndian)
{
    std::unique_ptr<CBinStreamMemory> s(MakeStream({0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0x7F, 0xFF, 0xFF, 0x3F, 0x80,
                                                    0x00, 0x00, 0x12, 0x34, 0x80, 0x00, 0x00, 0x01}));
    EXPECT_EQ(s->GetU24(), 16777214u);
    EXPECT_EQ(s->GetS24(), -2);
    EXPECT_EQ(s->GetS24(), 8388607);
    EXPECT_EQ(s->GetFloat(), 1.0f);
    EXPECT_EQ(s->GetU16(), 0x1234u);
    EXPECT_EQ(s->GetS32(), static_cast<int32_t>(0x80000001u));
    EXPECT_EQ(s->Tell(), 19u);
    // Past the end: zero, and the position still moves.
    EXPECT_EQ(s->GetU32(), 0u);
    EXPECT_EQ(s->Tell(), 23u);
}

// Each value is stored most significant byte first: 2+3+4+1 = 10 bytes.
TEST(BinStream, PutsRoundTrip)
{
    CBinStreamMemory s;
    s.PutU16(0xABCD);
    s.PutU24(0x123456);
    s.PutU32(0xDEADBEEF);
    s.PutU8(0x7E);
    EXPECT_EQ(s.GetSize(), 10);
    const uint8_t expected[] = {0xAB, 0xCD, 0x12, 0x34, 0x56, 0xDE, 0xAD, 0xBE, 0xEF, 0x7E};
    EXPECT_EQ(std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + 10), std::vector<uint8_t>(expected, expected + 10));
}

// The first 4095 puts stay in the window. The 4096th fills it, so the window is written back in
// one call and left clean, and the next byte opens a new dirty window.
TEST(BinStream, FullWindowIsWrittenBackAtOnce)
{
    CCountingStream s;
    for (int i = 0; i < 4095; ++i)
        s.PutU8(static_cast<uint8_t>(i));
    EXPECT_EQ(s.writes, 0);
    s.PutU8(0xAA);
    EXPECT_EQ(s.writes, 1);
    EXPECT_EQ(s.Tell(), 4096u);
    EXPECT_FALSE(s.IsDirty());
    s.PutU8(0xBB); // the 4097th byte starts a new window
    EXPECT_TRUE(s.IsDirty());
    EXPECT_EQ(s.GetSize(), 4097);
}

// The first GetU8 after the seek loads the window holding offset 5000 with one back-end read.
// Seeking to 5100 and back to 5000 stays inside that window and costs no further read.
TEST(BinStream, SeekInsideReadWindowNeedsNoBackEndCall)
{
    CCountingStream s;
    for (int i = 0; i < 10000; ++i)
        s.PutU8(static_cast<uint8_t>(i));
    s.Seek(5000);
    const int readsBefore = s.reads;
    EXPECT_EQ(s.GetU8(), static_cast<uint8_t>(5000));
    EXPECT_EQ(s.reads, readsBefore + 1);
    s.Seek(5100);
    EXPECT_EQ(s.GetU8(), static_cast<uint8_t>(5100));
    s.Seek(5000);
    EXPECT_EQ(s.GetU8(), static_cast<uint8_t>(5000));
    EXPECT_EQ(s.reads, readsBefore + 1);
}

// The body ends at 4+6000 = 6004, so patching offset 0 must not lose the bytes already flushed
// from later windows. The final put then makes the size 6005.
TEST(BinStream, PatchingByWritingBackKeepsEveryByte)
{
    // A section writer reserves a size field, writes the body, then patches.
    CBinStreamMemory s;
    s.PutU32(0);
    for (int i = 0; i < 6000; ++i)
        s.PutU8(static_cast<uint8_t>(i));
    const uint32_t end = s.Tell();
    s.Seek(0);
    s.PutU32(6000);
    s.Seek(end);
    s.PutU8(0x55);
    ASSERT_EQ(s.GetSize(), 6005);
    s.Seek(0);
    EXPECT_EQ(s.GetU32(), 6000u);
    for (int i = 0; i < 6000; ++i)
        ASSERT_EQ(s.GetU8(), static_cast<uint8_t>(i)) << i;
    EXPECT_EQ(s.GetU8(), 0x55);
}

// The puts at 50 and 51 sit in a window that was loaded for reading. They must survive seeks that
// stay inside it and still reach the back end.
TEST(BinStream, SeekBackAfterPutsInsideReadWindowLosesNothing)
{
    CBinStreamMemory s;
    for (int i = 0; i < 100; ++i)
        s.PutU8(0);
    s.Seek(0);
    s.GetU8(); // window now holds the 100 bytes
    s.Seek(50);
    s.PutU8(1);
    s.PutU8(2);
    s.Seek(10); // back inside the window with puts pending
    s.Seek(90);
    s.Seek(0);
    std::vector<uint8_t> bytes(s.GetBuffer(), s.GetBuffer() + s.GetSize());
    EXPECT_EQ(bytes[50], 1);
    EXPECT_EQ(bytes[51], 2);
}

// 3×4096 puts leave windows of 1s, 2s and 3s. Overwriting the whole first window flushes it, so
// the read at 4096 must load window two from the back end instead of stale cached bytes.
TEST(BinStream, ReadsAfterAFullWindowOfPutsSeeTheBackEnd)
{
    CBinStreamMemory s;
    for (int i = 0; i < 3 * 4096; ++i)
        s.PutU8(static_cast<uint8_t>(i / 4096 + 1)); // windows of 1s, 2s, 3s
    s.Seek(0);
    EXPECT_EQ(s.GetU8(), 1); // the first window is read in
    s.Seek(0);
    for (int i = 0; i < 4096; ++i)
        s.PutU8(9); // overwrite it: written back when full
    EXPECT_EQ(s.Tell(), 4096u);
    EXPECT_EQ(s.GetU8(), 2); // the next window, not the stale one
    s.Seek(100);
    EXPECT_EQ(s.GetU8(), 9);
}

// PutStream copies the source from offset 0 whatever its position, including its unflushed put,
// and appends after dst's one byte. It restores the source position, and an empty source leaves
// both positions as they were.
TEST(BinStream, PutStreamCopiesAllAndRestoresSource)
{
    CBinStreamMemory src;
    for (int i = 0; i < 9000; ++i)
        src.PutU8(static_cast<uint8_t>(i * 3));
    src.Seek(1234);
    src.PutU8(0x77); // a pending put of the source is copied too
    src.Seek(1234);
    CBinStreamMemory dst;
    dst.PutU8(0xEE);
    dst.PutStream(src);
    EXPECT_EQ(src.Tell(), 1234u);
    EXPECT_EQ(dst.Tell(), 9001u);
    ASSERT_EQ(dst.GetSize(), 9001);
    const uint8_t* d = dst.GetBuffer();
    for (int i = 0; i < 9000; ++i)
        ASSERT_EQ(d[i + 1], i == 1234 ? 0x77 : static_cast<uint8_t>(i * 3));

    CBinStreamMemory empty;
    dst.PutStream(empty);
    EXPECT_EQ(dst.Tell(), 9001u);
    EXPECT_EQ(empty.Tell(), 0u);
}

// The initial capacity is 65536; one byte more doubles it to 131072, and every earlier byte must
// be kept.
TEST(BinStream, MemoryGrowsByDoublingAndKeepsBytes)
{
    CBinStreamMemory s;
    EXPECT_EQ(s.GetCapacity(), 65536);
    for (int i = 0; i < 65537; ++i)
        s.PutU8(static_cast<uint8_t>(i ^ (i >> 8)));
    EXPECT_EQ(s.GetSize(), 65537);
    EXPECT_EQ(s.GetCapacity(), 131072);
    const uint8_t* d = s.GetBuffer();
    for (int i = 0; i < 65537; ++i)
        ASSERT_EQ(d[i], static_cast<uint8_t>(i ^ (i >> 8)));
}

// The adopted 3-byte array becomes the whole contents, so a read past it gives 0.
TEST(BinStream, AssignTakesOwnership)
{
    CBinStreamMemory s;
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[3]{1, 2, 3});
    s.Assign(std::move(bytes), 3);
    EXPECT_EQ(s.GetSize(), 3);
    EXPECT_EQ(s.GetU24(), 0x010203u);
    EXPECT_EQ(s.GetU8(), 0u);
}
