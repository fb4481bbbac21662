// The verification's stroke check: equal playback passes (also after the
// encoder's shift, a lengthened segment or a repeated loop); any real
// difference is named with its stroke, frame and channel.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brask/Transcode/StrokeCompare.h"

namespace {

using namespace Brask::Codec;
using Brask::Transcode::CandidateShifts;
using Brask::Transcode::CompareStroke;

struct SStroke {
    SStrokeAttributes attr;
    CSmpStreamMemory samples;
};

// A stroke in the form the decoder produces: boundaries in interleaved
// samples, 14-bit source depth, the peak of the values.
std::unique_ptr<SStroke> Make(const std::vector<int>& values, int channels, bool loop, int loopBegin, int loopEnd,
                              int secondStart = 0)
{
    std::unique_ptr<SStroke> s(new SStroke);
    s->attr.SetID(7);
    s->attr.SetRootKey(60);
    s->attr.EnableLoop(loop);
    int peak = 0;
    for (int v : values) {
        s->samples << v;
        if (std::abs(v) > std::abs(peak))
            peak = v;
    }
    SSmpAttributes a;
    a.sampleRate = 44100;
    a.channelCnt = channels;
    a.srcBitDepth = 14;
    a.secondStart = secondStart;
    a.loopBegin = loopBegin;
    a.loopEnd = loopEnd;
    a.srcPeak = peak;
    s->samples.SetAttributes(a);
    return s;
}

std::vector<int> Ramp(int n, int scale = 10)
{
    std::vector<int> v;
    for (int i = 0; i < n; ++i)
        v.push_back((i * scale) % 8000 - 4000);
    return v;
}

std::string Compare(const SStroke& src, const SStroke& res)
{
    return CompareStroke(src.attr, src.samples, res.attr, res.samples).ToStdString();
}

TEST(StrokeCompare, IdenticalStrokesPass)
{
    auto a = Make(Ramp(200), 1, false, 136, 200);
    auto b = Make(Ramp(200), 1, false, 136, 200);
    EXPECT_EQ(Compare(*a, *b), "");
}

TEST(StrokeCompare, OneChangedSampleIsNamedWithFrameAndChannel)
{
    std::vector<int> v = Ramp(400);
    auto a = Make(v, 2, false, 272, 400);
    v[151] += 1; // frame 75, right channel
    auto b = Make(v, 2, false, 272, 400);
    EXPECT_EQ(Compare(*a, *b),
              "stroke 7: frame 75, channel 2 is " + std::to_string(v[151]) + ", the source has " +
                  std::to_string(v[151] - 1));
}

TEST(StrokeCompare, TheEncodersShiftIsAccepted)
{
    // A 15-bit peak does not fit 14 bits: the encoder halves the samples.
    std::vector<int> v = Ramp(300, 97);
    v[10] = 12000;
    auto a = Make(v, 1, false, 236, 300);
    std::vector<int> halved;
    for (int x : v)
        halved.push_back(x >> 1);
    auto b = Make(halved, 1, false, 236, 300);
    EXPECT_EQ(Compare(*a, *b), "");
    // Dropping three bits of a stroke that fits 14 bits is no shift the
    // encoder makes (it lowers the depth to 12 at most): a loss.
    std::vector<int> small = Ramp(300);
    std::vector<int> smallCut;
    for (int x : small)
        smallCut.push_back(x >> 3);
    EXPECT_NE(Compare(*Make(small, 1, false, 236, 300), *Make(smallCut, 1, false, 236, 300)), "");
}

TEST(StrokeCompare, CandidateShiftsFollowPeakAndDepth)
{
    auto fits = Make({8191, -8192}, 1, false, 0, 2);
    EXPECT_EQ(CandidateShifts(fits->samples), (std::vector<int>{0, -1, -2}));
    auto wide = Make({16383}, 1, false, 0, 1); // 15 bits wide
    EXPECT_EQ(CandidateShifts(wide->samples), (std::vector<int>{0, -1, -2, -3}));
}

TEST(StrokeCompare, ARepeatedLoopPlaysTheSame)
{
    // Source: 100 samples, loop [60, 100). Result: the loop written twice.
    std::vector<int> v = Ramp(100, 37);
    auto src = Make(v, 1, true, 60, 100);
    std::vector<int> w = v;
    w.insert(w.end(), v.begin() + 60, v.end());
    auto res = Make(w, 1, true, 60, 140);
    EXPECT_EQ(Compare(*src, *res), "");
}

TEST(StrokeCompare, ALengthenedSegmentBeforeTheLoopPlaysTheSame)
{
    // The loop begin moved 25 samples later; those samples come from the
    // source's loop, and the result's loop is the source's loop rotated.
    std::vector<int> v = Ramp(100, 37);
    auto src = Make(v, 1, true, 60, 100);
    std::vector<int> w = v;
    w.insert(w.end(), v.begin() + 60, v.begin() + 85);
    auto res = Make(w, 1, true, 85, 125);
    EXPECT_EQ(Compare(*src, *res), "");
}

TEST(StrokeCompare, DifferencesInsideALoopAreFoundPastTheSourceEnd)
{
    std::vector<int> v = Ramp(100, 37);
    auto src = Make(v, 1, true, 60, 100);
    std::vector<int> w = v;
    w.insert(w.end(), v.begin() + 60, v.end());
    w[130] += 5; // the second copy of the loop differs
    auto res = Make(w, 1, true, 60, 140);
    EXPECT_EQ(Compare(*src, *res).rfind("stroke 7: frame 130, channel 1 is", 0), 0u);
}

TEST(StrokeCompare, LongStrokesAreComparedExactlyAcrossLoopPasses)
{
    // A source loop of 3,001 samples; the result writes it four times, so the
    // comparison runs over many loop passes of both. The source holds samples
    // past its loop end that it never plays. Every sample counts: each
    // position of the result, changed alone, is reported where it is.
    std::vector<int> v = Ramp(10000, 37);
    std::vector<int> w = v;
    for (int i = 0; i < 3; ++i)
        w.insert(w.end(), v.begin() + 6999, v.end());
    v.insert(v.end(), 50, 1234);
    auto src = Make(v, 1, true, 6999, 10000);
    auto same = Make(w, 1, true, 6999, 19003);
    EXPECT_EQ(Compare(*src, *same), "");
    for (const int at : {0, 4095, 4096, 8191, 9999, 10000, 12345, 19002}) {
        std::vector<int> changed = w;
        changed[at] += 3;
        auto res = Make(changed, 1, true, 6999, 19003);
        EXPECT_EQ(Compare(*src, *res).rfind("stroke 7: frame " + std::to_string(at) + ", channel 1 is", 0), 0u)
            << "changed at " << at;
    }
}

TEST(StrokeCompare, BoundaryAndFormatDifferencesAreNamed)
{
    const std::vector<int> v = Ramp(200, 13);
    auto src = Make(v, 1, true, 100, 200, 40);

    auto loopLen = Make(v, 1, true, 110, 200, 40);
    EXPECT_EQ(Compare(*src, *loopLen), "stroke 7: loop of 90 frames, the source has 100");

    auto second = Make(v, 1, true, 100, 200, 48);
    EXPECT_EQ(Compare(*src, *second), "stroke 7: second start at frame 48, the source has 40");

    auto oneShot = Make(v, 1, false, 136, 200, 40);
    EXPECT_EQ(Compare(*src, *oneShot), "stroke 7: a one-shot, the source is looped");

    auto key = Make(v, 1, true, 100, 200, 40);
    key->attr.SetRootKey(61);
    EXPECT_EQ(Compare(*src, *key), "stroke 7: root key 61, the source has 60");

    auto rate = Make(v, 1, true, 100, 200, 40);
    SSmpAttributes a = rate->samples.GetAttributes();
    a.sampleRate = 22050;
    rate->samples.SetAttributes(a);
    EXPECT_EQ(Compare(*src, *rate), "stroke 7: sample rate 22050 Hz, the source has 44100 Hz");

    auto stereo = Make(v, 2, true, 100, 200, 40);
    EXPECT_EQ(Compare(*src, *stereo), "stroke 7: 2 channels, the source has 1");

    auto id = Make(v, 1, true, 100, 200, 40);
    id->attr.SetID(8);
    EXPECT_EQ(Compare(*src, *id), "stroke 7: the result holds stroke 8 in its place");

    // Stroke ids are unsigned 32-bit values.
    src->attr.SetID(static_cast<int>(0x80000000u));
    id->attr.SetID(static_cast<int>(0xFFFFFFFFu));
    EXPECT_EQ(Compare(*src, *id), "stroke 2147483648: the result holds stroke 4294967295 in its place");
}

TEST(StrokeCompare, OneShotLengths)
{
    // 63 frames; the decoder's end loop (64 frames) begins before the first frame.
    std::vector<int> v = Ramp(63, 101);
    auto src = Make(v, 1, false, -1, 63);

    // Lengthened with the source's own timeline (frame 63 folds to -1,
    // silence; frame 64 to frame 0): plays the same.
    std::vector<int> longer = v;
    longer.push_back(0);
    longer.push_back(v[0]);
    EXPECT_EQ(Compare(*src, *Make(longer, 1, false, 1, 65)), "");

    // Longer by other sound, or shorter: different.
    std::vector<int> sounding = v;
    sounding.push_back(5);
    EXPECT_EQ(Compare(*src, *Make(sounding, 1, false, 0, 64)), "stroke 7: frame 63, channel 1 is 5, the source has 0");
    std::vector<int> cut(v.begin(), v.end() - 1);
    EXPECT_EQ(Compare(*src, *Make(cut, 1, false, 0, 62)), "stroke 7: 62 frames long, the source has 63");
}

TEST(StrokeCompare, DamagedBoundariesNeverReadOutsideTheStream)
{
    // Loop end past the stream, negative loop begin: a source's missing
    // samples are compared as silence; a result that lacks them fails.
    auto src = Make(Ramp(50), 1, true, -20, 80);
    std::vector<int> held = Ramp(50);
    held.resize(80, 0);
    EXPECT_EQ(Compare(*src, *Make(held, 1, true, -20, 80)), "");
    EXPECT_EQ(Compare(*src, *Make(Ramp(50), 1, true, -20, 80)), "stroke 7: ends at frame 80, but holds 50 frames");
}

TEST(StrokeCompare, AResultMustHoldWhatItPlaysOnWholeFrames)
{
    // Each case plays the source's samples, so only its boundaries tell.
    std::vector<int> quiet = Ramp(100);
    quiet.resize(200, 0);  // silence from frame 100 on
    std::vector<int> twin; // stereo, both channels alike
    for (const int v : Ramp(100))
        twin.insert(twin.end(), {v, v});
    std::vector<int> twinLonger = twin;
    twinLonger.push_back(twin[100]);

    struct SCase {
        const char* what;
        std::unique_ptr<SStroke> src;
        std::unique_ptr<SStroke> res;
        const char* difference;
    };
    std::vector<SCase> cases;
    cases.push_back({"cut short in its silence", Make(quiet, 1, true, 150, 200),
                     Make(std::vector<int>(quiet.begin(), quiet.begin() + 150), 1, true, 150, 200),
                     "stroke 7: ends at frame 200, but holds 150 frames"});
    cases.push_back({"a one-shot cut short in its silence", Make(quiet, 1, false, 136, 200),
                     Make(std::vector<int>(quiet.begin(), quiet.begin() + 120), 1, false, 136, 200),
                     "stroke 7: ends at frame 200, but holds 120 frames"});
    cases.push_back({"a stereo loop moved by one sample", Make(twin, 2, true, 100, 200),
                     Make(twinLonger, 2, true, 101, 201),
                     "stroke 7: loop 101..201 begins or ends inside a frame (samples of 2 channels)"});
    cases.push_back({"the same boundaries", Make(twin, 2, true, 100, 200), Make(twin, 2, true, 100, 200), ""});
    for (const SCase& c : cases)
        EXPECT_EQ(Compare(*c.src, *c.res), c.difference) << c.what;
}

} // namespace
