#include "Brask/Codec/VQ1/VQ1DecodeBlocks.h"

#include "Brask/Codec/BinStream.h"
#include "Brask/Codec/VQ1/VQ1Cpu.h"
#include "Brask/Thread/StopRequest.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#ifdef VEKTORA_VQ1_AVX2
#include <immintrin.h>
#endif

namespace Brask {
namespace Codec {
namespace VQ1 {

namespace {

// Zero bytes after a block's words: unpacking reads 8 bytes at each residual,
// or 16 at each group of eight.
constexpr int kReadAhead = 16;

[[noreturn]] void Fail()
{
    throw CSmpDecode::kDecodeFailed;
}

inline uint64_t LoadBE64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

// A block header read straight from the back end, the stream left after it:
// through the stream's window every 3- or 4-byte header would copy the 4 KiB
// around it. Bytes past the end read as 0, as they do through the window.
CBlockHdr ReadHdrAt(const SMetric& metric, const CBinStream& stream, uint32_t pos)
{
    const int wordBytes = StoredWordBytes(metric);
    uint8_t bytes[4] = {};
    if (wordBytes > 0) {
        stream.Flush();
        stream.ReadBuffer(static_cast<int>(pos), wordBytes, bytes);
    }
    uint32_t word = 0;
    for (int i = 0; i < wordBytes; ++i)
        word = (word << 8) | bytes[i];
    stream.Seek(pos + static_cast<uint32_t>(wordBytes));
    return CBlockHdr::S_Unpack(word);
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

uint64_t CountSamples(const SMetric& metric, const CBinStream& stream, uint32_t limit)
{
    const uint32_t start = stream.Tell();
    const int wordBytes = StoredWordBytes(metric);
    if (wordBytes == 0 || metric.wordBits <= 0)
        Fail();
    uint64_t total = 0;
    uint64_t pos = start;
    for (;;) {
        if (pos + static_cast<uint64_t>(wordBytes) > limit)
            Fail(); // the stop header is missing
        if (Thread::IsStopRequested())
            Fail(); // the stroke is abandoned
        const CBlockHdr hdr = ReadHdrAt(metric, stream, static_cast<uint32_t>(pos));
        pos += static_cast<uint64_t>(wordBytes);
        if (hdr.IsStop())
            break;
        if (hdr.GetFilterOrder() > CFilter::kMaxOrder)
            Fail();
        const int64_t bits = static_cast<int64_t>(hdr.GetSampleCnt()) * hdr.GetBitWidth();
        const int64_t words = (bits + metric.wordBits - 1) / metric.wordBits;
        pos += static_cast<uint64_t>(words * wordBytes);
        if (pos > limit)
            Fail(); // residual words past the end of the section
        total += static_cast<uint64_t>(hdr.GetSampleCnt());
    }
    stream.Seek(start);
    return total;
}

bool DecodeChunk(SDecodeIntermediate& im, const SMetric& metric, const CBinStream& stream, uint32_t limit)
{
    const int wordBytes = StoredWordBytes(metric);
    if (wordBytes == 0 || metric.wordBits <= 0 || static_cast<uint64_t>(stream.Tell()) + wordBytes > limit)
        Fail(); // no header fits: the stop header is missing
    const CBlockHdr hdr = ReadHdrAt(metric, stream, stream.Tell());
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
        Fail(); // residual words past the end of the section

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

namespace {

// Residual k starts at bit k x w. Each is taken from the 8 bytes at its first
// byte, so the samples do not depend on each other (w <= 16 bits plus at most
// 7 bits of offset fit in 64). Eight residuals take exactly w bytes, so with w
// a constant the shifts inside a group of eight are constants too. Reads reach
// at most 7 bytes past the block's words, into the zero bytes after them.
template <int W>
void UnpackWidth(int32_t* out, int n, const uint8_t* bytes)
{
    constexpr int kDrop = 64 - W;
    int k = 0;
    for (; k + 8 <= n; k += 8, bytes += W) {
        for (int j = 0; j < 8; ++j) {
            const uint64_t v = LoadBE64(bytes + (j * W) / 8) << ((j * W) % 8);
            out[k + j] = static_cast<int32_t>(static_cast<int64_t>(v) >> kDrop);
        }
    }
    for (int j = 0; k < n; ++k, ++j) {
        const uint64_t v = LoadBE64(bytes + (j * W) / 8) << ((j * W) % 8);
        out[k] = static_cast<int32_t>(static_cast<int64_t>(v) >> kDrop);
    }
}

using TUnpack = void (*)(int32_t*, int, const uint8_t*);

template <int... Ws>
constexpr std::array<TUnpack, sizeof...(Ws)> MakeUnpackers(std::integer_sequence<int, Ws...>)
{
    return {{&UnpackWidth<Ws + 1>...}};
}

constexpr std::array<TUnpack, 16> kUnpack = MakeUnpackers(std::make_integer_sequence<int, 16>());

#ifdef VEKTORA_VQ1_AVX2
// The byte shuffle for a group of eight residuals of width W (its W <= 16
// bytes loaded into both halves of a vector): lane j gets the four bytes from
// the residual's first one, most significant first, as a 32-bit value. Bytes
// past the group read as zero; the residual never reaches them.
template <int W>
constexpr std::array<int8_t, 32> GroupShuffle()
{
    std::array<int8_t, 32> shuffle{};
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 4; ++i) {
            const int from = (j * W) / 8 + 3 - i;
            shuffle[static_cast<size_t>(4 * j + i)] = static_cast<int8_t>(from < 16 ? from : -128);
        }
    return shuffle;
}

// Eight residuals at once: one load, one shuffle, two shifts.
template <int W>
__attribute__((target("avx2"))) void UnpackWidthAvx2(int32_t* out, int n, const uint8_t* bytes)
{
    static constexpr std::array<int8_t, 32> kShuffle = GroupShuffle<W>();
    const __m256i shuffle = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kShuffle.data()));
    const __m256i offsets =
        _mm256_setr_epi32(0, W % 8, (2 * W) % 8, (3 * W) % 8, (4 * W) % 8, (5 * W) % 8, (6 * W) % 8, (7 * W) % 8);
    int k = 0;
    for (; k + 8 <= n; k += 8, bytes += W) {
        const __m256i group = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
        const __m256i words = _mm256_sllv_epi32(_mm256_shuffle_epi8(group, shuffle), offsets);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_srai_epi32(words, 32 - W));
    }
    if (k < n)
        UnpackWidth<W>(out + k, n - k, bytes);
}

template <int... Ws>
constexpr std::array<TUnpack, sizeof...(Ws)> MakeUnpackersAvx2(std::integer_sequence<int, Ws...>)
{
    return {{&UnpackWidthAvx2<Ws + 1>...}};
}

constexpr std::array<TUnpack, 16> kUnpackAvx2 = MakeUnpackersAvx2(std::make_integer_sequence<int, 16>());
#endif

} // namespace

void UnpackSamples(SDecodeIntermediate& im, int n, int w, const uint8_t* bytes)
{
    if (w < 1 || w > 16 || n <= 0)
        return;
#ifdef VEKTORA_VQ1_AVX2
    if (HasAvx2()) {
        kUnpackAvx2[static_cast<size_t>(w - 1)](im.residuals.get(), n, bytes);
        return;
    }
#endif
    kUnpack[static_cast<size_t>(w - 1)](im.residuals.get(), n, bytes);
}

void FilterSamples(SDecodeIntermediate& im, int n, int order)
{
    // From the residual buffer (hot in the cache) straight into the stroke's
    // samples where the stream lends its memory; otherwise in place, then one
    // write.
    const int c = im.channelCnt;
    int32_t* r = im.residuals.get();
    int32_t* room = n > 0 ? im.sampleStream->GetWriteRoom(static_cast<unsigned>(n)) : nullptr;
    int32_t* out = room ? room : r;
    for (int ch = 0; ch < c; ++ch)
        im.filters[ch].SetOrder(order);
    if (c == 2) {
        CFilter::RunPair(im.filters[0], im.filters[1], r, out, n);
    } else {
        for (int ch = 0; ch < c; ++ch)
            if (ch < n)
                im.filters[ch].Run(r + ch, out + ch, (n - ch + c - 1) / c, c);
    }
    if (room)
        im.sampleStream->CommitWrite(static_cast<unsigned>(n));
    else if (n > 0)
        im.sampleStream->Write(r, static_cast<unsigned>(n));
}

void DecodeBlocks(SDecodeIntermediate& im, const SMetric& metric, const CBinStream& stream, const SAuxStrokeInfo& aux,
                  SSmpAttributes smp, bool loop, uint32_t limit)
{
    if (im.channelCnt < 1 || im.channelCnt > 2 || im.sampleStream == nullptr)
        Fail();
    for (;;) {
        if (Thread::IsStopRequested())
            Fail(); // the stroke is abandoned
        // Lengths are kept far from 2^31, where they would turn negative as
        // the 32-bit boundaries and the loop arithmetic below overflow.
        const unsigned length = im.sampleStream->GetLength();
        if (length > kMaxStrokeSamples)
            Fail();
        // Boundaries are checked before the stop header too: the loop end,
        // which is the stop header's offset, receives the total length.
        GetSectionBoundary(metric, stream.Tell(), static_cast<int>(length), aux, &smp);
        if (DecodeChunk(im, metric, stream, limit))
            break;
    }
    smp.srcPeak = aux.peak;
    smp.srcBitDepth = SMetric::kNomTgtBitDepth;
    const int c = im.channelCnt;
    if (loop) {
        smp.loopBegin -= kLoopOffsetFrames * c;
        smp.loopEnd -= kLoopOffsetFrames * c;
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
