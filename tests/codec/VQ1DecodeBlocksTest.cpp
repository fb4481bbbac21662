#include "Brask/Codec/VQ1/VQ1DecodeBlocks.h"

#include "Brask/Codec/BinStream.h"
#include "Brask/Codec/VQ1/VQ1Cpu.h"
#include "Brask/Codec/VQ1/VQ1EncodeStroke.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Brask::Codec;
using namespace Brask::Codec::VQ1;

namespace {

const SMetric& Sharc()
{
    return GetEncodeMetric(SCodec(3, 2));
}
const SMetric& Freescale()
{
    return GetEncodeMetric(SCodec(1, 1));
}

std::vector<int> Samples(const CSmpStreamMemory& s)
{
    return std::vector<int>(s.GetData(), s.GetData() + s.GetLength());
}

struct SDecoded {
    CSmpStreamMemory samples;
    SDecodeIntermediate im;
};

// Decodes the stream from 0 with the given aux offsets.
void Decode(SDecoded& d, const SMetric& m, const CBinStreamMemory& coded, int channels, const SAuxStrokeInfo& aux,
            bool loop)
{
    d.im.channelCnt = channels;
    d.im.sampleStream = &d.samples;
    SSmpAttributes smp;
    smp.channelCnt = channels;
    smp.sampleRate = 44100;
    coded.Seek(0);
    DecodeBlocks(d.im, m, coded, aux, smp, loop, static_cast<uint32_t>(coded.GetSize()));
}

// A block of n residuals of width w (packed by the encoder's packer).
void PutBlock(const SMetric& m, CBinStreamMemory& s, bool linear, int order, int w, const std::vector<int>& r)
{
    WriteHdr(m, &s, linear ? 1 : 0, 0, w, order, static_cast<int>(r.size()));
    WriteChunk(m, &s, w, r.data(), static_cast<int>(r.size()));
}

SAuxStrokeInfo NoLoopAux(const CBinStreamMemory& coded, const SMetric& m)
{
    // The stop header is the last word.
    SAuxStrokeInfo aux;
    aux.loopEndOffset = coded.GetSize() / m.alignment - 1;
    aux.loopBeginOffset = aux.loopEndOffset;
    return aux;
}

} // namespace

TEST(VQ1Decode, WidthThreeWord)
{
    CBinStreamMemory s;
    WriteHdr(Sharc(), &s, 1, 0, 3, 0, 4);
    s.PutU32(0x8F800000); // 100 011 111 000, then padding
    WriteStopHdr(Sharc(), &s, 32);
    SDecoded d;
    Decode(d, Sharc(), s, 1, NoLoopAux(s, Sharc()), false);
    EXPECT_EQ(Samples(d.samples), (std::vector<int>{-4, 3, -1, 0}));

    // The encoder's packer writes the same word.
    CBinStreamMemory w;
    const int values[] = {-4, 3, -1, 0};
    EXPECT_EQ(WriteChunk(Sharc(), &w, 3, values, 4), 1);
    EXPECT_EQ(w.GetSize(), 4);
    w.Seek(0);
    EXPECT_EQ(w.GetU32(), 0x8F800000u);
}

TEST(VQ1Decode, OrderTwoFilter)
{
    CBinStreamMemory s;
    PutBlock(Sharc(), s, false, 2, 4, {5, 1, 1, 1});
    WriteStopHdr(Sharc(), &s, 32);
    SDecoded d;
    Decode(d, Sharc(), s, 1, NoLoopAux(s, Sharc()), false);
    EXPECT_EQ(Samples(d.samples), (std::vector<int>{5, 11, 18, 26}));

    CFilter f;
    f.SetOrder(2);
    EXPECT_EQ(f.Tick(5), 5);
    EXPECT_EQ(f.Tick(1), 11);
    EXPECT_EQ(f.Tick(1), 18);
    EXPECT_EQ(f.Tick(1), 26);
    EXPECT_EQ(f.GetAt(31), 26);
}

TEST(VQ1Decode, FilterRunMatchesTickForEveryOrder)
{
    for (int order = 0; order <= 7; ++order) {
        CFilter a, b;
        a.SetOrder(order);
        b.SetOrder(order);
        std::vector<int> r(100), viaRun(100);
        for (int i = 0; i < 100; ++i)
            r[i] = (i * 7919) % 201 - 100;
        // Two runs, so that the ring carries over, then a wrap-around case.
        b.Run(r.data(), viaRun.data(), 40, 1);
        b.Run(r.data() + 40, viaRun.data() + 40, 60, 1);
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(a.Tick(r[i]), viaRun[i]) << "order " << order << " at " << i;
    }
    CFilter big;
    big.SetOrder(7);
    int32_t x[8] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN};
    big.Run(x, x, 8, 1); // wraps silently
}

