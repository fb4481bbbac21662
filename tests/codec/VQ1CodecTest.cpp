/*
 * Tests the fixed parts of the VQ1 codec: the constants of each metric, which metric
 * GetEncodeMetric returns for a codec id, and the block header byte layout for each word size.
 * Write and Read are checked by round trip with CBinStreamMemory, and Pack and S_Unpack are
 * checked on their own at the field extremes. It also checks the defaults of SAuxStrokeInfo and
 * SGlobalNormalize.
 */
#include "Brask/Codec/VQ1/VQ1Codec.h"

#include "Brask/Codec/BinStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using Brask::Codec::CBinStreamMemory;
using Brask::Codec::SCodec;
using Brask::Codec::VQ1::CBlockHdr;
using Brask::Codec::VQ1::GetEncodeMetric;
using Brask::Codec::VQ1::SAuxStrokeInfo;
using Brask::Codec::VQ1::SMetric;

namespace {

std::vector<uint8_t> Bytes(const CBinStreamMemory& s)
{
    // Copies the stream's whole buffer, from start to GetSize, whatever the current position.
    const int n = s.GetSize();
    const uint8_t* p = s.GetBuffer();
    return std::vector<uint8_t>(p, p + n);
}

} // namespace

TEST(VQ1Metric, ConstantsOfTheThreeMetrics)
{
    const SMetric& v = GetEncodeMetric(SCodec(3, 0));
    const SMetric& f = GetEncodeMetric(SCodec(3, 1));
    const SMetric& s = GetEncodeMetric(SCodec(3, 2));
    struct Row {
        const SMetric* m;
        int id, wordBits, chunkFrames, maxChunkFrames, storageBits, maxBlockSamples, segmentWords, alignment;
        double minDensity;
        bool e0, e1, e2;
    };
    const Row rows[] = {
        {&v, 0, 32, 32, 64, 32, 16352, 1, 4, 1.0, false, false, false},
        {&f, 1, 24, 24, 32, 24, 16368, 127, 3, 1.6, false, false, true},
        {&s, 2, 32, 32, 48, 32, 16352, 32, 4, 32.0 / 15.0, false, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        EXPECT_EQ(r.m->id, r.id);
        EXPECT_EQ(r.m->wordBits, r.wordBits);
        EXPECT_EQ(r.m->chunkFrames, r.chunkFrames);
        EXPECT_EQ(r.m->maxChunkFrames, r.maxChunkFrames);
        EXPECT_EQ(r.m->storageBits, r.storageBits);
        EXPECT_EQ(r.m->maxBlockSamples, r.maxBlockSamples);
        EXPECT_EQ(r.m->segmentWords, r.segmentWords);
        EXPECT_EQ(r.m->alignment, r.alignment);
        EXPECT_EQ(r.m->minDensity, r.minDensity);
        EXPECT_EQ(r.m->expandSegment[0], r.e0);
        EXPECT_EQ(r.m->expandSegment[1], r.e1);
        EXPECT_EQ(r.m->expandSegment[2], r.e2);
    }
    uint64_t bits = 0;
    // Compares the exact bits of the double, so a minimum density rounded differently would fail
    // even if it printed the same.
    std::memcpy(&bits, &s.minDensity, sizeof bits);
    EXPECT_EQ(bits, 0x4001111111111111ull);

    EXPECT_EQ(SMetric::kMaxSrcBitDepth, 24);
    EXPECT_EQ(SMetric::kMaxTgtBitDepth, 16);
    EXPECT_EQ(SMetric::kNomTgtBitDepth, 14);
    EXPECT_EQ(SMetric::kMinTgtBitDepth, 12);
    EXPECT_EQ(SMetric::kPlayerBitDepth, 24);
    EXPECT_EQ(SMetric::kEnvelopeUpdateRate, 21700);

    // A default SMetric has zeroed fields.
    SMetric zero;
    EXPECT_EQ(zero.wordBits, 0);
    EXPECT_EQ(zero.minDensity, 0.0);
}

TEST(VQ1Metric, SelectionByIdentity)
{
    // Metrics are compared by address, so GetEncodeMetric must return one shared instance per
    // metric.
    const SMetric* freescale = &GetEncodeMetric(SCodec(3, 1));
    const SMetric* sharc = &GetEncodeMetric(SCodec(3, 2));
    const SMetric* voidMetric = &GetEncodeMetric(SCodec(3, 0));
    EXPECT_EQ(&GetEncodeMetric(SCodec(1, 1)), freescale);
    EXPECT_EQ(&GetEncodeMetric(SCodec(2, 2)), freescale); // formats 1 and 2 are always Freescale
    // An unknown variant or format falls back to the metric with id 0.
    EXPECT_EQ(&GetEncodeMetric(SCodec(3, 7)), voidMetric);
    EXPECT_EQ(&GetEncodeMetric(SCodec(0, 2)), voidMetric);
    EXPECT_EQ(&GetEncodeMetric(SCodec(9, 1)), voidMetric);
    EXPECT_NE(freescale, sharc);
}

TEST(VQ1BlockHdr, SharcHeaderBytes)
{
    CBinStreamMemory s;
    CBlockHdr(false, false, 5, 2, 64).Write(GetEncodeMetric(SCodec(3, 2)), &s);
    // With 32-bit words the header takes four bytes, and reading them back must give every field
    // unchanged.
    EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{0x00, 0x20, 0x80, 0x40}));
    s.Seek(0);
    CBlockHdr h;
    h.Read(GetEncodeMetric(SCodec(3, 2)), s);
    EXPECT_FALSE(h.GetLinearMode());
    EXPECT_FALSE(h.loopStart);
    EXPECT_EQ(h.GetBitWidth(), 5);
    EXPECT_EQ(h.GetFilterOrder(), 2);
    EXPECT_EQ(h.GetSampleCnt(), 64);
    EXPECT_FALSE(h.IsStop());
}

