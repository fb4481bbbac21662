/*
 * Tests the VQ1 stroke encoder at each level: the word packer and WriteChunk against hand-computed
 * and bit-by-bit expected words, Phase0's segment ends for one-shots, loops and second starts, its
 * error codes, cancelling through progress, and full encode/decode round trips. Fill turns an
 * SStroke into a source sample stream with attributes, Coding builds the encoder settings, and
 * Tone makes a deterministic test signal. RoundTrip encodes with CStrokeCoder, decodes the result
 * with DecodeBlocks, and reads the expected timeline back out of the source through a second
 * CSmpInput tuned to the encoder's shift. ExpectSameSamples then compares the two sample for
 * sample. The round-trip test runs every case twice, once with vector builds and once with plain
 * builds, and requires identical coded bytes from both.
 */
#include "Brask/Codec/VQ1/VQ1EncodeStroke.h"

#include "Brask/Codec/VQ1/VQ1Cpu.h"
#include "Brask/Codec/VQ1/VQ1DecodeBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace Brask::Codec;
using namespace Brask::Codec::VQ1;

namespace {

// The three metrics all pass 3 as the first SCodec argument and differ only in the second.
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

// The conversion's input options: target depth 14, scaled by peak.
CSmpInput::SOptions Options14()
{
    CSmpInput::SOptions options;
    options.SetReqTgtBitDepth(14);
    options.SetNormalizeMode(CSmpInput::kNormPeak);
    return options;
}

// Sample positions here (secondStart, loopBegin, loopEnd) count interleaved samples, not frames,
// because Fill compares them with samples.size(); a stereo stroke of 1240 frames ends at 2480.
struct SStroke {
    std::vector<int> samples;
    int channels = 1;
    int bitDepth = 16;
    int secondStart = 0;
    int loopBegin = -1; // -1: one-shot
    int loopEnd = 0;
};

void Fill(CSmpStreamMemory& s, const SStroke& st)
{
    s.Write(st.samples.data(), static_cast<unsigned>(st.samples.size()));
    SSmpAttributes a;
    a.sampleRate = 44100;
    a.channelCnt = st.channels;
    a.srcBitDepth = st.bitDepth;
    a.secondStart = st.secondStart;
    const int n = static_cast<int>(st.samples.size());
    // A one-shot gets an empty loop at the very end: begin and end both equal the sample count.
    a.loopBegin = st.loopBegin >= 0 ? st.loopBegin : n;
    a.loopEnd = st.loopBegin >= 0 ? st.loopEnd : n;
    // Peak keeps the signed sample of largest magnitude, the earlier one on ties; for {3, -5, 5}
    // it is -5. The long long casts keep std::abs defined for INT_MIN.
    int peak = 0;
    for (int v : st.samples)
        if (std::abs(static_cast<long long>(v)) > std::abs(static_cast<long long>(peak)))
            peak = v;
    a.srcPeak = peak;
    s.SetAttributes(a);
}

// Every test codes at target depth 14; progress stays null unless a test wants to cancel.
SStrokeCoding Coding(const SMetric& m, bool loop, CProgress* progress = nullptr)
{
    SStrokeCoding c;
    c.metric = &m;
    c.tgtBitDepth = 14;
    c.loop = loop;
    c.progress = progress;
    return c;
}

// Decaying harmonic tone with a little noise.
std::vector<int> Tone(int frames, int channels, double amplitude, unsigned seed = 1)
{
    // The seeded generator makes each stroke repeatable. The envelope is at most 1 and the two
    // partials sum to at most 1.3, so with noise the peak stays under 1.302 × amplitude / 1.4,
    // below amplitude. The phase offset ch on the first partial makes the two channels differ, and
    // samples are interleaved frame by frame.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::vector<int> v;
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < channels; ++ch) {
            const double t = i / 44100.0;
            const double x =
                std::exp(-t * 3.0) * (std::sin(2 * M_PI * 220 * t + ch) + 0.3 * std::sin(2 * M_PI * 660 * t)) +
                0.002 * noise(rng);
            v.push_back(static_cast<int>(std::lround(x * amplitude / 1.4)));
        }
    return v;
}

struct SResult {
    SAuxStrokeInfo aux;
    CBinStreamMemory coded;
    CSmpStreamMemory decoded;
    // segmentEnd holds the encoder history's three segment ends; expandCnt counts how many extra
    // times the loop segment was repeated.
    std::vector<int> expected; // the encoder's timeline, after its shift
    int shift = 0;
    int expandCnt = 0;
    int segmentEnd[3] = {};
};