// Both channels in one pass, in the vector build and in the plain one, give
// what each channel's filter gives sample by sample, for every order, for runs
// of odd and even length (a run's channel count restarts with the left one)
// and with the rings carried from run to run.
TEST(VQ1Decode, FilterRunPairMatchesTickPerChannel)
{
    for (const bool vectors : {true, false})
        for (int order = 0; order <= 7; ++order) {
            SCOPED_TRACE(vectors ? "vector build" : "plain build");
            UseVectorBuilds(vectors);
            CFilter left, right, tickLeft, tickRight;
            for (CFilter* f : {&left, &right, &tickLeft, &tickRight})
                f->SetOrder(order);
            uint32_t seed = 12345;
            for (int count : {0, 1, 2, 7, 8, 9, 16, 17, 33, 100, 3}) {
                std::vector<int> r(static_cast<size_t>(count)), out(static_cast<size_t>(count));
                for (int& v : r) {
                    seed = seed * 1664525u + 1013904223u;
                    v = static_cast<int>(seed) >> (order < 4 ? 8 : 16); // wide enough to wrap at high orders
                }
                CFilter::RunPair(left, right, r.data(), out.data(), count);
                for (int i = 0; i < count; ++i) {
                    CFilter& tick = i % 2 == 0 ? tickLeft : tickRight;
                    ASSERT_EQ(out[static_cast<size_t>(i)], tick.Tick(r[static_cast<size_t>(i)]))
                        << "order " << order << ", run of " << count << ", at " << i;
                }
            }
        }
    UseVectorBuilds(true);
}

TEST(VQ1Decode, StereoChannelSplit)
{
    // Residuals r0..r3 of an order-1 block: r0, r2 to the left filter, r1, r3 to the right.
    CBinStreamMemory s;
    PutBlock(Sharc(), s, false, 1, 8, {10, -20, 1, 2});
    PutBlock(Sharc(), s, false, 1, 8, {3, 4}); // histories run on across blocks
    WriteStopHdr(Sharc(), &s, 64);
    SDecoded d;
    Decode(d, Sharc(), s, 2, NoLoopAux(s, Sharc()), false);
    EXPECT_EQ(Samples(d.samples), (std::vector<int>{10, -20, 11, -18, 14, -14}));
}

TEST(VQ1Decode, OddStereoBlockRestartsWithTheFirstChannel)
{
    CBinStreamMemory s;
    PutBlock(Sharc(), s, false, 1, 8, {1, 100, 1}); // left gets two residuals
    PutBlock(Sharc(), s, false, 1, 8, {1, 1});      // again left first
    WriteStopHdr(Sharc(), &s, 64);
    SDecoded d;
    Decode(d, Sharc(), s, 2, NoLoopAux(s, Sharc()), false);
    EXPECT_EQ(Samples(d.samples), (std::vector<int>{1, 100, 2, 3, 101}));
}

TEST(VQ1Decode, StopHeaderOnly)
{
    CBinStreamMemory s;
    WriteStopHdr(Sharc(), &s, 32);
    SDecoded d;
    SAuxStrokeInfo aux; // all offsets 0
    aux.peak = -77;
    Decode(d, Sharc(), s, 1, aux, false);
    EXPECT_EQ(d.samples.GetLength(), 0u);
    EXPECT_EQ(d.samples.GetSecondStart(), 0);
    EXPECT_EQ(d.samples.GetLoopEnd(), 0);
    EXPECT_EQ(d.samples.GetLoopBegin(), -64); // the one-shot end loop, before sample 0
    EXPECT_EQ(d.samples.GetSrcPeak(), -77);
    EXPECT_EQ(d.samples.GetSrcBitDepth(), 14);
    EXPECT_EQ(d.samples.GetSampleRate(), 44100);
}

TEST(VQ1Decode, BoundariesOfALoopedStereoStroke)
{
    // Loop begin offset reached after 1000 samples, stop header after 3000.
    const SMetric& m = Sharc();
    CBinStreamMemory s;
    std::vector<int> zeros(1000, 0);
    PutBlock(m, s, true, 0, 2, zeros);
    SAuxStrokeInfo aux;
    aux.loopBeginOffset = s.GetSize() / 4;
    PutBlock(m, s, true, 0, 2, std::vector<int>(2000, 0));
    aux.loopEndOffset = s.GetSize() / 4;
    WriteStopHdr(m, &s, 64);
    SDecoded d;
    Decode(d, m, s, 2, aux, true);
    EXPECT_EQ(d.samples.GetLength(), 3000u);
    EXPECT_EQ(d.samples.GetSecondStart(), 0);
    EXPECT_EQ(d.samples.GetLoopBegin(), 990);
    EXPECT_EQ(d.samples.GetLoopEnd(), 2990);
}

