// Block decoding of one VQ1 stroke: block headers, bit-packed residuals and the
// per-channel reconstruction filters, from the stroke's first block header to
// its stop header, with the stroke's boundaries taken from the block offsets.
//
// A block's residuals are w-bit two's-complement values packed most
// significant bit first, contiguous across word boundaries; each block starts
// at a word boundary and bits left in its last word are padding. Residual i of
// a block goes to the filter of channel i mod channel count (restarting with
// channel 0 at every block); filter histories run on across blocks.
//
// Limits: nothing is read at or past the given limit (the end of the stroke's
// section); a block that would (a header or residual words past the limit, a
// missing stop header, filter orders 8 to 15, a metric without a word layout)
// fails the decode with CSmpDecode::kDecodeFailed. Every block consumes its
// header word, so decoding always ends.
//
// Threads: one intermediate per stroke, used by one thread; the stream object
// is the caller's own view of the bytes.
#pragma once

#include "Brask/Codec/SmpStream.h"
#include "Brask/Codec/VQ1/VQ1Codec.h"
#include "Brask/Codec/VQ1/VQ1Filter.h"

#include <memory>
#include <vector>

namespace Brask {
namespace Codec {
namespace VQ1 {

// The most samples one stroke may decode to (4 GiB of samples): well below
// 2^31, so that lengths and loop points stay in range as 32-bit values.
constexpr uint32_t kMaxStrokeSamples = 1u << 30;

struct SDecodeIntermediate {
    static constexpr int kResidualCapacity = 16384; // a block holds at most 16383 samples

    SStrokeAttributes* strokeAttributes = nullptr; // not owned
    CSmpStream* sampleStream = nullptr;            // not owned
    int channelCnt = 0;
    CFilter filters[2];
    std::unique_ptr<int32_t[]> residuals; // allocated once, for the stroke's decoding
    std::vector<uint8_t> blockBytes;      // the current block's residual words

    // Allocates the block buffers (once).
    void Prepare();
};

// The boundary rule: at stream position p with L samples decoded, the second
// start (or else the loop begin) and, independently, the loop end take L when
// p is the byte offset of their first block.
void GetSectionBoundary(const SMetric& metric, uint32_t streamPos, int sampleCnt, const SAuxStrokeInfo& aux,
                        SSmpAttributes* smp);

// The samples the blocks from the stream's position up to the stop header
// declare, each block checked against the limit as decoding checks it (so the
// count never passes what the bytes up to the limit can encode); fails the
// decode like decoding would. The stream's position is left unchanged.
uint64_t CountSamples(const SMetric& metric, const CBinStream& stream, uint32_t limit);

// Reads one block header; a stop header returns true, otherwise the block's
// samples are decoded and appended and false is returned.
bool DecodeChunk(SDecodeIntermediate& im, const SMetric& metric, const CBinStream& stream, uint32_t limit);

// Decodes one block of the given header whose residual words follow at the
// stream position.
void DecodeSamples(SDecodeIntermediate& im, const SMetric& metric, const CBinStream& stream, const CBlockHdr& hdr,
                   uint32_t limit);

// Unpacks n residuals of width w from bytes (the block's words, followed by at
// least 8 readable bytes) into the intermediate's residual buffer.
void UnpackSamples(SDecodeIntermediate& im, int n, int w, const uint8_t* bytes);

// Runs the n residuals through the channels' filters of the given order and
// appends the outputs to the sample stream.
void FilterSamples(SDecodeIntermediate& im, int n, int order);

// All blocks of a stroke from the stream's position: boundaries by the offsets
// of aux, then source peak and depth, then the loop adjustment (a looped
// stroke's points move back by 5 frames; a one-shot gets a short end loop).
// The sample attributes are finally set on the intermediate's sample stream.
// A stroke longer than kMaxStrokeSamples fails.
void DecodeBlocks(SDecodeIntermediate& im, const SMetric& metric, const CBinStream& stream, const SAuxStrokeInfo& aux,
                  SSmpAttributes smp, bool loop, uint32_t limit);

} // namespace VQ1
} // namespace Codec
} // namespace Brask