// Encodes, decodes and builds the timeline the decoder must reproduce.
void RoundTrip(const SMetric& m, const SStroke& st, SResult& r)
{
    CSmpStreamMemory src;
    Fill(src, st);
    const bool loop = st.loopBegin >= 0;
    CSmpInput input(src, 16384, Options14());
    // Encode fills coded and aux; the shift, expand count and segment ends are read afterwards
    // because only then do they hold the final values.
    CStrokeCoder coder(Coding(m, loop), input);
    coder.Encode(&r.coded, &r.aux);
    r.shift = input.GetEncodeShift();
    r.expandCnt = coder.GetHistory().expandCnt;
    for (int i = 0; i < 3; ++i)
        r.segmentEnd[i] = coder.GetHistory().segmentEnd[i];

    SDecodeIntermediate im;
    im.channelCnt = st.channels;
    im.sampleStream = &r.decoded;
    SSmpAttributes smp;
    smp.channelCnt = st.channels;
    r.coded.Seek(0);
    // The decoder starts at byte 0 and may read the whole coded size, the same way it is fed in
    // the decoder tests.
    DecodeBlocks(im, m, r.coded, r.aux, smp, loop, static_cast<uint32_t>(r.coded.GetSize()));

    const int e1 = r.segmentEnd[1], e2 = r.segmentEnd[2];
    // The decoded length is segment 0 and 1 once plus the loop repeated expandCnt + 1 times; with
    // e1 = 410, e2 = 570 and expandCnt 2 it is 410 + 160 × 3 = 890.
    const int total = e1 + (e2 - e1) * (r.expandCnt + 1);
    CSmpInput timeline(src, 16384, Options14());
    timeline.SetTgtBitDepth(14);
    // Starting at 14 and stepping the target depth down one at a time until the encode shift
    // matches makes the expected samples carry the same scaling as the coded ones.
    while (timeline.GetEncodeShift() != r.shift)
        timeline.SetTgtBitDepth(timeline.GetTgtBitDepth() - 1);
    timeline.Seek(0);
    // Reads in pieces of at most 1000 samples; a total of 2500 is read as 1000, 1000 and 500.
    for (int at = 0; at < total; at += 1000) {
        const int n = std::min(1000, total - at);
        const int* p = timeline.Get(n);
        r.expected.insert(r.expected.end(), p, p + n);
    }
}

void ExpectSameSamples(const SResult& r)
{
    // A length mismatch stops the comparison at once; otherwise only the first differing sample is
    // reported.
    ASSERT_EQ(r.decoded.GetLength(), r.expected.size());
    for (size_t i = 0; i < r.expected.size(); ++i)
        if (r.decoded[static_cast<unsigned>(i)] != r.expected[i]) {
            ADD_FAILURE() << "sample " << i << ": " << r.decoded[static_cast<unsigned>(i)] << " != " << r.expected[i];
            return;
        }
}

} // namespace

// Two 16-bit values make 32 bits, packed high bits first into 24-bit words written as three bytes
// each: 0x1234ABCD becomes 0x1234AB, then 0xCD padded with zeros. The return value is the word
// count, and a count of zero writes nothing.
TEST(VQ1WriteChunk, TwentyFourBitWords)
{
    CBinStreamMemory s;
    const int v[] = {0x1234, 0xABCD};
    EXPECT_EQ(WriteChunk(Freescale(), &s, 16, v, 2), 2);
    ASSERT_EQ(s.GetSize(), 6);
    s.Seek(0);
    EXPECT_EQ(s.GetU24(), 0x1234ABu);
    EXPECT_EQ(s.GetU24(), 0xCD0000u);
    CBinStreamMemory empty;
    EXPECT_EQ(WriteChunk(Sharc(), &empty, 16, v, 0), 0);
    EXPECT_EQ(empty.GetSize(), 0);
}