TEST(VQ1Decode, OneShotEndLoopPerMetric)
{
    const struct {
        const SMetric* m;
        int channels, loopFrames;
    } cases[] = {
        {&Sharc(), 1, 64}, {&Freescale(), 1, 72}, {&Freescale(), 2, 72}, {&GetEncodeMetric(SCodec(0, 0)), 1, 32}};
    for (const auto& c : cases) {
        CBinStreamMemory s;
        PutBlock(*c.m, s, true, 0, 2, std::vector<int>(5000, 1));
        WriteStopHdr(*c.m, &s, c.m->chunkFrames * c.channels);
        SDecoded d;
        Decode(d, *c.m, s, c.channels, NoLoopAux(s, *c.m), false);
        EXPECT_EQ(d.samples.GetLoopEnd(), 5000);
        EXPECT_EQ(d.samples.GetLoopBegin(), 5000 - c.loopFrames * c.channels);
    }
}

TEST(VQ1Decode, CoincidingOffsetsRecordTheSecondStartOnly)
{
    const SMetric& m = Sharc();
    CBinStreamMemory s;
    PutBlock(m, s, true, 0, 4, std::vector<int>(100, 3));
    SAuxStrokeInfo aux;
    aux.secondStartOffset = s.GetSize() / 4;
    aux.loopBeginOffset = aux.secondStartOffset;
    PutBlock(m, s, true, 0, 4, std::vector<int>(50, 3));
    aux.loopEndOffset = s.GetSize() / 4;
    WriteStopHdr(m, &s, 32);
    SDecoded d;
    Decode(d, m, s, 1, aux, true);
    EXPECT_EQ(d.samples.GetSecondStart(), 100);
    EXPECT_EQ(d.samples.GetLoopBegin(), -5); // kept its earlier value 0, moved back by 5 frames
    EXPECT_EQ(d.samples.GetLoopEnd(), 145);
}

TEST(VQ1Decode, FreescaleWordsAreThreeBytes)
{
    const SMetric& m = Freescale();
    CBinStreamMemory s;
    PutBlock(m, s, false, 1, 16, {0x1234, -0x1234, 7});
    WriteStopHdr(m, &s, 24);
    EXPECT_EQ(s.GetSize(), 3 + 6 + 3);
    SDecoded d;
    Decode(d, m, s, 1, NoLoopAux(s, m), false);
    EXPECT_EQ(Samples(d.samples), (std::vector<int>{0x1234, 0, 7}));
}

TEST(VQ1Decode, RefusesBlocksThatLeaveTheSection)
{
    const SMetric& m = Sharc();
    struct SCase {
        const char* what;
        std::vector<uint32_t> words;
        int limitWords;
    };
    const SCase cases[] = {
        {"no stop header", {0x00880000u | 4, 0x12345678u}, 2},
        {"empty section", {}, 0},
        {"residual words past the end", {0x00F80000u | 100, 0, 0, 0x00800020u}, 4},
        {"filter order 8", {(0x00080000u) | (8u << 14) | 1, 0, 0x00800020u}, 3},
        {"filter order 15", {(0x00080000u) | (15u << 14) | 1, 0, 0x00800020u}, 3},
        {"half a header", {0x00800020u}, 0},
    };
    for (const SCase& c : cases) {
        CBinStreamMemory s;
        for (uint32_t w : c.words)
            s.PutU32(w);
        SDecodeIntermediate im;
        CSmpStreamMemory out;
        im.channelCnt = 1;
        im.sampleStream = &out;
        s.Seek(0);
        const uint32_t limit =
            static_cast<uint32_t>(c.limitWords * 4 + (c.limitWords == 0 && !c.words.empty() ? 2 : 0));
        try {
            DecodeBlocks(im, m, s, SAuxStrokeInfo(), SSmpAttributes(), false, limit);
            ADD_FAILURE() << c.what;
        } catch (CSmpDecode::EException e) {
            EXPECT_EQ(e, CSmpDecode::kDecodeFailed) << c.what;
        }
    }
}

TEST(VQ1Decode, RefusesChannelCountsOtherThanOneOrTwo)
{
    CBinStreamMemory s;
    WriteStopHdr(Sharc(), &s, 32);
    for (int channels : {0, 3, -1}) {
        SDecoded d;
        EXPECT_THROW(Decode(d, Sharc(), s, channels, SAuxStrokeInfo(), false), CSmpDecode::EException);
    }
}

