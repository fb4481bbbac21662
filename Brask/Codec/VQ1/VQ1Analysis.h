// Block planning of the VQ1 encoder. A stroke is cut into chunks; for every
// chunk the cheapest fixed predictor order and bit width are found (CChunk),
// proposals decide which chunks share a block (CChunkBuffer), and the planned
// blocks of one stroke (CHistory) are checked for density and padded so that
// the loop segment's coded size is a whole number of granules.
//
// Limits: a chunk holds at most 16384 samples (a block); channel count 1 or 2.
// Memory does not grow with the stroke: the chunk buffer holds two chunks
// whose arrays are reused, and only the block list lives for the whole stroke.
//
// Threads: every object belongs to one stroke's encoding on one thread; the
// progress sink it reports to is thread-safe.
#pragma once

#include "Brask/Codec/VQ1/VQ1Codec.h"
#include "Brask/Codec/VQ1/VQ1Levels.h"

#include <memory>
#include <vector>

namespace Brask {
namespace Codec {
namespace VQ1 {

enum EStrokeSegment : int {
    kSegmentStart = 0,       // first sample to second start
    kSegmentSecondStart = 1, // second start to loop begin (or the end)
    kSegmentLoop = 2,        // the loop; empty without loop
    kSegmentCnt = 3,
};

// One chunk with all five difference levels.
class CChunk {
public:
    struct SLevel {
        int maxWidth = 2; // never below 2
        std::unique_ptr<int32_t[]> values;
    };

    CChunk() = default;
    CChunk(const SMetric& metric, const int32_t* samples, int n, int channelCnt, TDiffState& diffState);
    CChunk(const CChunk&) = delete;
    CChunk& operator=(const CChunk&) = delete;

    // Recomputes the chunk in place from new samples (reusing its arrays).
    // Without keepValues only the widths are kept (the values are not needed
    // to plan blocks) and GetValues returns null.
    void Assign(const int32_t* samples, int n, int channelCnt, TDiffState& diffState, bool keepValues = true);

    int GetSampleCnt() const { return m_sampleCnt; }
    int GetBestWidth() const { return m_bestWidth; }
    int GetBestOrder() const { return m_bestOrder; }
    int GetMaxWidth(int level) const { return m_levels[level].maxWidth; }
    const int32_t* GetValues(int level) const { return m_hasValues ? m_levels[level].values.get() : nullptr; }

private:
    SLevel m_levels[kLevelCnt];
    int m_capacity = 0;
    bool m_hasValues = false;
    int m_sampleCnt = 0;
    int m_bestWidth = 0;
    int m_bestOrder = 0;
};

// A proposal for one chunk: linear flag, filter order, bit width.
struct SProposal {
    int linear = 0;
    int order = 0;
    int width = 0;
};

// A small ring of chunks with the proposal rules.
class CChunkBuffer {
public:
    // Without keepValues the chunks keep only their widths (block planning);
    // PopChunk then hands out null values.
    CChunkBuffer(const SMetric& metric, int capacity, int channelCnt, bool keepValues = true);

    // Analyses n samples into the next slot; true while more chunks fit.
    bool PushChunk(const int32_t* samples, int n);

    bool TestProposeLinear(int& linear, int& order, int& width) const;
    void ProposeFree(int& linear, int& order, int& width) const;
    void Propose(int& linear, int& order, int& width) const;
    void ProposeNoCompress(int& linear, int& order, int& width) const;

    // Takes the level curOrder of the oldest chunk; the values stay valid until
    // that slot is pushed again.
    void PopChunk(const int32_t*& values, int& n);

    int GetCount() const { return m_count; }
    const CChunk& Peek() const { return *m_slots[m_writeIndex]; }

    int curWidth = -1;
    int curOrder = 0;
    int curLinear = 0;
    TDiffState diffState = {};

private:
    const SMetric* m_metric;
    int m_readIndex = 0;
    int m_writeIndex = 0;
    int m_count = 0;
    int m_capacity;
    int m_channelCnt;
    bool m_keepValues;
    std::vector<std::unique_ptr<CChunk>> m_slots;
};

// A planned block.
struct CBlockInfo {
    uint32_t wordBits = 0;
    int32_t chunkIndex = 0; // index of the block's first chunk in the stroke
    int32_t linear = 0;
    int32_t loopStart = 0;
    int32_t filterOrder = 0;
    int32_t bitWidth = 0;
    int32_t sampleCnt = 0;

    CBlockInfo() = default;
    CBlockInfo(uint32_t wordBits_, int linear_, int loopStart_, int order, int width, int count)
        : wordBits(wordBits_),
          linear(linear_),
          loopStart(loopStart_),
          filterOrder(order),
          bitWidth(width),
          sampleCnt(count)
    {
    }
};

// The planned blocks of one stroke in three segments, with density analysis
// and expansion to the granule.
class CHistory {
public:
    CHistory(const SMetric& metric, int chunkSamples, CProgress* progress, int strokeId);

    // Phase 1 starts over: no blocks, segment 0 begins at block 0.
    void Clear();

    void PushBlock(int segment, const CBlockInfo& block);
    int Insert(int position, int segment, const CBlockInfo& block);

    // 0 fits, 1 a block is too sparse, 2 needs padding.
    int AnalyzeSegment(int segment);
    // 0 padded completely, else 3.
    int ExpandOne(int segment);
    // 0 accepted, 1 too sparse, 3 padding incomplete (expandCnt has grown).
    int Expand();

    // Blocks [begin, end) of a segment; a segment not begun yet starts at the
    // end of the list.
    int SegmentBegin(int segment) const
    {
        return firstBlock[segment] < 0 ? static_cast<int>(blocks.size()) : firstBlock[segment];
    }
    int SegmentEnd(int segment) const
    {
        return segment + 1 < kSegmentCnt ? SegmentBegin(segment + 1) : static_cast<int>(blocks.size());
    }

    const SMetric* metric;
    std::vector<CBlockInfo> blocks;
    int firstBlock[kSegmentCnt] = {0, -1, -1};
    int padWords[kSegmentCnt] = {};
    int segmentWordCnt[kSegmentCnt] = {};
    CProgress* progress;
    int strokeId;
    int chunkIndex = 0;
    int chunkSamples;
    int segmentEnd[kSegmentCnt] = {};
    int nomChunkSamples = 0;
    int extraChunkSamples = 0;
    int phase0Done = 0;
    int peak = 0;
    int expandCnt = 0;

private:
    void Log(const char* format, ...) const __attribute__((format(printf, 2, 3)));
};

// Samples per coded word of a block, its header word included.
inline double BlockDensity(double samples, double width, double wordBits)
{
    return samples / (samples * width / wordBits + 1.0);
}

} // namespace VQ1
} // namespace Codec
} // namespace Brask