// Only the low 12 bits of each value are kept: -1 gives 0xFFF, 0x12345 gives 0x345, 0 gives 0x000.
// Those 36 bits fill three 16-bit words, 0xFFF3, 0x4500 and a zero-padded 0x0000, each two bytes
// long.
TEST(VQ1WriteChunk, OnlyTheLowBitsCountAndSmallWordsAreTwoBytes)
{
    SMetric sixteen;
    sixteen.wordBits = 16;
    CBinStreamMemory s;
    const int v[] = {-1, 0x12345, 0};
    EXPECT_EQ(WriteChunk(sixteen, &s, 12, v, 3), 3); // 36 bits
    s.Seek(0);
    EXPECT_EQ(s.GetSize(), 6);
    EXPECT_EQ(s.GetU16(), 0xFFF3u);
    EXPECT_EQ(s.GetU16(), 0x4500u);
    EXPECT_EQ(s.GetU16(), 0x0000u);
}

// The packer against a bit-by-bit model: every width up to the word for each
// word size, values put in runs of uneven length, so that runs end inside a
// word and inside the packer's groups of values.
TEST(VQ1WordPacker, MatchesBitByBitPackingForEveryWidthAndWordSize)
{
    std::mt19937 rng(5);
    for (int wordBits : {16, 20, 24, 32}) {
        // Words of 32 bits take four bytes, 20 and 24 bits take three, and 16 bits take two; a
        // 20-bit word sits in the low bits of its three bytes.
        const int wordBytes = wordBits > 24 ? 4 : wordBits > 16 ? 3 : 2;
        for (int w = 1; w <= wordBits; ++w) {
            std::vector<int32_t> values(301);
            for (int32_t& v : values)
                v = static_cast<int32_t>(rng());
            CByteSink sink;
            CWordPacker packer(sink, wordBits);
            for (size_t at = 0; at < values.size();) {
                // Runs of 0 to 8 values, so that some calls put nothing and others end partway
                // through a word.
                const size_t n = std::min<size_t>(values.size() - at, rng() % 9);
                packer.Put(values.data() + at, static_cast<int>(n), w);
                at += n;
            }
            const int words = packer.Finish();

            // The model writes each value's low w bits, most significant first, pads the last word
            // with zeros, and stores each word big-endian.
            std::vector<bool> bits;
            for (int32_t v : values)
                for (int b = w - 1; b >= 0; --b)
                    bits.push_back(((static_cast<uint32_t>(v) >> b) & 1u) != 0);
            while (bits.size() % static_cast<size_t>(wordBits) != 0)
                bits.push_back(false);
            std::vector<uint8_t> expected;
            for (size_t at = 0; at < bits.size(); at += static_cast<size_t>(wordBits)) {
                uint32_t word = 0;
                for (int b = 0; b < wordBits; ++b)
                    word = (word << 1) | (bits[at + static_cast<size_t>(b)] ? 1u : 0u);
                for (int byte = wordBytes - 1; byte >= 0; --byte)
                    expected.push_back(static_cast<uint8_t>(word >> (8 * byte)));
            }
            const std::string where = "word " + std::to_string(wordBits) + ", width " + std::to_string(w);
            // Finish must report exactly the number of padded words the model produced.
            EXPECT_EQ(words, static_cast<int>(bits.size()) / wordBits) << where;
            ASSERT_EQ(sink.GetSize(), expected.size()) << where;
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sink.GetData())) << where;
        }
    }
}

TEST(VQ1Phase0, SharcOneShotOfThousandSamples)
{
    SStroke st;
    st.samples = Tone(1000, 1, 8000);
    CSmpStreamMemory src;
    Fill(src, st);
    CSmpInput input(src, 16384, Options14());
    CStrokeCoder coder(Coding(Sharc(), false), input);
    coder.RecordChunkSizes(true);
    coder.Phase0();
    const CHistory& h = coder.GetHistory();
    // With no second start segment 0 ends at 0; with no loop segment 2 ends where segment 1 does,
    // at 1000.
    EXPECT_EQ(h.segmentEnd[0], 0);
    EXPECT_EQ(h.segmentEnd[1], 1000);
    EXPECT_EQ(h.segmentEnd[2], 1000);
    coder.Phase1();
    const std::vector<int>& sizes = coder.GetChunkSizes();
    // The first chunk holds 40 samples and the next 30 hold 32 each, giving 40 + 30 × 32 = 1000;
    // the 32nd entry is the read-ahead chunk.
    ASSERT_EQ(sizes.size(), 32u); // 31 chunks and the read-ahead chunk
    EXPECT_EQ(sizes[0], 40);
    for (size_t i = 1; i < sizes.size(); ++i)
        EXPECT_EQ(sizes[i], 32) << i;
    ASSERT_FALSE(h.blocks.empty());
    EXPECT_EQ(h.blocks[0].linear, 1);
    EXPECT_EQ(h.blocks[0].sampleCnt, 40);
    EXPECT_EQ(h.firstBlock[1], 0);
    int total = 0;
    for (const CBlockInfo& b : h.blocks)
        total += b.sampleCnt;
    EXPECT_EQ(total, 1000);
}