TEST(VQ1Decode, ZeroSampleBlocksAndWidthOne)
{
    const SMetric& m = Sharc();
    CBinStreamMemory s;
    PutBlock(m, s, false, 3, 5, {});
    PutBlock(m, s, false, 0, 1, {-1, 0, -1}); // width 1, not linear: a real block
    WriteStopHdr(m, &s, 32);
    SDecoded d;
    Decode(d, m, s, 1, NoLoopAux(s, m), false);
    EXPECT_EQ(Samples(d.samples), (std::vector<int>{-1, 0, -1}));
}

TEST(VQ1Decode, PackAndUnpackEveryWidthAndCount)
{
    // The packer and the unpacker agree for every width and for counts that
    // end anywhere inside a group of eight residuals and a word.
    for (const SMetric* m : {&Sharc(), &Freescale()}) {
        for (int w = 1; w <= 16; ++w) {
            for (int n : {0, 1, 7, 8, 9, 31, 33, 100}) {
                std::vector<int> values;
                for (int i = 0; i < n; ++i) {
                    const int range = 1 << (w - 1);
                    values.push_back(((i * 2654435761u) >> 7) % (2 * range) - range);
                }
                CBinStreamMemory s;
                PutBlock(*m, s, false, 0, w, values); // linear width 1 would be a stop header
                WriteStopHdr(*m, &s, 32);
                SDecoded d;
                Decode(d, *m, s, 1, NoLoopAux(s, *m), false);
                ASSERT_EQ(Samples(d.samples), values) << "width " << w << " count " << n;
            }
        }
    }
}

// The count the blocks declare, read ahead of decoding, with the checks
// decoding makes; the stream's position stays where it was.
TEST(VQ1Decode, CountSamplesReadsTheHeadersOnly)
{
    const SMetric& m = Sharc();
    CBinStreamMemory s;
    PutBlock(m, s, false, 2, 14, std::vector<int>(100, 3));
    PutBlock(m, s, false, 3, 5, {});
    PutBlock(m, s, false, 0, 1, {-1, 0, -1});
    WriteStopHdr(m, &s, 32);
    s.Seek(0);
    EXPECT_EQ(CountSamples(m, s, static_cast<uint32_t>(s.GetSize())), 103u);
    EXPECT_EQ(s.Tell(), 0u);
    EXPECT_THROW(CountSamples(m, s, static_cast<uint32_t>(s.GetSize()) - 4), CSmpDecode::EException); // no stop
    EXPECT_THROW(CountSamples(m, s, 4 + 100 * 14 / 8 - 4), CSmpDecode::EException); // words past the end

    CBinStreamMemory order8;
    order8.PutU32(0x00080000u | (8u << 14) | 1);
    order8.PutU32(0);
    WriteStopHdr(m, &order8, 32);
    order8.Seek(0);
    EXPECT_THROW(CountSamples(m, order8, 12), CSmpDecode::EException);
}

namespace {

// A sample stream that claims a length without holding the samples.
class CClaimedLength : public CSmpStreamMemory {
public:
    explicit CClaimedLength(unsigned length) : m_length(length) {}
    unsigned GetLength() const override { return m_length; }

private:
    unsigned m_length;
};

} // namespace

// A stroke's length never reaches 2^31, where it would turn into a negative
// 32-bit boundary and the loop arithmetic would overflow.
TEST(VQ1Decode, RefusesLengthsNear2To31)
{
    CBinStreamMemory s;
    WriteStopHdr(Sharc(), &s, 32);
    for (const unsigned length : {0x80000000u, kMaxStrokeSamples + 1}) {
        for (const bool loop : {false, true}) {
            CClaimedLength samples(length);
            SDecodeIntermediate im;
            im.channelCnt = 2;
            im.sampleStream = &samples;
            s.Seek(0);
            EXPECT_THROW(DecodeBlocks(im, Sharc(), s, NoLoopAux(s, Sharc()), SSmpAttributes(), loop, 4),
                         CSmpDecode::EException)
                << length;
        }
    }
    CClaimedLength samples(kMaxStrokeSamples);
    SDecodeIntermediate im;
    im.channelCnt = 2;
    im.sampleStream = &samples;
    s.Seek(0);
    SAuxStrokeInfo aux; // the stop header at word 0 is the loop end
    DecodeBlocks(im, Sharc(), s, aux, SSmpAttributes(), true, 4);
    EXPECT_EQ(samples.GetLoopEnd(), static_cast<int>(kMaxStrokeSamples) - 10);
}
