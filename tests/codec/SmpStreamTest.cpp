/*
 * Tests for CSmpStreamMemory, an int sample buffer with a cursor, and for CSmpInput, which reads a
 * stroke from it for the encoder. The buffer reserves room only once samples are written or
 * reserved, grows by doubling, and fills any gap before a later write with zeros. It can also lend
 * room in place through GetWriteRoom and CommitWrite, and it can free its samples while keeping
 * the attributes. CSmpInput takes the depth, peak and loop from the stream's attributes to choose
 * a right shift for the target depth. It then serves runs along a timeline that folds back into
 * the loop, with silence wherever a folded position lies outside the stream.
 */
#include "Brask/Codec/SmpStream.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

using Brask::Codec::CSmpInput;
using Brask::Codec::CSmpStreamMemory;
using Brask::Codec::SSmpAttributes;

namespace {

// An encoding's input options; by default the conversion's (target depth 14,
// scaled by peak).
CSmpInput::SOptions Options(int depth = 14, CSmpInput::ENormalizeEncode mode = CSmpInput::kNormPeak)
{
    CSmpInput::SOptions options;
    options.SetReqTgtBitDepth(depth);
    options.SetNormalizeMode(mode);
    return options;
}

void SetStroke(CSmpStreamMemory& s, int bitDepth, int peak, int loopBegin, int loopEnd)
{
    // Only the mono channel count, depth, peak and loop bounds are set; CSmpInput takes its shift
    // from the depth and peak, and its folding from the loop.
    SSmpAttributes a;
    a.channelCnt = 1;
    a.srcBitDepth = bitDepth;
    a.srcPeak = peak;
    a.loopBegin = loopBegin;
    a.loopEnd = loopEnd;
    s.SetAttributes(a);
}

} // namespace

TEST(SmpStreamMemory, GrowsByDoublingAndKeepsSamples)
{
    CSmpStreamMemory s;
    EXPECT_EQ(s.GetCapacity(), 0u);
    // The first sample reserves kMinGrowth; 524289 samples, one past 2^19, then need the doubling
    // to 1048576.
    s << 0;
    EXPECT_EQ(s.GetCapacity(), CSmpStreamMemory::kMinGrowth);
    for (int i = 1; i < 524289; ++i)
        s << i;
    EXPECT_EQ(s.GetCapacity(), 1048576u);
    EXPECT_EQ(s.GetLength(), 524289u);
    EXPECT_EQ(s[524288u], 524288);
    EXPECT_EQ(static_cast<const CSmpStreamMemory&>(s)[1000u], 1000);
    int out[4] = {};
    // Reading at the length gives nothing; at 524287 only two of the four asked for remain.
    EXPECT_EQ(s.ReadAt(out, 4, s.GetLength()), 0u);
    EXPECT_EQ(s.ReadAt(out, 4, 524287u), 2u);
    EXPECT_EQ(out[1], 524288);
}

// The decode driver makes a stream for every stroke a map lists before any
// stroke is decoded; a damaged map can list hundreds of thousands. A stream
// takes room only when samples are reserved or written.
TEST(SmpStreamMemory, ReservesItsRoomOnlyWithTheFirstSample)
{
    CSmpStreamMemory s;
    EXPECT_EQ(s.GetCapacity(), 0u);
    EXPECT_EQ(s.GetData(), nullptr);
    int out[2] = {7, 7};
    EXPECT_EQ(s.ReadAt(out, 2, 0), 0u);
    EXPECT_EQ(s.Read(out, 2), 0u);
    s.WriteAt(0, out, 0); // nothing written: still nothing reserved
    EXPECT_EQ(s.GetData(), nullptr);
    EXPECT_EQ(s.GetLength(), 0u);

    s << 5;
    ASSERT_NE(s.GetData(), nullptr);
    EXPECT_EQ(s.GetCapacity(), CSmpStreamMemory::kMinGrowth);
    EXPECT_EQ(s.GetLength(), 1u);
    EXPECT_EQ(s.GetData()[0], 5);

    CSmpStreamMemory gap; // a first write past the start fills the gap with zeros
    gap.WriteAt(3, out, 1);
    ASSERT_EQ(gap.GetLength(), 4u);
    EXPECT_EQ(std::vector<int>(gap.GetData(), gap.GetData() + 4), (std::vector<int>{0, 0, 0, 7}));
    CSmpStreamMemory indexed;
    // The non-const index past the end grows the stream and zero-fills it: writing index 2 gives
    // length 3.
    indexed[2] = 9;
    EXPECT_EQ(std::vector<int>(indexed.GetData(), indexed.GetData() + 3), (std::vector<int>{0, 0, 9}));
}