TEST(VQ1Phase0, FreescaleStereoLoopNeedsNoGrowth)
{
    SStroke st;
    st.channels = 2;
    st.samples = Tone(1240, 2, 8000);
    st.loopBegin = 2000;
    st.loopEnd = 2480;
    CSmpStreamMemory src;
    Fill(src, st);
    CSmpInput input(src, 16384, Options14());
    CStrokeCoder coder(Coding(Freescale(), true), input);
    coder.Phase0();
    EXPECT_EQ(coder.GetHistory().segmentEnd[0], 0);
    // Both ends move 10 samples (5 stereo frames) past the source loop at 2000 and 2480, and the
    // loop keeps its length of 480.
    EXPECT_EQ(coder.GetHistory().segmentEnd[1], 2010);
    EXPECT_EQ(coder.GetHistory().segmentEnd[2], 2490);
}

TEST(VQ1Phase0, ShortSharcStereoLoopGrowsToFourLengths)
{
    SStroke st;
    st.channels = 2;
    st.samples = Tone(300, 2, 8000);
    st.loopBegin = 400;
    st.loopEnd = 440;
    CSmpStreamMemory src;
    Fill(src, st);
    CSmpInput input(src, 16384, Options14());
    CStrokeCoder coder(Coding(Sharc(), true), input);
    coder.Phase0();
    // The 40-sample loop from 400 to 440 moves to start at 410 and is repeated to 160 samples,
    // four times its length.
    EXPECT_EQ(coder.GetHistory().segmentEnd[1], 410);
    EXPECT_EQ(coder.GetHistory().segmentEnd[2] - coder.GetHistory().segmentEnd[1], 160);
}

TEST(VQ1Phase0, SecondStartTooCloseThrowsFour)
{
    // A second start only 10 samples in is refused whether the stroke loops or not.
    for (bool loop : {false, true}) {
        SStroke st;
        st.samples = Tone(1000, 1, 8000);
        st.secondStart = 10;
        if (loop) {
            st.loopBegin = 500;
            st.loopEnd = 1000;
        }
        CSmpStreamMemory src;
        Fill(src, st);
        CSmpInput input(src, 16384, Options14());
        CStrokeCoder coder(Coding(Sharc(), loop), input);
        try {
            coder.Phase0();
            ADD_FAILURE() << "no throw, loop " << loop;
        } catch (CSmpEncode::EException e) {
            EXPECT_EQ(e, CSmpEncode::kSecondStartTooClose);
        }
    }
}

TEST(VQ1Phase0, SecondStartAtTheLoopBeginIsLengthened)
{
    // Segment 1 is empty: a short segment 0 is lengthened instead of refused.
    SStroke st;
    st.samples = Tone(1000, 1, 8000);
    st.secondStart = 15;
    st.loopBegin = 10; // coded loop starts 5 frames later, at the second start
    st.loopEnd = 1000;
    CSmpStreamMemory src;
    Fill(src, st);
    CSmpInput input(src, 16384, Options14());
    CStrokeCoder coder(Coding(Sharc(), true), input);
    coder.Phase0();
    // Segment 0 grows from 15 to 64, and the loop that followed it keeps its length 1000 - 10 =
    // 990.
    EXPECT_EQ(coder.GetHistory().segmentEnd[0], 64);
    EXPECT_EQ(coder.GetHistory().segmentEnd[1], 64);
    EXPECT_EQ(coder.GetHistory().segmentEnd[2], 64 + 990);
}

TEST(VQ1Phase0, InvalidLoopsThrowThree)
{
    const struct {
        int secondStart, loopBegin, loopEnd;
    } cases[] = {{0, 500, 500}, {0, 600, 500}, {700, 500, 900}, {-64, 100, 200}};
    for (const auto& c : cases) {
        SStroke st;
        st.samples = Tone(1000, 1, 8000);
        st.secondStart = c.secondStart;
        st.loopBegin = c.loopBegin;
        st.loopEnd = c.loopEnd;
        CSmpStreamMemory src;
        Fill(src, st);
        CSmpInput input(src, 16384, Options14());
        CStrokeCoder coder(Coding(Sharc(), true), input);
        try {
            coder.Phase0();
            ADD_FAILURE() << c.secondStart << " " << c.loopBegin << " " << c.loopEnd;
        } catch (CSmpEncode::EException e) {
            EXPECT_EQ(e, CSmpEncode::kInvalidLoop);
        }
    }
}

