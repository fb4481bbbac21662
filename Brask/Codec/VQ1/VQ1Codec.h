// VQ1 codec constants and the small records shared by its parts: the metric of
// each target processor family (word size, chunk sizes, granule, density
// limit), the block header word that opens every coded block, and the per-stroke
// record of word offsets and normalisation handed between codec and stroke
// section, and the normalisation all stroke sections of one file share.
//
// Block header word, 24 significant bits, stored in one coded word:
//   bit 23      linear mode (order 0, independent of earlier samples)
//   bits 22..19 bit width - 1
//   bit 18      loop start (first block of the loop segment)
//   bits 17..14 filter order
//   bits 13..0  sample count, all channels interleaved
//
// Threads: the metric objects are built once, thread-safely, and never change.
// The shared normalisation belongs to one encoder, which sets it in its end
// phase, alone on one thread.
#pragma once

#include "Brask/Codec/SmpCodec.h"

#include <cstdint>

namespace Brask {
namespace Codec {
namespace VQ1 {

struct SMetric {
    static constexpr int kMaxSrcBitDepth = 24;
    static constexpr int kMaxTgtBitDepth = 16;
    static constexpr int kNomTgtBitDepth = 14;
    static constexpr int kMinTgtBitDepth = 12;
    static constexpr int kPlayerBitDepth = 24;
    static constexpr int kEnvelopeUpdateRate = 21700;

    int32_t id = 0;                                // EMetric value
    int32_t wordBits = 0;                          // payload bits per coded word
    int32_t chunkFrames = 0;                       // nominal frames per chunk
    int32_t maxChunkFrames = 0;                    // largest frames per chunk
    int32_t storageBits = 0;                       // bits a word occupies on the stream (32 or 24)
    int32_t maxBlockSamples = 0;                   // largest sample count the encoder puts in a block
    int32_t segmentWords = 0;                      // granule of expandable segments and loop offsets
    int32_t alignment = 0;                         // bytes per stored word, section alignment
    double minDensity = 0.0;                       // smallest samples per coded word, header included
    bool expandSegment[3] = {false, false, false}; // start, second start, loop

    SMetric() = default;
    SMetric(int32_t id_, int32_t wordBits_, int32_t chunkFrames_, int32_t maxChunkFrames_, int32_t storageBits_,
            int32_t maxBlockSamples_, int32_t segmentWords_, int32_t alignment_, double minDensity_, bool expand0,
            bool expand1, bool expand2)
        : id(id_),
          wordBits(wordBits_),
          chunkFrames(chunkFrames_),
          maxChunkFrames(maxChunkFrames_),
          storageBits(storageBits_),
          maxBlockSamples(maxBlockSamples_),
          segmentWords(segmentWords_),
          alignment(alignment_),
          minDensity(minDensity_),
          expandSegment{expand0, expand1, expand2}
    {
    }

    void Validate() const {}
};

// Bytes one stored word (a block header or a residual word) takes on the
// stream: 4 for 32-bit storage, 3 for 24-bit words, 0 for a metric matching
// neither (which writes and reads no words).
inline int StoredWordBytes(const SMetric& metric)
{
    if (metric.storageBits == 32)
        return 4;
    if (metric.wordBits == 24)
        return 3;
    return 0;
}

// Freescale for formats 1 and 2; for format 3 the metric the identity names
// (Freescale or Sharc, anything else void); void for any other format.
const SMetric& GetEncodeMetric(const SCodec& codec);

class CBlockHdr {
public:
    bool linearMode = false;
    bool loopStart = false;
    int bitWidth = 0;    // 1..16
    int filterOrder = 0; // 0..15 on the stream, 0..7 meaningful
    int sampleCnt = 0;   // 0..16383

    CBlockHdr() = default;
    CBlockHdr(bool linear, bool loopStart_, int width, int order, int count)
        : linearMode(linear), loopStart(loopStart_), bitWidth(width), filterOrder(order), sampleCnt(count)
    {
    }

    bool GetLinearMode() const { return linearMode; }
    int GetBitWidth() const { return bitWidth; }
    int GetFilterOrder() const { return filterOrder; }
    int GetSampleCnt() const { return sampleCnt; }

    // The stop header that ends a stroke's coded data: linear, width 1, order 0.
    bool IsStop() const { return linearMode && bitWidth == 1 && filterOrder == 0; }

    uint32_t Pack() const
    {
        return (static_cast<uint32_t>(linearMode) << 23) | ((static_cast<uint32_t>(bitWidth - 1) & 15u) << 19) |
            (static_cast<uint32_t>(loopStart) << 18) | ((static_cast<uint32_t>(filterOrder) & 15u) << 14) |
            (static_cast<uint32_t>(sampleCnt) & 0x3FFFu);
    }
    static CBlockHdr S_Unpack(uint32_t word)
    {
        return CBlockHdr(((word >> 23) & 1u) != 0, ((word >> 18) & 1u) != 0, static_cast<int>((word >> 19) & 15u) + 1,
                         static_cast<int>((word >> 14) & 15u), static_cast<int>(word & 0x3FFFu));
    }

    // One header word in the metric's stored word: 32-bit storage with PutU32 /
    // GetU32, otherwise 24-bit words with PutU24 / GetU24; any other metric
    // writes nothing and reads 0.
    void Read(const SMetric& metric, const CBinStream& stream);
    void Write(const SMetric& metric, CBinStream* stream) const;
};

struct SAuxStrokeInfo {
    int32_t dataOffset = 0;        // word offset of the first block header
    int32_t secondStartOffset = 0; // word offset of the second-start segment
    int32_t loopBeginOffset = 0;   // word offset of the loop segment (= loopEndOffset without loop)
    int32_t loopEndOffset = 0;     // word offset of the stop header
    int32_t peak = 0;              // peak at the requested target depth, signed
    int32_t normShift = 0;
    int32_t normMantissa = 0;
    int32_t encodeShift = 0; // left shift the encoder applied (negative: right)
    int32_t auxValue = 0;
};

// Frames by which a coded loop segment lies after the stroke's loop points: the
// encoder codes the loop from loop begin + 5 frames to loop end + 5 frames
// (the wrap covers the same loop), and the decoder moves the points back, so
// that a decoded stroke holds a copy of the loop's first frames after its end.
constexpr int kLoopOffsetFrames = 5;

// The normalisation every stroke section of one file shares: set by the
// encoder's end phase for the file it writes, read by the stroke section
// writer.
struct SGlobalNormalize {
    bool isGlobalNormalize = true; // the stored levels carry the file's global gain
    int globalPeak14 = 0;          // the peak of largest magnitude over the file's strokes
};

} // namespace VQ1
} // namespace Codec
} // namespace Brask