// A reservation takes exactly the room asked for, keeps what is held, and
// writes within it never move the samples again.
TEST(SmpStreamMemory, ReserveTakesExactlyTheRoomAskedFor)
{
    CSmpStreamMemory s;
    s.Reserve(0);
    EXPECT_EQ(s.GetCapacity(), 0u);
    s << 1 << 2;
    // The room is exactly 10000, not rounded to a power of two, so the 2 held plus 9998 written
    // fit without moving the data.
    s.Reserve(10000);
    EXPECT_EQ(s.GetCapacity(), 10000u);
    const int* data = s.GetData();
    std::vector<int> more(9998, 3);
    s.Write(more.data(), static_cast<unsigned>(more.size()));
    EXPECT_EQ(s.GetData(), data);
    EXPECT_EQ(s.GetLength(), 10000u);
    EXPECT_EQ(s[1u], 2);
    s.Reserve(5); // never less than held
    EXPECT_EQ(s.GetCapacity(), 10000u);
    // A request above kMaxSamples throws bad_alloc and leaves the held samples as they were.
    EXPECT_THROW(s.Reserve(CSmpStreamMemory::kMaxSamples + 1), std::bad_alloc);
    EXPECT_EQ(s.GetLength(), 10000u);
}

TEST(SmpStreamMemory, WriteReadAndCursor)
{
    CSmpStreamMemory s;
    const int a[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(s.Write(a, 5), 5u);
    // WriteAt does not move the cursor: writing at 10 and 11 makes the length 12 while Tell stays
    // 5.
    s.WriteAt(10, a, 2); // leaves a gap of zeros
    EXPECT_EQ(s.GetLength(), 12u);
    EXPECT_EQ(s.Tell(), 5u);
    const auto& cs = static_cast<const CSmpStreamMemory&>(s);
    EXPECT_EQ(cs[7u], 0);
    EXPECT_EQ(cs[11u], 2);
    // Reading 4 from position 3 gives samples 3 to 6, that is 4, 5 and two gap zeros, and leaves
    // the cursor at 7.
    s.Seek(3);
    int out[4] = {};
    EXPECT_EQ(s.Read(out, 4), 4u);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(s.Tell(), 7u);
    s[20] = 9;
    EXPECT_EQ(s.GetLength(), 21u);
}

// A producer fills the lent room in place: the same samples, gaps and cursor
// as Write; released samples leave the attributes.
TEST(SmpStreamMemory, WriteRoomActsAsWriteAndReleaseKeepsTheAttributes)
{
    CSmpStreamMemory s;
    SSmpAttributes attributes;
    attributes.channelCnt = 2;
    attributes.loopEnd = 8;
    s.SetAttributes(attributes);
    const int a[] = {1, 2, 3};
    s.Write(a, 3);
    s.Seek(5); // past the end: the gap reads as zeros
    // The room covers positions 5 to 7; CommitWrite zero-fills 3 and 4, as Write would, and moves
    // the cursor to 8.
    int* room = s.GetWriteRoom(3);
    ASSERT_NE(room, nullptr);
    room[0] = 7;
    room[1] = 8;
    room[2] = 9;
    s.CommitWrite(3);
    EXPECT_EQ(s.Tell(), 8u);
    EXPECT_EQ(s.GetLength(), 8u);
    const auto& cs = static_cast<const CSmpStreamMemory&>(s);
    const int expected[] = {1, 2, 3, 0, 0, 7, 8, 9};
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(cs[i], expected[i]) << i;

    // Released samples drop length and capacity to 0, yet the channel count and loop end set
    // earlier still read back.
    s.ReleaseSamples();
    EXPECT_EQ(s.GetLength(), 0u);
    EXPECT_EQ(s.GetCapacity(), 0u);
    EXPECT_EQ(s.GetChannelCnt(), 2);
    EXPECT_EQ(s.GetEnd(), 8);
    int out[2] = {};
    EXPECT_EQ(s.ReadAt(out, 2, 0), 0u);
}

TEST(SmpInput, PeakNormalisationShift)
{
    const struct {
        int peak, shift;
    } cases[] = {{8191, 0}, {8192, -1}, {-8192, 0}, {-8193, -1}, {0, 0}, {32767, -2}};
    for (const auto& c : cases) {
        CSmpStreamMemory s;
        SetStroke(s, 16, c.peak, 0, 0);
        CSmpInput in(s, 64, Options());
        EXPECT_EQ(in.GetEncodeShift(), c.shift) << c.peak;
    }
}

TEST(SmpInput, BitDepthNormalisationAndTargetDepth)
{
    const CSmpInput::SOptions byDepth = Options(14, CSmpInput::kNormBitDepth);
    CSmpStreamMemory s16, s12, s14;
    SetStroke(s16, 16, 100, 0, 0);
    SetStroke(s12, 12, 100, 0, 0);
    SetStroke(s14, 14, 100, 0, 0);
    // By depth, 16 bits down to 14 is a shift of -2; a 12-bit source is never shifted up.
    EXPECT_EQ(CSmpInput(s16, 64, byDepth).GetEncodeShift(), -2);
    EXPECT_EQ(CSmpInput(s12, 64, byDepth).GetEncodeShift(), 0);

    CSmpInput in(s14, 64, byDepth);
    // A target at or above the source depth is ignored, so 14 and shift 0 stay; 13 lowers both.
    in.SetTgtBitDepth(16); // not below the source depth: ignored
    EXPECT_EQ(in.GetTgtBitDepth(), 14);
    EXPECT_EQ(in.GetEncodeShift(), 0);
    in.SetTgtBitDepth(13);
    EXPECT_EQ(in.GetTgtBitDepth(), 13);
    EXPECT_EQ(in.GetEncodeShift(), -1);

    EXPECT_EQ(CSmpInput(s16, 64, Options(14, CSmpInput::kNormNone)).GetEncodeShift(), 0);
    EXPECT_EQ(byDepth.GetReqTgtFullScale(), 8192);
}

TEST(SmpInput, PeakAtRequestedDepth)
{
    CSmpStreamMemory s;
    SetStroke(s, 16, -20000, 0, 0);
    // The peak is given at depth 14: -20000 at 16 bits becomes -5000, and -2000 at 12 bits becomes
    // -8000.
    EXPECT_EQ(CSmpInput(s, 64, Options()).GetPeak_(), -5000);
    SetStroke(s, 12, -2000, 0, 0);
    EXPECT_EQ(CSmpInput(s, 64, Options()).GetPeak_(), -8000);
}

TEST(SmpInput, UnwindLoop)
{
    CSmpStreamMemory s;
    SetStroke(s, 14, 0, 100, 150);
    CSmpInput in(s, 64, Options());
    // With a loop from 100 to 150 (50 long), positions below 150 stay; 150 folds to 100, and 275
    // to 100 + (275 - 100) % 50 = 125.
    EXPECT_EQ(in.UnwindLoop(0), 0);
    EXPECT_EQ(in.UnwindLoop(100), 100);
    EXPECT_EQ(in.UnwindLoop(149), 149);
    EXPECT_EQ(in.UnwindLoop(150), 100);
    EXPECT_EQ(in.UnwindLoop(275), 125);
}

TEST(SmpInput, GetRunsThroughTheLoop)
{
    CSmpStreamMemory s;
    for (int i = 0; i < 150; ++i)
        s << i;
    SetStroke(s, 14, 149, 100, 150);
    CSmpInput in(s, 16384, Options());
    std::vector<int> got;
    for (int k = 0; k < 4; ++k) {
        // Four runs of 50 cover timeline 0 to 199: samples 0 to 149, then 100 to 149 again; Tell
        // reports timeline 200 folded to 100.
        const int* run = in.Get(50);
        got.insert(got.end(), run, run + 50);
    }
    std::vector<int> expect;
    for (int i = 0; i < 150; ++i)
        expect.push_back(i);
    for (int i = 100; i < 150; ++i)
        expect.push_back(i);
    EXPECT_EQ(got, expect);
    EXPECT_EQ(in.Tell(), 100);
}

TEST(SmpInput, SmallBufferRefillsAcrossTheFold)
{
    CSmpStreamMemory s;
    for (int i = 0; i < 10; ++i)
        s << i * 4;
    SetStroke(s, 14, 36, 6, 10);
    // A buffer of 8 is smaller than the 35 samples read, so each run of 7 refills across the fold
    // of the loop from 6 to 10.
    CSmpInput in(s, 8, Options());
    std::vector<int> got;
    for (int k = 0; k < 5; ++k) {
        const int* run = in.Get(7);
        got.insert(got.end(), run, run + 7);
    }
    const std::vector<int> positions = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 6, 7, 8, 9, 6, 7, 8, 9,
                                        6, 7, 8, 9, 6, 7, 8, 9, 6, 7, 8, 9, 6, 7, 8, 9, 6};
    std::vector<int> expect;
    for (int p : positions)
        expect.push_back(p * 4);
    EXPECT_EQ(got, expect);
}