TEST(VQ1BlockHdr, FreescaleStopHeaderBytes)
{
    const SMetric& f = GetEncodeMetric(SCodec(1, 1));
    CBinStreamMemory s;
    CBlockHdr(true, false, 1, 0, f.chunkFrames * 1).Write(f, &s);
    // With 24-bit words the header takes three bytes, and Tell shows that Read consumes exactly
    // those three.
    EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{0x80, 0x00, 0x18}));
    s.Seek(0);
    CBlockHdr h;
    h.Read(f, s);
    EXPECT_TRUE(h.IsStop());
    EXPECT_EQ(h.GetSampleCnt(), 24);
    EXPECT_EQ(s.Tell(), 3u);
}

TEST(VQ1BlockHdr, FieldPacking)
{
    // Every field at its extreme, and the stop test ignoring the count.
    EXPECT_EQ(CBlockHdr(true, true, 16, 15, 16383).Pack(), 0xFFFFFFu);
    EXPECT_EQ(CBlockHdr(false, true, 1, 0, 0).Pack(), 0x040000u);
    // The stop test needs the linear flag with width 1 and order 0, whatever the count.
    EXPECT_TRUE(CBlockHdr::S_Unpack(0x800000).IsStop());
    EXPECT_FALSE(CBlockHdr::S_Unpack(0x840000 | (1u << 14)).IsStop()); // order 1
    EXPECT_FALSE(CBlockHdr::S_Unpack(0x880000).IsStop());              // width 2
    const CBlockHdr h = CBlockHdr::S_Unpack(0x00208040);
    EXPECT_EQ(h.bitWidth, 5);
    EXPECT_EQ(h.filterOrder, 2);
    EXPECT_EQ(h.sampleCnt, 64);
    // The top byte of a 32-bit stored word carries nothing.
    EXPECT_EQ(CBlockHdr::S_Unpack(0xFF208040).Pack(), 0x208040u);
}

TEST(VQ1BlockHdr, VoidMetricUsesFourBytes)
{
    const SMetric& v = GetEncodeMetric(SCodec(0, 0));
    CBinStreamMemory s;
    // The metric with id 0 writes four bytes.
    CBlockHdr(true, false, 1, 0, 32).Write(v, &s);
    EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{0x00, 0x80, 0x00, 0x20}));
}

TEST(VQ1BlockHdr, UnknownWordLayoutWritesAndReadsNothing)
{
    // A metric whose word size has no header layout.
    SMetric odd;
    odd.wordBits = 16;
    odd.storageBits = 16;
    CBinStreamMemory s;
    CBlockHdr(false, false, 5, 2, 64).Write(odd, &s);
    EXPECT_EQ(s.GetSize(), 0);
    CBlockHdr h(true, true, 9, 3, 9);
    // Read on that metric sets every field of the header to zero.
    h.Read(odd, s);
    EXPECT_EQ(h.Pack(), 0u);
}

TEST(VQ1AuxInfo, Defaults)
{
    SAuxStrokeInfo aux;
    EXPECT_EQ(aux.dataOffset, 0);
    EXPECT_EQ(aux.loopEndOffset, 0);
    EXPECT_EQ(aux.peak, 0);
    EXPECT_EQ(aux.encodeShift, 0);
    EXPECT_EQ(aux.auxValue, 0);
    // The size check keeps the layout at nine 32-bit fields.
    EXPECT_EQ(sizeof(SAuxStrokeInfo), 9 * sizeof(int32_t));
    const Brask::Codec::VQ1::SGlobalNormalize global;
    // A default SGlobalNormalize has global normalisation switched on with a zero peak.
    EXPECT_TRUE(global.isGlobalNormalize);
    EXPECT_EQ(global.globalPeak14, 0);
}
