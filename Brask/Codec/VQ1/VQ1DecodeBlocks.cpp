#include "Brask/Codec/VQ1/VQ1DecodeBlocks.h"

#include "Brask/Codec/BinStream.h"

#include <algorithm>

namespace Brask {
namespace Codec {
namespace VQ1 {

namespace {

constexpr int kReadAhead = 8;   // zero bytes after a block's words for the 32-bit refill

[[noreturn]] void Fail() { throw CSmpDecode::kDecodeFailed; }

inline uint32_t LoadBE32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

bool AtOffset(const SMetric& metric, uint32_t streamPos, int32_t wordOffset)
{
    return static_cast<int64_t>(streamPos) == static_cast<int64_t>(metric.alignment) * wordOffset;
}

} // namespace

void SDecodeIntermediate::Prepare()
{
    if (!residuals)
        residuals.reset(new int32_t[kResidualCapacity]);
}

void GetSectionBoundary(const SMetric& metric, uint32_t streamPos, int sampleCnt, const SAuxStrokeInfo& aux,
                        SSmpAttributes* smp)
{
    if (AtOffset(metric, streamPos, aux.secondStartOffset))
        smp->secondStart = sampleCnt;
    else if (AtOffset(metric, streamPos, aux.loopBeginOffset))
        smp->loopBegin = sampleCnt;
    if (AtOffset(metric, streamPos, aux.loopEndOffset))
        smp->loopEnd = sampleCnt;
}

bool DecodeChunk(SDecodeIntermediate& im, const SMetric& metric, const CBinStream& stream, uint32_t limit)
{
    const int wordBytes = StoredWordBytes(metric);
    if (wordBytes == 0 || metric.wordBits <= 0 || static_cast<uint64_t>(stream.Tell()) + wordBytes > limit)
        Fail();   // no header fits: the stop header is missing
    CBlockHdr hdr;
    hdr.Read(metric, stream);
    if (hdr.IsStop())
        return true;
    DecodeSamples(im, metric, stream, hdr, limit);
    return false;
}

void DecodeSamples(SDecodeIntermediate& im, const SMetric& metric, const CBinStream& stream, const CBlockHdr& hdr,
                   uint32_t limit)
{
    const int n = hdr.GetSampleCnt();
    const int w = hdr.GetBitWidth();
    const int order = hdr.GetFilterOrder();
    if (order > CFilter::kMaxOrder)
        Fail();
    const int64_t bits = static_cast<int64_t>(n) * w;
    const int64_t words = (bits + metric.wordBits - 1) / metric.wordBits;
    const int64_t byteCnt = words * StoredWordBytes(metric);
    const uint32_t start = stream.Tell();
    if (static_cast<int64_t>(start) + byteCnt > limit)
        Fail();   // residual words past the end of the section

    im.Prepare();
    const size_t need = static_cast<size_t>(byteCnt) + kReadAhead;
    if (im.blockBytes.size() < need)
        im.blockBytes.resize(need);
    uint8_t* bytes = im.blockBytes.data();
    if (byteCnt > 0) {
        stream.Flush();
        const int got = stream.ReadBuffer(static_cast<int>(start), static_cast<int>(byteCnt), bytes);
        if (got != byteCnt)
            Fail();
        stream.Seek(start + static_cast<uint32_t>(byteCnt));
    }
    std::fill(bytes + byteCnt, bytes + byteCnt + kReadAhead, 0);

    UnpackSamples(im, n, w, bytes);
    FilterSamples(im, n, order);
}

void UnpackSamples(SDecodeIntermediate& im, int n, int w, const uint8_t* bytes)
{
    // A 64-bit accumulator holds the next bits at its top; one 32-bit refill
    // whenever fewer than w bits are left (w <= 16, so they always fit).
    int32_t* out = im.residuals.get();
    const uint8_t* p = bytes;
    uint64_t acc = 0;
    int held = 0;
    const int drop = 64 - w;
    for (int k = 0; k < n; ++k) {
        if (held < w) {
            acc |= static_cast<uint64_t>(LoadBE32(p)) << (32 - held);
            p += 4;
            held += 32;
        }
        out[k] = static_cast<int32_t>(static_cast<int64_t>(acc) >> drop);
        acc <<= w;
        held -= w;
    }
}

void FilterSamples(SDecodeIntermediate& im, int n, int order)
{
    const int c = im.channelCnt;
    int32_t* r = im.residuals.get();
    for (int ch = 0; ch < c && ch < n; ++ch) {
        CFilter& f = im.filters[ch];
        f.SetOrder(order);
        f.Run(r + ch, r + ch, (n - ch + c - 1) / c, c);   // in place
    }
    if (n > 0)
        im.sampleStream->Write(r, static_cast<unsigned>(n));
}

void DecodeBlocks(SDecodeIntermediate& im, const SMetric& metric, const CBinStream& stream,
                  const SAuxStrokeInfo& aux, SSmpAttributes smp, bool loop, uint32_t limit)
{
    if (im.channelCnt < 1 || im.channelCnt > 2 || im.sampleStream == nullptr)
        Fail();
    for (;;) {
        // Boundaries are checked before the stop header too: the loop end,
        // which is the stop header's offset, receives the total length.
        GetSectionBoundary(metric, stream.Tell(), static_cast<int>(im.sampleStream->GetLength()), aux, &smp);
        if (DecodeChunk(im, metric, stream, limit))
            break;
    }
    smp.srcPeak = aux.peak;
    smp.srcBitDepth = SMetric::kNomTgtBitDepth;
    const int c = im.channelCnt;
    if (loop) {
        smp.loopBegin -= 5 * c;
        smp.loopEnd -= 5 * c;
    } else {
        // Every decoded stroke carries a loop: a one-shot a short one at its end.
        const int span = metric.maxChunkFrames - metric.chunkFrames;
        const int frames = span > 0 ? metric.chunkFrames * (metric.chunkFrames / span) : 0;
        smp.loopBegin = smp.loopEnd - frames * c;
    }
    im.sampleStream->SetAttributes(smp);
}

} // namespace VQ1
} // namespace Codec
} // namespace Brask
