// Whole instruments in memory: formats 1 and 2 written with the codec
// (Freescale), decoded, converted to format 3 (Sharc) and decoded again must
// give the same samples along the playback timeline; decoding and encoding
// all strokes concurrently must give what the sequential run gives.
#include "CodecTestUtil.h"

#include "Brask/Codec/VQ1/VQ1Codec.h"

#include <gtest/gtest.h>

using namespace Brask::Codec;
using namespace VektoraCodecTest;

namespace {

using VektoraTest::SStrokeShape;

// The instrument written by the tests: one zone per stroke (note extends 0 to
// 2), ids 1..n, root keys from 40.
void MakeInstrument(const std::vector<SStrokeShape>& shapes, SDecodedInstrument& out)
{
    CAttributes& a = *out.attributes;
    a.AddCommon().SetName("Test", "Kit", "One", false);
    a.AddCommon().SetRevision(3);
    SMapAttributes& map = a.AddMap();
    out.strokes.clear();
    out.strokes.resize(shapes.size());
    for (size_t i = 0; i < shapes.size(); ++i) {
        const int id = static_cast<int>(i) + 1;
        SMapAttributes::SZoneParams zone(static_cast<unsigned>(40 + i));
        zone.SetNoteExtend(static_cast<int>(i % 3));
        map.AddZone(zone);
        map.AddStroke(SMapAttributes::SStrokeParams(id));
        VektoraTest::SynthesizeStroke(shapes[i], id, 40 + static_cast<int>(i), static_cast<unsigned>(id),
                                      out.strokes[i]);
    }
}

// The shift peak normalisation to 14 bits gives a source stroke.
int PeakShift(const SDecodedStroke& source)
{
    const int w = CSmpInput::S_Width(source.samples->GetSrcPeak());
    return w > 14 ? 14 - w : 0;
}

// Both strokes play the same samples: b's stream, along the timeline, equals a's.
void ExpectSameTimeline(const SDecodedStroke& a, const SDecodedStroke& b, int shift = 0)
{
    std::string message;
    EXPECT_TRUE(VektoraTest::SamePlayback(*a.samples, *b.samples, shift, &message))
        << "stroke " << b.attributes->GetID() << " " << message;
}

const std::vector<SStrokeShape>& Shapes()
{
    static const std::vector<SStrokeShape> shapes = {
        {30000, 1, 0, -1, 30000},    // mono one-shot longer than a block
        {12000, 2, 0, 8000, 20000},  // stereo loop
        {3000, 1, 500, 2950, 25000}, // second start and a 50-frame loop that must repeat
        {2000, 2, 300, 1000, 16000}, // stereo second start
        {1500, 1, 0, 1400, 0},       // silence
        {4000, 1, 0, 3900, -1},      // full-scale noise with a short loop
        {9000, 2, 0, -1, 32767},     // loud stereo one-shot
        {100, 1, 0, -1, 12000},      // one-shot shorter than the decoder's end loop
    };
    return shapes;
}

} // namespace

class ConversionTest : public ::testing::TestWithParam<int> {};

