/*
 * Tests the VQ1 analysis stages from single values up to whole segments. ValueWidth gives the bit
 * width of one sample. CChunk turns interleaved samples into difference levels, carrying
 * per-level, per-channel history in a TDiffState from one chunk to the next, and picks a best
 * order and width. CChunkBuffer queues chunks and proposes a linear flag, order and width against
 * the block in progress. CHistory groups blocks into segments, counts their words and padding in
 * AnalyzeSegment, and then splits and widens blocks in ExpandOne and Expand to use up that
 * padding.
 */
#include "Brask/Codec/VQ1/VQ1Analysis.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace Brask::Codec;
using namespace Brask::Codec::VQ1;

namespace {

// The three helpers return the metrics that GetEncodeMetric gives for format 3 with variants 2, 1
// and 0.
const SMetric& Sharc()
{
    return GetEncodeMetric(SCodec(3, 2));
}
const SMetric& Freescale()
{
    return GetEncodeMetric(SCodec(3, 1));
}
const SMetric& VoidMetric()
{
    return GetEncodeMetric(SCodec(3, 0));
}

// Stores every OnLog line so a test can compare exact log text; the other CProgress counters, such
// as GetCodingDensity, still work.
class CLogSink : public CProgress {
public:
    void OnLog(const char* text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

// Predicted and Linear differ only in the second argument (1 for Linear) and in Linear's fixed
// order 0; the first argument is the metric's word size.
CBlockInfo Predicted(const SMetric& m, int order, int width, int count)
{
    return CBlockInfo(static_cast<uint32_t>(m.wordBits), 0, 0, order, width, count);
}
CBlockInfo Linear(const SMetric& m, int width, int count)
{
    return CBlockInfo(static_cast<uint32_t>(m.wordBits), 1, 0, 0, width, count);
}

} // namespace

// The width includes the sign bit, so 8191 needs 13 magnitude bits plus sign (14), 8192 needs 15,
// and -8192 still fits in 14; 0 and -1 take one bit.
TEST(VQ1Width, TwosComplementWidths)
{
    const struct {
        int v, w;
    } cases[] = {{0, 1},     {-1, 1},     {1, 2},     {-2, 2},          {2, 3},         {-3, 3},
                 {8191, 14}, {-8192, 14}, {8192, 15}, {0x7FFFFFFF, 32}, {INT32_MIN, 32}};
    for (const auto& c : cases)
        EXPECT_EQ(ValueWidth(c.v), c.w) << c.v;
}

TEST(VQ1Chunk, ConstantSamplesKeepOrderZero)
{
    // With a zeroed state the level-1 history is 0, so level 1 is 5 followed by zeros and needs
    // the same 4 bits as level 0 (5 is 0101 with its sign bit).
    std::vector<int> samples(32, 5);
    TDiffState state = {};
    CChunk chunk(Sharc(), samples.data(), 32, 1, state);
    EXPECT_EQ(chunk.GetMaxWidth(0), 4);
    EXPECT_EQ(chunk.GetMaxWidth(1), 4); // the first difference is 5
    EXPECT_EQ(chunk.GetBestOrder(), 0); // the tie keeps order 0
    EXPECT_EQ(chunk.GetBestWidth(), 4);
    EXPECT_EQ(chunk.GetValues(1)[0], 5);
    EXPECT_EQ(chunk.GetValues(1)[1], 0);
    // Level 2 at index 1 is level-1 value 0 minus the previous level-1 value 5.
    EXPECT_EQ(chunk.GetValues(2)[1], -5);
    // state[1][ch] keeps the last level-0 value (the last sample) so that the next chunk's first
    // difference continues from it.
    EXPECT_EQ(state[1][0], 5);
}

TEST(VQ1Chunk, RampContinuingThePreviousChunkPicksOrderOne)
{
    TDiffState state = {};
    std::vector<int> first, second;
    for (int i = 0; i < 32; ++i) {
        first.push_back(10 + i - 32);
        second.push_back(10 + i);
    }
    CChunk previous(Sharc(), first.data(), 32, 1, state);
    CChunk chunk(Sharc(), second.data(), 32, 1, state);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(chunk.GetValues(1)[i], 1);
        EXPECT_EQ(chunk.GetValues(2)[i], 0);
    }
    EXPECT_EQ(chunk.GetMaxWidth(1), 2);
    EXPECT_EQ(chunk.GetMaxWidth(2), 2); // never below 2
    EXPECT_EQ(chunk.GetBestOrder(), 1);
    EXPECT_EQ(chunk.GetBestWidth(), 2);
}

TEST(VQ1Chunk, StereoDifferencesStayWithinTheirChannel)
{
    // Samples alternate channel 0 and channel 1, and each channel differences only against its own
    // history: 101-100, -98-(-100), 103-101, -95-(-98), 106-103.
    TDiffState state = {};
    state[1][0] = 100;
    state[1][1] = -100;
    const int samples[] = {101, -98, 103, -95, 106}; // odd count: channel 0 gets three samples
    CChunk chunk(Sharc(), samples, 5, 2, state);
    const std::vector<int> level1(chunk.GetValues(1), chunk.GetValues(1) + 5);
    EXPECT_EQ(level1, (std::vector<int>{1, 2, 2, 3, 3}));
    EXPECT_EQ(state[1][0], 106);
    EXPECT_EQ(state[1][1], -95);
    const std::vector<int> level2(chunk.GetValues(2), chunk.GetValues(2) + 5);
    // Level 2 starts from a zeroed history: 1-0, 2-0, 2-1, 3-2, 3-2.
    EXPECT_EQ(level2, (std::vector<int>{1, 2, 1, 1, 1}));
}

TEST(VQ1Chunk, ExtremeValuesWrapWithoutOverflow)
{
    // Differences such as INT32_MIN - INT32_MAX leave the int32 range and are expected to wrap
    // modulo 2^32; here that gives 1.
    TDiffState state = {};
    const int samples[] = {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
    CChunk chunk(Sharc(), samples, 4, 1, state);
    EXPECT_EQ(chunk.GetMaxWidth(0), 32);
    // The best width is reported as 24 (kMaxSrcBitDepth) even though level 0 needs all 32 bits.
    EXPECT_EQ(chunk.GetBestWidth(), SMetric::kMaxSrcBitDepth); // nothing is narrower than 24
    EXPECT_EQ(chunk.GetBestOrder(), 0);
}

// Planning keeps only the widths and finds them another way; both must agree
// with the stored levels on every width and on the state carried to the next
// chunk, for odd and even sizes, values that wrap, both channel counts, and
// chunks longer than the planner's own.
TEST(VQ1Chunk, WidthsWithoutValuesMatchTheStoredLevels)
{
    // A fixed seed keeps the random samples and the starting history the same on every run.
    std::mt19937 rng(11);
    // Includes the empty chunk and sizes above 256, up to 600.
    const int sizes[] = {0, 1, 2, 3, 5, 7, 24, 31, 32, 48, 64, 127, 128, 255, 256, 257, 600};
    for (int channels = 1; channels <= 2; ++channels) {
        for (int shift : {0, 16, 28}) { // narrow, 16-bit-like and wrapping values
            // Both states start from the same random history, so any difference afterwards comes
            // from the two code paths.
            TDiffState kept = {}, planned = {};
            for (int l = 1; l < kLevelCnt; ++l)
                for (int ch = 0; ch < 2; ++ch)
                    kept[l][ch] = planned[l][ch] = static_cast<int32_t>(rng());
            // The same two chunks are reused through Assign for every size, so the state left by
            // one size is the starting history of the next.
            CChunk withValues, widthsOnly;
            for (int size : sizes) {
                std::vector<int32_t> samples(static_cast<size_t>(size));
                for (int32_t& v : samples)
                    v = static_cast<int32_t>(rng()) >> shift;
                withValues.Assign(samples.data(), size, channels, kept, true);
                // A false last argument skips storing levels: widths and best order must still
                // match, and GetValues returns nullptr.
                widthsOnly.Assign(samples.data(), size, channels, planned, false);
                const std::string where = "channels " + std::to_string(channels) + ", shift " + std::to_string(shift) +
                    ", size " + std::to_string(size);
                for (int l = 0; l < kLevelCnt; ++l)
                    EXPECT_EQ(widthsOnly.GetMaxWidth(l), withValues.GetMaxWidth(l)) << where << ", level " << l;
                EXPECT_EQ(widthsOnly.GetBestOrder(), withValues.GetBestOrder()) << where;
                EXPECT_EQ(widthsOnly.GetValues(1), nullptr);
                // The whole carried state must match byte for byte after each size, or every later
                // size would start from different history.
                EXPECT_EQ(std::memcmp(kept, planned, sizeof kept), 0) << where;
            }
        }
    }
}

TEST(VQ1ChunkBuffer, ProposalRules)
{
    const SMetric& m = Sharc();
    CChunkBuffer buffer(m, 2, 1);
    std::vector<int> ramp(32), noise(32);
    for (int i = 0; i < 32; ++i) {
        ramp[i] = 3 * i;
        // The ramp reaches 93, so level 0 needs 8 bits and fits the width of 9 set below. The
        // noise stays in -8..8.
        noise[i] = (i * 37) % 17 - 8;
    }
    // With these constructor arguments the first push returns true and the second returns false.
    EXPECT_TRUE(buffer.PushChunk(ramp.data(), 32));
    EXPECT_FALSE(buffer.PushChunk(noise.data(), 32));

    int linear = -1, order = -1, width = -1;
    // A full 32-frame chunk gets no linear proposal.
    EXPECT_FALSE(buffer.TestProposeLinear(linear, order, width));
    // No current block: the chunk's best.
    buffer.Propose(linear, order, width);
    const int bestOrder = buffer.Peek().GetBestOrder();
    const int bestWidth = buffer.Peek().GetBestWidth();
    EXPECT_EQ(linear, 0);
    EXPECT_EQ(order, bestOrder);
    EXPECT_EQ(width, bestWidth);

    // A current block that serves the chunk no worse is continued.
    buffer.curOrder = 0;
    buffer.curWidth = 9;
    ASSERT_LE(buffer.Peek().GetMaxWidth(0), 9);
    ASSERT_GE(bestWidth, 2);
    buffer.Propose(linear, order, width);
    // The current block is kept only when the chunk's own best width is not narrower; otherwise
    // the chunk's best wins.
    if (bestWidth >= 9) {
        EXPECT_EQ(order, 0);
        EXPECT_EQ(width, 9);
    } else {
        EXPECT_EQ(width, bestWidth);
    }
    buffer.curWidth = 1; // the level does not fit: the chunk's best
    buffer.Propose(linear, order, width);
    EXPECT_EQ(order, bestOrder);

    // Without compression the proposal is order 0 at the raw level-0 width.
    buffer.ProposeNoCompress(linear, order, width);
    EXPECT_EQ(linear, 0);
    EXPECT_EQ(order, 0);
    EXPECT_EQ(width, buffer.Peek().GetMaxWidth(0));

    const int* values = nullptr;
    int n = 0;
    // PopChunk returns values at the current order, so level 1 is requested: 0 - 0 for the first
    // sample against a zeroed history, then steps of 3.
    buffer.curOrder = 1;
    buffer.PopChunk(values, n);
    EXPECT_EQ(n, 32);
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[5], 3);
    EXPECT_EQ(buffer.GetCount(), 1);
}

TEST(VQ1ChunkBuffer, OddSizedChunkIsLinear)
{
    const SMetric& m = Sharc();
    CChunkBuffer buffer(m, 2, 2);
    std::vector<int> s(80, 1000);
    // With two channels, 80 samples are 40 frames, more than the metric's 32 chunk frames, so this
    // chunk is proposed as linear.
    buffer.PushChunk(s.data(), 80); // 40 frames instead of 32
    buffer.PushChunk(s.data(), 64);
    int linear = 0, order = 9, width = 0;
    EXPECT_TRUE(buffer.TestProposeLinear(linear, order, width));
    EXPECT_EQ(linear, 1);
    EXPECT_EQ(order, 0);
    // A constant 1000 needs 11 bits (1000 < 1024, plus the sign).
    EXPECT_EQ(width, 11);
    buffer.ProposeFree(linear, order, width);
    EXPECT_EQ(linear, 1);
}

TEST(VQ1History, PushAndInsertKeepSegmentStarts)
{
    const SMetric& m = Sharc();
    // The arguments are the metric, 32, an optional log sink and a tag that prefixes each log line
    // as "[n]".
    CHistory h(m, 32, nullptr, 1);
    h.chunkIndex = 0;
    h.PushBlock(0, Linear(m, 5, 32));
    h.chunkIndex = 1;
    // PushBlock stores the current chunkIndex in the block. firstBlock[s] is the index of segment
    // s's first block.
    h.PushBlock(2, Linear(m, 5, 32)); // segment 1 empty: it starts where segment 2 does
    EXPECT_EQ(h.firstBlock[0], 0);
    EXPECT_EQ(h.firstBlock[1], 1);
    EXPECT_EQ(h.firstBlock[2], 1);
    EXPECT_EQ(h.blocks[1].chunkIndex, 1);
    // Inserting at the front of segment 0 returns position 0 and moves every later segment start
    // up by one.
    EXPECT_EQ(h.Insert(0, 0, Linear(m, 5, 32)), 0);
    EXPECT_EQ(h.firstBlock[0], 0);
    EXPECT_EQ(h.firstBlock[1], 2);
    EXPECT_EQ(h.firstBlock[2], 2);
}

TEST(VQ1History, DensityLimitAtWidthFourteen)
{
    const SMetric& m = Sharc();
    {
        CLogSink sink;
        CHistory h(m, 32, &sink, 7);
        // 14 bits × 32 samples = 448 bits = 14 words of 32 bits, plus 1 header word = 15 words.
        h.PushBlock(0, Predicted(m, 2, 14, 32));
        EXPECT_EQ(h.AnalyzeSegment(0), 2); // passes: 32 / 15 equals the minimum
        EXPECT_EQ(h.segmentWordCnt[0], 15);
        // 15 + 17 makes up the 32 words of a segment.
        EXPECT_EQ(h.padWords[0], 17);
        ASSERT_EQ(sink.lines.size(), 4u);
        EXPECT_EQ(sink.lines[0], "[7] Segment 0 ==========================================\n");
        EXPECT_EQ(sink.lines[1], "[7] CodedRatio (Optimal) 0.875000\n"); // 56 bytes / 64
        // The true ratio counts whole words: 15 words × 4 bytes = 60 bytes, and 60 / 64 = 0.9375.
        EXPECT_EQ(sink.lines[2], "[7] CodedRatio (True) 0.937500\n");
        EXPECT_EQ(sink.lines[3], "[7] Expand Analyze -> 17\n");
        double lo = 0, hi = 0;
        sink.GetCodingDensity(lo, hi);
        // The sink holds the density of the segment just analysed, 32 samples over 15 words.
        EXPECT_EQ(lo, 32.0 / 15.0);
    }
    {
        CLogSink sink;
        CHistory h(m, 32, &sink, 7);
        // At width 15: 480 bits = 15 words + 1 = 16, and 32 / 16 = 2.0 is below the 32/15 minimum,
        // so analysis returns 1 and logs nothing.
        h.PushBlock(0, Predicted(m, 2, 15, 32));
        EXPECT_EQ(h.AnalyzeSegment(0), 1); // density 2.0
        EXPECT_TRUE(sink.lines.empty());
    }
}

TEST(VQ1History, FreescaleDensityAndWords)
{
    const SMetric& m = Freescale();
    CHistory h(m, 24, nullptr, 1);
    // This metric uses 24-bit words: 48 × 9 = 432 bits = 18 words. The density 48 / 19 is well
    // above its 1.6 minimum.
    h.PushBlock(0, Predicted(m, 1, 9, 48)); // 432 bits: 18 words + header
    EXPECT_EQ(h.AnalyzeSegment(0), 2);
    EXPECT_EQ(h.segmentWordCnt[0], 19);
    // Padding rounds up to the 127-word segment of this metric.
    EXPECT_EQ(h.padWords[0], 127 - 19);
}

TEST(VQ1History, SplitsThenWidensToTheGranule)
{
    // 40 words: a predicted block of 4 chunks at width 8 (32 + 1) and a linear
    // chunk at width 6 (6 + 1). 24 words of padding are missing.
    const SMetric& m = Sharc();
    CHistory h(m, 32, nullptr, 1);
    h.PushBlock(2, Predicted(m, 2, 8, 128));
    h.chunkIndex = 4;
    h.PushBlock(2, Linear(m, 6, 32));
    EXPECT_EQ(h.AnalyzeSegment(2), 2);
    EXPECT_EQ(h.segmentWordCnt[2], 40);
    // 40 + 24 = 64, which is two 32-word segments.
    EXPECT_EQ(h.padWords[2], 24);

    EXPECT_EQ(h.ExpandOne(2), 3);
    // Three splits make four one-chunk blocks; widening adds one word per bit
    // and stops below width 14, where the density would only equal the minimum.
    ASSERT_EQ(h.blocks.size(), 5u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(h.blocks[i].sampleCnt, 32);
        EXPECT_EQ(h.blocks[i].chunkIndex, i);
        EXPECT_EQ(h.blocks[i].bitWidth, 13);
    }
    EXPECT_EQ(h.blocks[4].linear, 1);
    // Three splits add 3 words (43), and widening four 32-sample blocks by 5 bits adds 4 × 5 = 20
    // words (63), so one word stays missing.
    EXPECT_EQ(h.padWords[2], 1);
    EXPECT_EQ(h.segmentWordCnt[2], 63);
}

TEST(VQ1History, EachSplitAddsOneWord)
{
    const SMetric& m = Sharc();
    CHistory h(m, 32, nullptr, 1);
    h.PushBlock(2, Predicted(m, 1, 10, 128)); // 40 + 1
    h.chunkIndex = 4;
    h.PushBlock(2, Linear(m, 6, 32)); // 6 + 1 -> 48 words with the next
    h.chunkIndex = 5;
    h.PushBlock(2, Predicted(m, 3, 12, 96)); // 36 + 1 -> 85
    EXPECT_EQ(h.AnalyzeSegment(2), 2);
    EXPECT_EQ(h.segmentWordCnt[2], 85);
    // 85 + 11 = 96, three 32-word segments.
    EXPECT_EQ(h.padWords[2], 11);
    h.padWords[2] = 3; // pretend fewer are missing
    EXPECT_EQ(h.ExpandOne(2), 0);
    EXPECT_EQ(h.padWords[2], 0);
    EXPECT_EQ(h.segmentWordCnt[2], 88);
    ASSERT_EQ(h.blocks.size(), 6u);
    // Only three splits are needed: the 128-sample block becomes 64, 32 and 32, and the 96-sample
    // block becomes 32 and 64. The linear block in the middle stays whole.
    const int counts[] = {64, 32, 32, 32, 32, 64};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(h.blocks[i].sampleCnt, counts[i]) << i;
    // The last piece starts one chunk after the 96-sample block's chunk index of 5.
    EXPECT_EQ(h.blocks[5].chunkIndex, 6);
}

TEST(VQ1History, WideningAStereoChunkAddsTwoWords)
{
    // A one-chunk stereo block (64 samples) is never split; one more bit per
    // sample adds 64 / 32 = 2 words.
    const SMetric& m = Sharc();
    CHistory h(m, 64, nullptr, 1);
    h.PushBlock(2, Linear(m, 6, 64));
    h.chunkIndex = 1;
    h.PushBlock(2, Predicted(m, 2, 10, 64));
    h.padWords[2] = 4;
    // Four words pay for two extra bits on the 64-sample predicted block (10 to 12). The linear
    // block keeps its width.
    EXPECT_EQ(h.ExpandOne(2), 0);
    EXPECT_EQ(h.blocks[1].bitWidth, 12);
    EXPECT_EQ(h.blocks[0].bitWidth, 6);

    h.blocks[1].bitWidth = 13;
    h.padWords[2] = 4; // width 14 would still pass, 15 not
    // At width 14: 896 bits = 28 words + 1 = 29, and 64 / 29 passes the minimum. Width 15 gives 64
    // / 31, which fails, so widening stops with 2 words left and returns 3.
    EXPECT_EQ(h.ExpandOne(2), 3);
    EXPECT_EQ(h.blocks[1].bitWidth, 14);
    EXPECT_EQ(h.padWords[2], 2);
}

TEST(VQ1History, ExpandDecisionsPerSegment)
{
    const SMetric& m = Sharc();
    {
        // Segments 0 and 1 are never padded; the loop segment is.
        CHistory h(m, 32, nullptr, 1);
        h.PushBlock(0, Linear(m, 6, 32));
        h.PushBlock(1, Linear(m, 6, 32));
        // Block index 2 is past both blocks, so segment 2 is empty.
        h.firstBlock[2] = 2;
        EXPECT_EQ(h.Expand(), 0);
        // Each 6-bit linear chunk is 6 + 1 = 7 words, and 32 - 7 = 25 words of padding are
        // recorded but not filled.
        EXPECT_EQ(h.padWords[0], 25);
        EXPECT_EQ(h.padWords[1], 25);
        EXPECT_EQ(h.expandCnt, 0);
    }
    {
        // A loop of one linear chunk cannot be padded: the loop must repeat.
        CHistory h(m, 32, nullptr, 1);
        h.PushBlock(2, Linear(m, 6, 32));
        EXPECT_EQ(h.Expand(), 3);
        EXPECT_EQ(h.expandCnt, 1);
    }
    {
        // The void metric never pads.
        const SMetric& v = VoidMetric();
        CHistory h(v, 32, nullptr, 1);
        h.PushBlock(2, Linear(v, 7, 33));
        // This metric's segment is one word and no segment allows expansion, so nothing is padded.
        EXPECT_EQ(h.Expand(), 0);
        EXPECT_EQ(h.padWords[2], 0);
    }
    {
        // A block wider than the header can say is refused like a sparse one.
        const SMetric& v = VoidMetric();
        CHistory h(v, 32, nullptr, 1);
        h.PushBlock(0, Predicted(v, 0, 20, 1024));
        // The predicted block is 20 bits wide, beyond the 16-bit maximum that header packing
        // shows.
        EXPECT_EQ(h.Expand(), 1);
    }
}