TEST(VQ1Encode, CancelDuringPhaseOneThrowsTwo)
{
    class CCancelAt : public CProgress {
    public:
        void OnProgress(double percent) override
        {
            // Quit is called only for a progress report strictly between 10 and 50 percent, so the
            // cancel lands in the middle of the encode.
            if (percent > 10.0 && percent < 50.0)
                Quit();
        }
    } progress;
    SStroke st;
    st.samples = Tone(20000, 1, 8000);
    CSmpStreamMemory src;
    Fill(src, st);
    CSmpInput input(src, 16384, Options14());
    CStrokeCoder coder(Coding(Sharc(), false, &progress), input);
    CBinStreamMemory out;
    SAuxStrokeInfo aux;
    try {
        coder.Encode(&out, &aux);
        ADD_FAILURE() << "not cancelled";
    } catch (CSmpEncode::EException e) {
        EXPECT_EQ(e, CSmpEncode::kCancelled);
    }
    // Cancelling leaves the output stream empty.
    EXPECT_EQ(out.GetSize(), 0);
}

TEST(VQ1Encode, RoundTripsExactly)
{
    struct SCase {
        const char* name;
        const SMetric* m;
        int channels, frames, secondStart, loopBegin, loopEnd;
        double amplitude;
    };
    const SCase cases[] = {
        {"sharc mono one-shot", &Sharc(), 1, 5000, 0, -1, 0, 30000},
        {"sharc stereo one-shot", &Sharc(), 2, 4001, 0, -1, 0, 30000},
        {"sharc mono loop", &Sharc(), 1, 6000, 0, 3000, 6000, 20000},
        {"sharc stereo short loop", &Sharc(), 2, 300, 0, 400, 440, 20000},
        {"sharc second start and loop", &Sharc(), 2, 5000, 500, 2000, 9000, 20000},
        {"freescale mono loop", &Freescale(), 1, 7000, 100, 3001, 6998, 20000},
        {"freescale stereo one-shot", &Freescale(), 2, 3333, 0, -1, 0, 32000},
        {"void mono loop", &VoidMetric(), 1, 4000, 0, 1000, 3333, 20000},
        {"void stereo one-shot", &VoidMetric(), 2, 999, 70, -1, 0, 20000},
        {"sharc longer than a block", &Sharc(), 1, 40000, 0, 20000, 39999, 25000},
        {"sharc stereo longer than a block", &Sharc(), 2, 20000, 0, -1, 0, 25000},
        {"one-shot shorter than the minimum", &Sharc(), 1, 40, 0, -1, 0, 8000},
        {"silence", &Sharc(), 2, 2000, 0, 100, 4000, 0},
    };
    // The vector builds (where the processor has them) and the plain ones
    // code the same bytes and decode the same samples.
    std::vector<std::vector<uint8_t>> codedBytes;
    // The vector pass runs first and stores each case's bytes by index k; the plain pass compares
    // its bytes against the stored entry for the same case.
    for (const bool vectors : {true, false})
        for (size_t k = 0; k < std::size(cases); ++k) {
            const SCase& c = cases[k];
            SCOPED_TRACE(std::string(c.name) + (vectors ? "" : ", plain build"));
            UseVectorBuilds(vectors);
            SStroke st;
            st.channels = c.channels;
            st.samples = Tone(c.frames, c.channels, c.amplitude, 7);
            st.secondStart = c.secondStart;
            st.loopBegin = c.loopBegin;
            st.loopEnd = c.loopEnd;
            SResult r;
            RoundTrip(*c.m, st, r);
            // The global switch goes back to vector builds straight after the round trip, before
            // any check runs.
            UseVectorBuilds(true);
            ExpectSameSamples(r);
            const uint8_t* bytes = r.coded.GetBuffer();
            const std::vector<uint8_t> coded(bytes, bytes + r.coded.GetSize());
            if (vectors)
                codedBytes.push_back(coded);
            else
                EXPECT_EQ(coded, codedBytes[k]);
            if (c.loopBegin >= 0) {
                // The decoder puts the loop 5 frames before the segment end; in the short stereo
                // loop case, segment 1 ends at 410 and the decoded loop begins at 400, the
                // source's own loop begin.
                EXPECT_EQ(r.decoded.GetLoopBegin(), r.segmentEnd[1] - 5 * c.channels);
                EXPECT_EQ(r.decoded.GetLoopEnd(), static_cast<int>(r.expected.size()) - 5 * c.channels);
                // The coded loop is a whole number of granules.
                EXPECT_EQ((r.aux.loopEndOffset - r.aux.loopBeginOffset) % c.m->segmentWords, 0);
            }
            EXPECT_EQ(r.decoded.GetSecondStart(), r.segmentEnd[0]);
            // loopEndOffset counts alignment units and points at the final word, the stop header,
            // so one more unit reaches the end of the coded data.
            EXPECT_EQ(r.aux.loopEndOffset * c.m->alignment + c.m->alignment, r.coded.GetSize());
        }
}

