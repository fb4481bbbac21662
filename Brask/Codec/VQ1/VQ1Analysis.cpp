/*
 * Plans the blocks of a stroke in three stages. CChunk::Assign turns a chunk's interleaved samples
 * into the widest magnitude of each difference level. It either keeps the values or, for planning,
 * computes widths only, through a fused one-pass kernel for one or two channels. The TDiffState it
 * carries links each chunk to the one before. CChunkBuffer runs a ring of such chunks whose
 * proposals read the oldest chunk, with curOrder and curWidth holding the current block's choice.
 * CHistory collects the planned blocks per segment, checks their density and pads each segment's
 * word count to the granule, first by splitting blocks and then by widening them.
 */
#include "Brask/Codec/VQ1/VQ1Analysis.h"

#include "Brask/Codec/VQ1/VQ1Cpu.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace Brask {
namespace Codec {
namespace VQ1 {

// ---------------------------------------------------------------- CChunk

namespace {

// Planning needs only the widths, so the four levels of a chunk (24 to 64
// frames) come from one pass over it, nothing stored; a chunk longer than
// this goes level by level.
constexpr int kFusedMaxSamples = 256;

// The magnitude bits of levels 1..4 of n samples of C interleaved channels,
// with the state carried on exactly as NextLevel does it level by level.
// Level l at sample j is the l-th difference of the channel's samples j,
// j - C, ..., j - l * C, wrapping in 32 bits like the cascade; the four frames
// before the chunk follow from the state (its rows are the last values of
// levels 0..3).
template <int C>
inline __attribute__((always_inline)) void LevelMagnitudesOf(const int32_t* samples, int n, TDiffState& state,
                                                             uint32_t mag[kLevelCnt])
{
    // Four frames of history sit before the samples so that x[j - 4 * C] stays inside the buffer
    // for the first frames; with C = 2 that is 8 words, so the buffer holds at most 8 + 256.
    constexpr int kHistory = 4 * C;
    uint32_t buffer[kHistory + kFusedMaxSamples];
    for (int ch = 0; ch < C; ++ch) {
        // Rebuilds this channel's four preceding frames from the state: x1 is the last sample and
        // d1..d3 the last values of levels 1..3, and undoing one difference at a time gives x2, x3
        // and x4; everything is unsigned, so the wrap matches the cascade.
        const uint32_t x1 = static_cast<uint32_t>(state[1][ch]);
        const uint32_t d1 = static_cast<uint32_t>(state[2][ch]);
        const uint32_t d2 = static_cast<uint32_t>(state[3][ch]);
        const uint32_t d3 = static_cast<uint32_t>(state[4][ch]);
        const uint32_t x2 = x1 - d1;
        const uint32_t d1b = d1 - d2;
        const uint32_t x3 = x2 - d1b;
        const uint32_t x4 = x3 - (d1b - (d2 - d3));
        buffer[kHistory - C + ch] = x1;
        buffer[kHistory - 2 * C + ch] = x2;
        buffer[kHistory - 3 * C + ch] = x3;
        buffer[kHistory - 4 * C + ch] = x4;
    }
    // With n = 0 nothing is copied, all four magnitudes stay 0 and the state is rebuilt from the
    // history alone.
    if (n > 0)
        std::memcpy(buffer + kHistory, samples, static_cast<size_t>(n) * sizeof(uint32_t));
    const uint32_t* x = buffer + kHistory;
    uint32_t m1 = 0, m2 = 0, m3 = 0, m4 = 0;
    // a..d are the level-1 differences at frames j, j - C, j - 2C and j - 3C of the same channel;
    // differencing them again gives levels 2, 3 and 4, so each level's value at j needs only these
    // five samples.
    for (int j = 0; j < n; ++j) {
        const uint32_t a = x[j] - x[j - C];
        const uint32_t b = x[j - C] - x[j - 2 * C];
        const uint32_t c = x[j - 2 * C] - x[j - 3 * C];
        const uint32_t d = x[j - 3 * C] - x[j - 4 * C];
        const uint32_t a2 = a - b, b2 = b - c, c2 = c - d;
        const uint32_t a3 = a2 - b2, b3 = b2 - c2;
        const uint32_t a4 = a3 - b3;
        m1 |= MagnitudeBits(a);
        m2 |= MagnitudeBits(a2);
        m3 |= MagnitudeBits(a3);
        m4 |= MagnitudeBits(a4);
    }
    mag[1] = m1;
    mag[2] = m2;
    mag[3] = m3;
    mag[4] = m4;
    // The history stands in for a channel the chunk does not reach.
    SetStateFromTail(reinterpret_cast<const int32_t*>(x), n, C, state);
}

#ifdef VEKTORA_VQ1_AVX2
// The same inlined body compiled for the AVX2 target, so the compiler may use AVX2 instructions in
// its loop; it is reached only after HasAvx2 reports support.
template <int C>
__attribute__((target("avx2"))) void LevelMagnitudesAvx2(const int32_t* samples, int n, TDiffState& state,
                                                         uint32_t mag[kLevelCnt])
{
    LevelMagnitudesOf<C>(samples, n, state, mag);
}
#endif

template <int C>
void LevelMagnitudes(const int32_t* samples, int n, TDiffState& state, uint32_t mag[kLevelCnt])
{
#ifdef VEKTORA_VQ1_AVX2
    if (HasAvx2()) {
        LevelMagnitudesAvx2<C>(samples, n, state, mag);
        return;
    }
#endif
    LevelMagnitudesOf<C>(samples, n, state, mag);
}

} // namespace

// The metric is not used; the constructor only runs Assign with values kept.
CChunk::CChunk(const SMetric& /*metric*/, const int32_t* samples, int n, int channelCnt, TDiffState& diffState)
{
    Assign(samples, n, channelCnt, diffState);
}

void CChunk::Assign(const int32_t* samples, int n, int channelCnt, TDiffState& diffState, bool keepValues)
{
    // A negative count is treated as an empty chunk; the level arrays are replaced, contents
    // dropped, only when n exceeds every earlier count, so a reused chunk stops allocating once it
    // has seen its longest input.
    n = std::max(n, 0);
    if (n > m_capacity) {
        for (SLevel& level : m_levels)
            level.values.reset(new int32_t[static_cast<size_t>(n)]);
        m_capacity = n;
    }
    m_sampleCnt = n;
    m_hasValues = keepValues;
    uint32_t mag[kLevelCnt];
    // Level 0 is the samples themselves, so its magnitude comes straight from them on every path.
    mag[0] = OrMagnitudes(samples, n);
    if (keepValues) {
        std::copy(samples, samples + n, m_levels[0].values.get());
        for (int l = 1; l < kLevelCnt; ++l)
            mag[l] = NextLevel(m_levels[l - 1].values.get(), m_levels[l].values.get(), n, channelCnt, diffState[l]);
    } else if (n <= kFusedMaxSamples && (channelCnt == 1 || channelCnt == 2)) {
        // The fused path fills no level array; it is limited to 1 or 2 channels and to
        // kFusedMaxSamples samples, the size of its stack buffer.
        if (channelCnt == 1)
            LevelMagnitudes<1>(samples, n, diffState, mag);
        else
            LevelMagnitudes<2>(samples, n, diffState, mag);
    } else {
        // Two arrays in turn: each level only feeds the next.
        const int32_t* in = samples;
        // Level l goes into array l & 1, so levels 1 and 3 use array 1 and levels 2 and 4 use
        // array 0; level 0's array is overwritten as scratch, which GetValues hides because
        // m_hasValues is false here.
        for (int l = 1; l < kLevelCnt; ++l) {
            int32_t* out = m_levels[l & 1].values.get();
            mag[l] = NextLevel(in, out, n, channelCnt, diffState[l]);
            in = out;
        }
    }

    // A level must be narrower than kMaxSrcBitDepth to be chosen, otherwise order 0 stays; e.g.
    // level widths 16, 12, 11, 11, 13 give order 2 and width 11.
    m_bestWidth = SMetric::kMaxSrcBitDepth;
    m_bestOrder = 0;
    for (int l = 0; l < kLevelCnt; ++l) {
        m_levels[l].maxWidth = std::max(2, WidthOfMagnitudes(mag[l]));
        // Strictly narrower only: ties keep the lower order.
        if (m_levels[l].maxWidth < m_bestWidth) {
            m_bestWidth = m_levels[l].maxWidth;
            m_bestOrder = l;
        }
    }
}

// ---------------------------------------------------------------- CChunkBuffer

CChunkBuffer::CChunkBuffer(const SMetric& metric, int capacity, int channelCnt, bool keepValues)
    : m_metric(&metric), m_capacity(std::max(capacity, 1)), m_channelCnt(channelCnt), m_keepValues(keepValues)
{
    // Capacity is at least 1, so the modulo in PushChunk and PopChunk never divides by zero; each
    // slot owns one chunk for the buffer's life, which is why its arrays get reused.
    m_slots.resize(static_cast<size_t>(m_capacity));
    for (auto& slot : m_slots)
        slot.reset(new CChunk);
}

bool CChunkBuffer::PushChunk(const int32_t* samples, int n)
{
    // diffState is shared by all pushes, so chunks must come in stroke order for differences to
    // continue over chunk borders; false comes once count reaches capacity, e.g. on the second
    // push into a ring of 2.
    m_slots[m_writeIndex]->Assign(samples, n, m_channelCnt, diffState, m_keepValues);
    m_writeIndex = (m_writeIndex + 1) % m_capacity;
    ++m_count;
    return m_count < m_capacity;
}

bool CChunkBuffer::TestProposeLinear(int& linear, int& order, int& width) const
{
    // With a full buffer the write index names the oldest chunk, the next to be popped.
    const CChunk& chunk = *m_slots[m_writeIndex];
    // A chunk whose sample count is not exactly chunkFrames frames of all channels is proposed
    // linear at order 0 with its level-0 width; a chunk of exactly that size returns false and is
    // left to the caller's rule.
    if (chunk.GetSampleCnt() == m_metric->chunkFrames * m_channelCnt)
        return false;
    linear = 1;
    order = 0;
    width = chunk.GetMaxWidth(0);
    return true;
}

void CChunkBuffer::ProposeFree(int& linear, int& order, int& width) const
{
    if (TestProposeLinear(linear, order, width))
        return;
    const CChunk& chunk = *m_slots[m_writeIndex];
    linear = 0;
    order = chunk.GetBestOrder();
    width = chunk.GetBestWidth();
}

void CChunkBuffer::Propose(int& linear, int& order, int& width) const
{
    if (TestProposeLinear(linear, order, width))
        return;
    const CChunk& chunk = *m_slots[m_writeIndex];
    linear = 0;
    // The current choice stays only when the chunk fits curWidth at curOrder and its best width is
    // not below curWidth; with curOrder 2 and curWidth 11, a chunk with level-2 width 11 and best
    // 11 keeps it, one with best 10 switches. The initial curWidth of -1 never fits, since every
    // width is at least 2.
    if (chunk.GetMaxWidth(curOrder) <= curWidth && chunk.GetBestWidth() >= curWidth) {
        // The current block's order and width serve this chunk no worse.
        order = curOrder;
        width = curWidth;
    } else {
        order = chunk.GetBestOrder();
        width = chunk.GetBestWidth();
    }
}

void CChunkBuffer::ProposeNoCompress(int& linear, int& order, int& width) const
{
    if (TestProposeLinear(linear, order, width))
        return;
    // A chunk of full size is kept at order 0, the plain samples, at its level-0 width.
    linear = 0;
    order = 0;
    width = m_slots[m_writeIndex]->GetMaxWidth(0);
}

void CChunkBuffer::PopChunk(const int32_t*& values, int& n)
{
    const CChunk& chunk = *m_slots[m_readIndex];
    // curOrder is clamped into 0..kLevelCnt - 1 before indexing; without keepValues the pointer
    // handed out is null.
    values = chunk.GetValues(std::min(std::max(curOrder, 0), kLevelCnt - 1));
    n = chunk.GetSampleCnt();
    m_readIndex = (m_readIndex + 1) % m_capacity;
    --m_count;
}

// ---------------------------------------------------------------- CHistory

CHistory::CHistory(const SMetric& metric_, int chunkSamples_, CProgress* progress_, int strokeId_)
    : metric(&metric_), progress(progress_), strokeId(strokeId_), chunkSamples(chunkSamples_)
{
}

void CHistory::Clear()
{
    blocks.clear();
    // Segment 0 starts at block 0; segments 1 and 2 are marked not begun, so SegmentBegin puts
    // them at the end of the list until PushBlock starts them.
    firstBlock[0] = 0;
    firstBlock[1] = -1;
    firstBlock[2] = -1;
    std::fill(std::begin(padWords), std::end(padWords), 0);
    chunkIndex = 0;
}

void CHistory::Log(const char* format, ...) const
{
    if (!progress)
        return;
    // Longer messages are cut to 159 characters by vsnprintf; nothing is formatted without a
    // progress sink.
    char text[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    progress->OnLog(text);
}

void CHistory::PushBlock(int segment, const CBlockInfo& block)
{
    // Starting a segment also starts every earlier one not yet begun at the same index, making it
    // empty; e.g. the first block of segment 2, with segment 1 unbegun, sets both starts to the
    // current size.
    for (int s = segment; s >= 0; --s)
        if (firstBlock[s] < 0)
            firstBlock[s] = static_cast<int>(blocks.size());
    blocks.push_back(block);
    // The stored block takes the history's chunkIndex, replacing the one the caller passed.
    blocks.back().chunkIndex = chunkIndex;
}

int CHistory::Insert(int position, int segment, const CBlockInfo& block)
{
    blocks.insert(blocks.begin() + position, block);
    // The inserted block belongs to segment, whose start stays; every later start moves by one to
    // keep naming its own first block.
    for (int s = segment + 1; s < kSegmentCnt; ++s)
        ++firstBlock[s];
    return position;
}

int CHistory::AnalyzeSegment(int segment)
{
    const int begin = SegmentBegin(segment);
    const int end = SegmentEnd(segment);
    int64_t optimalBytes = 0;
    int64_t words = 0;
    int64_t samples = 0;
    // Each block is reported to the progress sink before it is checked, so a too-sparse block is
    // still reported.
    for (int i = begin; i < end; ++i) {
        const CBlockInfo& b = blocks[static_cast<size_t>(i)];
        const double density = BlockDensity(b.sampleCnt, b.bitWidth, b.wordBits);
        if (progress) {
            CProgress::SBlockStats stats;
            stats.density = density;
            stats.filterOrder = b.filterOrder;
            stats.bitWidth = b.bitWidth;
            progress->AddBlockStats(stats);
        }
        // A width the block header cannot hold is never dense enough to code.
        if (metric->minDensity > density || b.bitWidth > SMetric::kMaxTgtBitDepth)
            return 1;
        // Data words round up: 100 samples at width 7 with 32-bit words are 700 bits, so 22 words;
        // words counts one more per block for its header, optimalBytes does not.
        const int64_t bits = static_cast<int64_t>(b.sampleCnt) * b.bitWidth;
        const int64_t dataWords = (bits + metric->wordBits - 1) / metric->wordBits;
        optimalBytes += metric->alignment * dataWords;
        words += dataWords + 1;
        samples += b.sampleCnt;
    }
    const int blockCnt = end - begin;
    // Both ratios set coded bytes against two bytes per sample and are 0 for an empty segment; the
    // true ratio also counts one alignment unit per block header.
    const double optimalRatio = samples > 0 ? static_cast<double>(optimalBytes) / (2.0 * samples) : 0.0;
    const double trueRatio = samples > 0
        ? static_cast<double>(optimalBytes + static_cast<int64_t>(blockCnt) * metric->alignment) / (2.0 * samples)
        : 0.0;
    Log("[%d] Segment %d ==========================================\n", strokeId, segment);
    Log("[%d] CodedRatio (Optimal) %f\n", strokeId, optimalRatio);
    Log("[%d] CodedRatio (True) %f\n", strokeId, trueRatio);
    const int granule = std::max(metric->segmentWords, 1);
    // The words still missing to the next multiple of the granule: with granule 16 and 37 words,
    // 37 % 16 = 5, so 11 pad words, while 48 words need none. An early return of 1 leaves this
    // segment's padWords and segmentWordCnt as they were.
    padWords[segment] = static_cast<int>((granule - words % granule) % granule);
    Log("[%d] Expand Analyze -> %d\n", strokeId, padWords[segment]);
    segmentWordCnt[segment] = static_cast<int>(words);
    return padWords[segment] != 0 ? 2 : 0;
}

int CHistory::ExpandOne(int segment)
{
    // Pays off padWords first by splitting blocks, one header word per split, then by widening
    // them; whatever cannot be paid stays in padWords.
    int need = padWords[segment];
    if (need <= 0)
        return 0;
    const int start = need;
    const double wordBits = metric->wordBits;

    // Splitting: each split adds one header word and keeps the residuals.
    for (int pass = 0; pass < 10 && need > 0; ++pass) {
        for (int i = SegmentBegin(segment); i < SegmentEnd(segment) && need > 0; ++i) {
            CBlockInfo& b = blocks[static_cast<size_t>(i)];
            if (b.linear || b.sampleCnt <= chunkSamples)
                continue;
            // Only non-linear blocks longer than one chunk are split, and only while half their
            // samples would still pass minDensity at the same width.
            const int half = b.sampleCnt / 2;
            if (!(BlockDensity(half, b.bitWidth, b.wordBits) > metric->minDensity))
                continue;
            // The cut falls on a chunk border: a block of 5 chunks gives k = 2, a first part of 2
            // chunks inserted before it and a remainder of 3 chunks whose chunkIndex moves by 2;
            // the remainder may be split again in the same pass.
            const int k = (b.sampleCnt / chunkSamples) / 2;
            CBlockInfo first = b;
            first.sampleCnt = k * chunkSamples;
            b.sampleCnt -= first.sampleCnt;
            b.chunkIndex += k;
            Insert(i, segment, first);
            // The walk goes on with the remaining half, now at i + 1.
            --need;
        }
    }

    // Widening: one more bit per sample adds n / chunkFrames words.
    if (need > 0) {
        for (int i = SegmentBegin(segment); i < SegmentEnd(segment) && need > 0; ++i) {
            CBlockInfo& b = blocks[static_cast<size_t>(i)];
            if (b.linear)
                continue;
            while (b.bitWidth < SMetric::kMaxTgtBitDepth) {
                // A bit is added only while the wider block stays above minDensity and its counted
                // words do not exceed need; e.g. 1024 samples with chunkFrames 32 count 32 words
                // per bit.
                const int added = b.sampleCnt / metric->chunkFrames;
                if (!(BlockDensity(b.sampleCnt, b.bitWidth + 1, wordBits) > metric->minDensity) || added > need)
                    break;
                ++b.bitWidth;
                need -= added;
            }
        }
    }

    padWords[segment] = need;
    // segmentWordCnt grows by the words paid, and what is still missing stays in padWords for the
    // caller.
    segmentWordCnt[segment] += start - need;
    return need == 0 ? 0 : 3;
}

int CHistory::Expand()
{
    // Segments are handled in order: a too-sparse block anywhere returns 1 at once, and the first
    // segment whose padding stays incomplete returns 3 after raising expandCnt, leaving later
    // segments unanalysed.
    for (int s = 0; s < kSegmentCnt; ++s) {
        const int r = AnalyzeSegment(s);
        if (r == 1)
            return 1;
        if (r == 2) {
            // A segment the metric does not allow to expand is accepted with its padding unpaid.
            if (!metric->expandSegment[s]) {
                if (s == kSegmentLoop)
                    return 0;
                continue;
            }
            if (ExpandOne(s) != 0) {
                ++expandCnt;
                return 3;
            }
        }
    }
    return 0;
}

} // namespace VQ1
} // namespace Codec
} // namespace Brask
