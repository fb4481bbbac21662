// The demo set: formats 1 and 2, mono and stereo, looped and one-shot, 14-bit
// samples whose stored peak is their real peak, and seamless loops.
#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

#include "cli/DemoInstruments.h"

namespace {

using namespace Brask::Codec;
using VektoraCli::MakeDemoInstruments;
using VektoraCli::SSynthInstrument;

TEST(DemoInstruments, CoverFormatsChannelsAndLoops)
{
    // Collects the formats and channel counts seen over all strokes, and flags for looped strokes,
    // one-shot strokes and any stroke with a second start; each must turn up somewhere in the set.
    const std::vector<SSynthInstrument> set = MakeDemoInstruments();
    std::set<int> formats, channels;
    bool looped = false, oneShot = false, secondStart = false;
    for (const SSynthInstrument& in : set) {
        formats.insert(in.codec.format);
        EXPECT_EQ(in.codec.metric, Pexa::VektSmp::kMetricFreescale) << "formats 1 and 2 carry metric 1";
        EXPECT_TRUE(in.fileName.EndsWith(".vsmp"));
        // Each instrument's map holds as many strokes and as many zones as the instrument has
        // strokes.
        EXPECT_EQ(in.attributes->GetMap().GetStrokeCnt(), in.strokes.size());
        EXPECT_EQ(in.attributes->GetMap().GetZoneCnt(), in.strokes.size());
        for (const auto& s : in.strokes) {
            channels.insert(s.samples->GetChannelCnt());
            (s.attributes.IsLoop() ? looped : oneShot) = true;
            secondStart = secondStart || s.samples->GetSecondStart() > 0;
        }
    }
    EXPECT_EQ(formats, (std::set<int>{1, 2}));
    EXPECT_EQ(channels, (std::set<int>{1, 2}));
    EXPECT_TRUE(looped);
    EXPECT_TRUE(oneShot);
    EXPECT_TRUE(secondStart);
}

TEST(DemoInstruments, FormatOneNamesLiveInTheFileName)
{
    for (const SSynthInstrument& in : MakeDemoInstruments()) {
        if (in.codec.format != 1)
            continue;
        // Two underscores: three name parts, then a version after a blank.
        EXPECT_EQ(in.fileName.Freq('_'), 2) << in.fileName;
        // Format 1 keeps its names out of the attributes: GetName(0) is empty, and a program is
        // present instead.
        EXPECT_TRUE(in.attributes->GetCommon().GetName(0).empty());
        EXPECT_TRUE(in.attributes->HasProgram());
    }
}

TEST(DemoInstruments, SamplesAre14BitWithTheirTruePeak)
{
    for (const SSynthInstrument& in : MakeDemoInstruments()) {
        for (const auto& s : in.strokes) {
            const CSmpStream& v = *s.samples;
            EXPECT_EQ(v.GetSrcBitDepth(), 14);
            // GetLength and GetEnd agree, so the whole stream is the part that plays.
            EXPECT_EQ(static_cast<int>(v.GetLength()), v.GetEnd());
            int peak = 0;
            for (unsigned i = 0; i < v.GetLength(); ++i) {
                // 8191 is the largest magnitude a signed 14-bit sample holds (2^13 - 1).
                ASSERT_LE(std::abs(v[i]), 8191);
                // The sample with the largest magnitude wins, keeping its sign, and the first one
                // wins on ties; the result must equal GetSrcPeak.
                if (std::abs(v[i]) > std::abs(peak))
                    peak = v[i];
            }
            EXPECT_EQ(v.GetSrcPeak(), peak);
            EXPECT_GT(std::abs(peak), 2000) << in.fileName << ": audible";
            EXPECT_LT(std::abs(peak), 8000) << in.fileName << ": not clipped";
        }
    }
}

TEST(DemoInstruments, LoopsAreSeamless)
{
    for (const SSynthInstrument& in : MakeDemoInstruments()) {
        for (const auto& s : in.strokes) {
            if (!s.attributes.IsLoop())
                continue;
            const CSmpStream& v = *s.samples;
            const int c = v.GetChannelCnt();
            // The loop must begin after the first frame, so that the frame just before it exists.
            ASSERT_GT(v.GetLoopBegin(), c);
            // The tone repeats with the loop's length: the frame before the
            // loop end equals the frame before the loop begin (within rounding).
            for (int ch = 0; ch < c; ++ch) {
                // Indices are interleaved: loop end minus c plus ch is channel ch of the last
                // frame inside the loop; e.g. stereo with loop end 1000 reads indices 998 and 999.
                const int atEnd = v[static_cast<unsigned>(v.GetLoopEnd() - c + ch)];
                const int beforeBegin = v[static_cast<unsigned>(v.GetLoopBegin() - c + ch)];
                EXPECT_NEAR(atEnd, beforeBegin, 1) << in.fileName << " stroke " << s.attributes.GetID();
            }
        }
    }
}

} // namespace