TEST(SmpInput, RightShiftIsArithmetic)
{
    CSmpStreamMemory s;
    const int v[] = {-32768, -3, 3, 32767};
    s.Write(v, 4);
    SetStroke(s, 16, -32768, 0, 4);
    // Depth shift -2 must round down like an arithmetic shift: -3 gives -1 and 3 gives 0.
    CSmpInput in(s, 64, Options(14, CSmpInput::kNormBitDepth));
    const int* run = in.Get(4);
    EXPECT_EQ(std::vector<int>(run, run + 4), (std::vector<int>{-8192, -1, 0, 8191}));
}

TEST(SmpInput, NeverReadsOutsideTheStream)
{
    // A one-shot shorter than its end loop: the loop begins before sample 0.
    CSmpStreamMemory s;
    for (int i = 1; i <= 40; ++i)
        s << i;
    // The loop begins at 40 - 64 = -24, so the 64-sample loop reaches before the first sample.
    SetStroke(s, 14, 40, 40 - 64, 40);
    CSmpInput in(s, 16384, Options());
    const int* run = in.Get(64);
    std::vector<int> got(run, run + 64);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(got[i], i + 1);
    for (int i = 40; i < 64; ++i)
        EXPECT_EQ(got[i], 0) << i; // folds to positions -24..-1: silence
    run = in.Get(64);              // timeline 64 folds back to position 0
    EXPECT_EQ(run[0], 1);
    EXPECT_EQ(run[39], 40);
    EXPECT_EQ(run[40], 0);
}

TEST(SmpInput, LoopEndPastTheStreamGivesSilence)
{
    CSmpStreamMemory s;
    for (int i = 1; i <= 4; ++i)
        s << i;
    // The loop from 2 to 8 runs past the 4 samples: positions 4 to 7 are silent, and timeline 8
    // folds to 2, giving 3 and 4 again.
    SetStroke(s, 14, 4, 2, 8);
    CSmpInput in(s, 16, Options());
    const int* run = in.Get(12);
    EXPECT_EQ(std::vector<int>(run, run + 12), (std::vector<int>{1, 2, 3, 4, 0, 0, 0, 0, 3, 4, 0, 0}));
}