TEST(VQ1Encode, NoiseLoopRepeatsUntilItFitsTheGranule)
{
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> d(-32768, 32767);
    SStroke st;
    for (int i = 0; i < 4000; ++i)
        st.samples.push_back(d(rng));
    // A short noise loop at 14 bits is hard to pad: one-chunk blocks cannot be
    // split and width 15 is too sparse.
    st.loopBegin = 4000 - 64;
    st.loopEnd = 4000;
    SResult r;
    RoundTrip(Sharc(), st, r);
    ExpectSameSamples(r);
    // With a shift of -2 and a repeated loop, the round trip must still match exactly.
    EXPECT_EQ(r.shift, -2);
    EXPECT_GT(r.expandCnt, 0);
}

TEST(VQ1Encode, FullScaleNoiseLowersTheTargetDepth)
{
    // Decoded strokes are 14-bit; samples louder than their stored peak code
    // too sparsely until the target depth has dropped to 12.
    std::mt19937 rng(4);
    std::uniform_int_distribution<int> d(-32768, 32767);
    SStroke st;
    st.bitDepth = 14;
    for (int i = 0; i < 3000; ++i)
        st.samples.push_back(d(rng));
    CSmpStreamMemory src;
    Fill(src, st);
    SSmpAttributes a = src.GetAttributes();
    // The claimed peak of 8191 is far below the full 16-bit range the samples actually use.
    a.srcPeak = 8191;
    src.SetAttributes(a);
    CSmpInput input(src, 16384, Options14());
    CStrokeCoder coder(Coding(Sharc(), false), input);
    CBinStreamMemory out;
    SAuxStrokeInfo aux;
    coder.Encode(&out, &aux);
    EXPECT_EQ(input.GetTgtBitDepth(), 12);
    EXPECT_EQ(input.GetEncodeShift(), -2);

    SDecodeIntermediate im;
    CSmpStreamMemory decoded;
    im.channelCnt = 1;
    im.sampleStream = &decoded;
    SSmpAttributes smp;
    smp.channelCnt = 1;
    out.Seek(0);
    DecodeBlocks(im, Sharc(), out, aux, smp, false, static_cast<uint32_t>(out.GetSize()));
    ASSERT_EQ(decoded.GetLength(), 3000u);
    for (unsigned i = 0; i < 3000; ++i)
        ASSERT_EQ(decoded[i], st.samples[i] >> 2) << i;
}

TEST(VQ1Encode, UnlowerableDepthEndsTheSearch)
{
    // A 12-bit source whose samples ignore their declared peak: the target
    // depth stays 14 and cannot be lowered, and the noise stays too sparse.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> d(-32768, 32767);
    SStroke st;
    st.bitDepth = 12; // 13 is not below it: nothing to lower to
    for (int i = 0; i < 2000; ++i)
        st.samples.push_back(d(rng));
    CSmpStreamMemory src;
    Fill(src, st);
    SSmpAttributes a = src.GetAttributes();
    a.srcPeak = 100; // lies
    src.SetAttributes(a);
    CSmpInput input(src, 16384, Options14());
    CStrokeCoder coder(Coding(Sharc(), false), input);
    CBinStreamMemory out;
    SAuxStrokeInfo aux;
    try {
        coder.Encode(&out, &aux);
        ADD_FAILURE() << "no throw";
    } catch (CSmpEncode::EException e) {
        // The encoder gives up with kBandwidthTooLow instead of producing a stroke.
        EXPECT_EQ(e, CSmpEncode::kBandwidthTooLow);
    }
}