TEST_P(ConversionTest, LegacyInstrumentConvertsToTheSameSamples)
{
    const int format = GetParam();
    SDecodedInstrument source;
    MakeInstrument(Shapes(), source);
    const std::vector<uint8_t> legacy = EncodeAll(source, format, 1);

    SDecodedInstrument first;
    DecodeAll(legacy, "Test_Kit_One 1.3", first);
    ASSERT_EQ(first.strokes.size(), Shapes().size());
    EXPECT_EQ(first.attributes->GetMap().GetZoneCnt(), Shapes().size());
    for (size_t i = 0; i < Shapes().size(); ++i) {
        SCOPED_TRACE(i);
        const SStrokeShape& s = Shapes()[i];
        const SDecodedStroke& d = first.strokes[i];
        EXPECT_EQ(d.attributes->GetID(), static_cast<int>(i) + 1);
        EXPECT_EQ(d.attributes->IsLoop(), s.loopBeginFrame >= 0);
        EXPECT_EQ(d.samples->GetChannelCnt(), s.channels);
        EXPECT_EQ(d.samples->GetSrcBitDepth(), 14);
        // 16-bit sources came down to 14 bits.
        ExpectSameTimeline(source.strokes[i], d, PeakShift(source.strokes[i]));
        if (s.loopBeginFrame >= 0) {
            EXPECT_EQ(d.samples->GetLoopBegin(),
                      source.strokes[i].samples->GetLoopBegin() > 0 ? d.samples->GetLoopBegin() : 0);
        } else if (s.frames >= 72) {
            EXPECT_EQ(d.samples->GetLength(), source.strokes[i].samples->GetLength());
        }
    }

    first.attributes->AddCommon().SetTranscodeInfo(STranscodeInfo(1, 58));
    const std::vector<uint8_t> converted = EncodeAll(first, 3, 2);
    SDecodedInstrument second;
    DecodeAll(converted, "ignored", second);
    ASSERT_EQ(second.strokes.size(), first.strokes.size());
    EXPECT_TRUE(second.attributes->GetCommon().IsTranscoded());
    for (size_t i = 0; i < Shapes().size(); ++i) {
        SCOPED_TRACE(i);
        const SDecodedStroke& a = first.strokes[i];
        const SDecodedStroke& b = second.strokes[i];
        ExpectSameTimeline(a, b);
        EXPECT_EQ(b.attributes->IsLoop(), a.attributes->IsLoop());
        EXPECT_EQ(b.attributes->GetRootKey(), a.attributes->GetRootKey());
        if (!a.attributes->IsLoop()) {
            // A one-shot stays a one-shot of its length (a short one grows to the minimum).
            EXPECT_EQ(b.samples->GetLength(),
                      std::max<unsigned>(a.samples->GetLength(), 64u * a.samples->GetChannelCnt()));
        } else {
            const int loopA = a.samples->GetLoopEnd() - a.samples->GetLoopBegin();
            const int loopB = b.samples->GetLoopEnd() - b.samples->GetLoopBegin();
            EXPECT_EQ(loopB % loopA, 0);
            EXPECT_EQ(b.samples->GetLoopBegin() % b.samples->GetChannelCnt(), 0);
        }
        if (a.samples->GetSecondStart() >= 64 * a.samples->GetChannelCnt()) {
            EXPECT_EQ(b.samples->GetSecondStart(), a.samples->GetSecondStart());
        }
    }

    // Converting the converted file again codes the same samples.
    second.attributes->AddCommon().SetTranscodeInfo(STranscodeInfo(1, 58));
    SDecodedInstrument third;
    DecodeAll(EncodeAll(second, 3, 2), "again", third);
    ASSERT_EQ(third.strokes.size(), second.strokes.size());
    for (size_t i = 0; i < second.strokes.size(); ++i) {
        const CSmpStreamMemory& b = *second.strokes[i].samples;
        const CSmpStreamMemory& c = *third.strokes[i].samples;
        ASSERT_EQ(c.GetLength(), b.GetLength()) << i;
        EXPECT_TRUE(std::equal(b.GetData(), b.GetData() + b.GetLength(), c.GetData())) << i;
        EXPECT_EQ(c.GetLoopBegin(), b.GetLoopBegin()) << i;
        EXPECT_EQ(c.GetSecondStart(), b.GetSecondStart()) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ConversionTest, ::testing::Values(1, 2));

TEST(Conversion, AllThreeMetricsRoundTrip)
{
    SDecodedInstrument source;
    MakeInstrument(Shapes(), source);
    for (int metric : {0, 1, 2}) {
        SCOPED_TRACE(metric);
        const std::vector<uint8_t> bytes = EncodeAll(source, 3, metric);
        SDecodedInstrument decoded;
        DecodeAll(bytes, "x", decoded);
        EXPECT_EQ(VQ1::GetEncodeMetric(SCodec(3, metric)).id, metric);
        ASSERT_EQ(decoded.strokes.size(), Shapes().size());
        for (size_t i = 0; i < Shapes().size(); ++i) {
            ExpectSameTimeline(source.strokes[i], decoded.strokes[i], PeakShift(source.strokes[i]));
        }
    }
}

TEST(Conversion, ConcurrentStrokesGiveTheSequentialBytes)
{
    SDecodedInstrument source;
    MakeInstrument(Shapes(), source);
    const std::vector<uint8_t> legacy = EncodeAll(source, 2, 1);
    EXPECT_EQ(EncodeAll(source, 2, 1, 4), legacy);

    SDecodedInstrument sequential, concurrent;
    DecodeAll(legacy, "Test_Kit_One", sequential, 1);
    DecodeAll(legacy, "Test_Kit_One", concurrent, 4);
    ASSERT_EQ(concurrent.strokes.size(), sequential.strokes.size());
    for (size_t i = 0; i < sequential.strokes.size(); ++i) {
        const CSmpStreamMemory& a = *sequential.strokes[i].samples;
        const CSmpStreamMemory& b = *concurrent.strokes[i].samples;
        ASSERT_EQ(a.GetLength(), b.GetLength());
        EXPECT_TRUE(std::equal(a.GetData(), a.GetData() + a.GetLength(), b.GetData()));
        EXPECT_EQ(a.GetLoopBegin(), b.GetLoopBegin());
    }
    sequential.attributes->AddCommon().SetTranscodeInfo(STranscodeInfo(1, 58));
    concurrent.attributes->AddCommon().SetTranscodeInfo(STranscodeInfo(1, 58));
    EXPECT_EQ(EncodeAll(concurrent, 3, 2, 4), EncodeAll(sequential, 3, 2, 1));
}
