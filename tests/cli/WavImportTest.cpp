// Sound files on their way into strokes: samples, root keys from the sampler
// chunk or the file name, loops and cue points, the data formats taken,
// reduced or refused, and the limits of a stroke.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "ImportTestSupport.h"
#include "cli/ImportPlan.h"
#include "cli/WavImport.h"
#include "common/TestSupport.h"

namespace {

using namespace VektoraCli;
using VektoraCliTest::SWavShape;
using VektoraCliTest::WriteTestWav;
using VektoraTest::CScratchDir;

std::string ToString(const wxString& s)
{
    // Converts the wxString to UTF-8 so texts can be compared and searched as std::string.
    return s.utf8_string();
}

// Reads one file with only the reduce option set. It returns an empty string when the file is
// read, and the problem's text otherwise.
std::string Read(const std::string& path, SWavSample& wav, bool reduce = false)
{
    SWavOptions options;
    options.reduce = reduce;
    return ToString(ReadWav(path, options, wav));
}

// Plans and assembles the files; the problem's text when that fails.
std::string Import(const std::vector<std::string>& files, SDecodedInstrument& out, std::vector<wxString>& warnings,
                   int rootKey = -1)
{
    SImportSettings settings;
    settings.rootKey = rootKey;
    std::vector<wxString> paths;
    for (const std::string& f : files)
        paths.push_back(wxString::FromUTF8(f));
    SImportPlan plan;
    SImportProblem problem;
    // Assembly runs only when planning succeeds, and either failure yields "what: reason". A
    // rootKey of -1 sets no root key, so each file then needs one from its chunk or its name.
    if (!PlanWavFiles(paths, ".", settings, plan, warnings, problem) ||
        !AssembleInstrument(plan, settings, out, warnings, problem))
        return ToString(problem.what + ": " + problem.reason);
    return std::string();
}

bool Mentions(const std::vector<wxString>& warnings, const std::string& part)
{
    for (const wxString& w : warnings)
        if (ToString(w).find(part) != std::string::npos)
            return true;
    return false;
}

TEST(WavImport, SixteenBitSamplesRootKeyAndLoopFromTheSamplerChunk)
{
    CScratchDir dir;
    SWavShape shape;
    shape.channels = 2;
    // Two channels of 3000 frames, looped over 1000..2500.
    shape.frames = 3000;
    shape.rootKey = 50;
    shape.loopMode = SF_LOOP_FORWARD;
    shape.loopBegin = 1000;
    shape.loopEnd = 2500;
    WriteTestWav(dir.File("Piano_C4.wav"), shape);
    const std::vector<short> written = VektoraCliTest::ReadWavShorts(dir.File("Piano_C4.wav"));

    SWavSample wav;
    ASSERT_EQ(Read(dir.File("Piano_C4.wav"), wav), "");
    EXPECT_EQ(wav.channelCnt, 2);
    EXPECT_EQ(wav.sampleRate, 44100);
    EXPECT_EQ(wav.frameCnt, 3000);
    EXPECT_EQ(wav.rootKey, 50);
    EXPECT_TRUE(wav.loop);
    EXPECT_EQ(wav.loopBeginFrame, 1000);
    EXPECT_EQ(wav.loopEndFrame, 2500) << "libsndfile hands the end over exclusive";
    ASSERT_EQ(wav.samples.size(), written.size());
    EXPECT_TRUE(std::equal(written.begin(), written.end(), wav.samples.begin()));

    // The stroke: the chunk's root key beats the name's C4; it ends with its loop.
    SDecodedInstrument in;
    std::vector<wxString> warnings;
    // The name's C4 would give 60, but the sampler chunk's 50 wins.
    ASSERT_EQ(Import({dir.File("Piano_C4.wav")}, in, warnings), "");
    ASSERT_EQ(in.strokes.size(), 1u);
    const auto& s = *in.strokes[0].samples;
    EXPECT_EQ(in.strokes[0].attributes->GetRootKey(), 50);
    EXPECT_TRUE(in.strokes[0].attributes->IsLoop());
    // Stroke positions count interleaved values, not frames: with two channels, the loop
    // 1000..2500 becomes 2000..5000.
    EXPECT_EQ(s.GetLoopBegin(), 2000);
    EXPECT_EQ(s.GetLoopEnd(), 5000);
    // The stroke ends at its loop end, 2500 frames or 5000 values. The 500 frames after it are
    // dropped with a warning.
    EXPECT_EQ(s.GetLength(), 5000u);
    EXPECT_EQ(s.GetSrcBitDepth(), 16);
    // Values keep the file's interleaved order, so the last one kept matches the file's value at
    // the same index.
    EXPECT_EQ(s[4999], written[4999]);
    EXPECT_TRUE(Mentions(warnings, "the 500 frames after the loop end are dropped"));
    const auto& zone = in.attributes->GetMap().GetZoneList().at(0);
    EXPECT_EQ(zone.GetRootKey(), 50u);
    EXPECT_EQ(zone.GetNoteExtend(), 0);
}

TEST(WavImport, RootKeyFromTheChunkThenTheFileNameThenTheOption)
{
    CScratchDir dir;
    SWavShape plain;
    WriteTestWav(dir.File("Bass-F#3.wav"), plain);
    WriteTestWav(dir.File("Bass_40.wav"), plain);
    WriteTestWav(dir.File("Bass.wav"), plain);
    SDecodedInstrument in;
    std::vector<wxString> warnings;
    ASSERT_EQ(Import({dir.File("Bass-F#3.wav"), dir.File("Bass_40.wav"), dir.File("Bass.wav")}, in, warnings, 33), "");
    ASSERT_EQ(in.strokes.size(), 3u);
    // F#3 gives 54, with C4 at 60. Bass_40 takes the number itself. Bass.wav has neither, so it
    // falls back to the option's 33.
    EXPECT_EQ(in.strokes[0].attributes->GetRootKey(), 54);
    EXPECT_EQ(in.strokes[1].attributes->GetRootKey(), 40);
    EXPECT_EQ(in.strokes[2].attributes->GetRootKey(), 33);
    // One zone per file, in the order given, with ids 1, 2, 3.
    ASSERT_EQ(in.attributes->GetMap().GetZoneCnt(), 3u);
    EXPECT_EQ(in.attributes->GetMap().GetZoneList()[1].GetRootKey(), 40u);
    // Stroke ids start at 1, so the third file's stroke has id 3.
    EXPECT_EQ(in.attributes->GetMap().GetStrokeList()[2].GetId(), 3);
    EXPECT_FALSE(in.strokes[0].attributes->IsLoop());
    // A file without a loop becomes a one-shot, with loop begin equal to loop end.
    EXPECT_EQ(in.strokes[0].samples->GetLoopBegin(), in.strokes[0].samples->GetLoopEnd()) << "a one-shot";

    SDecodedInstrument none;
    // Without the option the same file fails, and the message points to --root-key.
    const std::string error = Import({dir.File("Bass.wav")}, none, warnings);
    EXPECT_NE(error.find("Bass.wav: no root key"), std::string::npos) << error;
    EXPECT_NE(error.find("--root-key"), std::string::npos) << error;
}

TEST(WavImport, LoopsOtherThanForwardAndLoopsOutsideTheSample)
{
    CScratchDir dir;
    SWavShape back;
    back.rootKey = 60;
    back.loopMode = SF_LOOP_BACKWARD;
    back.loopBegin = 100;
    back.loopEnd = 200;
    WriteTestWav(dir.File("back.wav"), back);
    SDecodedInstrument in;
    std::vector<wxString> warnings;
    ASSERT_EQ(Import({dir.File("back.wav")}, in, warnings), "");
    // A backward loop is not refused: the file is imported without its loop, and a warning says
    // so.
    EXPECT_FALSE(in.strokes[0].attributes->IsLoop());
    EXPECT_TRUE(Mentions(warnings, "only forward loops are imported"));

    SWavShape outside = back;
    outside.loopMode = SF_LOOP_FORWARD;
    outside.loopEnd = 2001; // one past the end of the 2000 frames
    WriteTestWav(dir.File("outside.wav"), outside);
    SWavSample wav;
    // A loop end past the sample's last frame refuses the file already at reading, before any
    // planning.
    EXPECT_EQ(Read(dir.File("outside.wav"), wav), "its loop 100..2001 lies outside the sample's 2000 frames");
}

TEST(WavImport, CuePointBecomesTheSecondStartWhenItFits)
{
    CScratchDir dir;
    SWavShape shape;
    shape.rootKey = 60;
    shape.loopMode = SF_LOOP_FORWARD;
    shape.loopBegin = 1000;
    shape.loopEnd = 2000;
    shape.cues = {400};
    WriteTestWav(dir.File("one.wav"), shape);
    shape.cues = {400, 600};
    WriteTestWav(dir.File("two.wav"), shape);
    shape.cues = {1500};
    WriteTestWav(dir.File("late.wav"), shape);
    SDecodedInstrument in;
    std::vector<wxString> warnings;
    ASSERT_EQ(Import({dir.File("one.wav"), dir.File("two.wav"), dir.File("late.wav")}, in, warnings), "");
    // A single cue before the loop becomes the second start. Several cues, or one inside the loop
    // 1000..2000, leave it at 0.
    EXPECT_EQ(in.strokes[0].samples->GetSecondStart(), 400);
    EXPECT_EQ(in.strokes[1].samples->GetSecondStart(), 0) << "several cues: none is taken";
    EXPECT_EQ(in.strokes[2].samples->GetSecondStart(), 0) << "a cue inside the loop is no second start";
}

TEST(WavImport, EightBitIsScaledUpWiderDataOnlyWithReduce)
{
    CScratchDir dir;
    SWavShape eight;
    eight.subtype = SF_FORMAT_PCM_U8;
    eight.frames = 256;
    eight.value = [](int i, int) { return (i - 128) / 128.0; };
    WriteTestWav(dir.File("eight.wav"), eight);
    SWavSample wav;
    ASSERT_EQ(Read(dir.File("eight.wav"), wav), "");
    // Unsigned 8-bit values are shifted to signed and scaled by 256: i = 0 gives -32768, i = 128
    // gives 0, and i = 255 gives 32512.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(wav.samples[static_cast<size_t>(i)], (i - 128) * 256) << i;

    SWavShape wide;
    wide.subtype = SF_FORMAT_PCM_24;
    wide.frames = 4000;
    wide.value = [](int i, int) { return std::sin(i * 0.01) * 0.9; };
    WriteTestWav(dir.File("wide.wav"), wide);
    // Data wider than 16 bits is refused unless reduce is set, and the message names that option.
    EXPECT_EQ(Read(dir.File("wide.wav"), wav),
              "24-bit PCM data: only 8- and 16-bit PCM can be imported (--reduce "
              "rounds it to 16 bits with dither)");
    ASSERT_EQ(Read(dir.File("wide.wav"), wav, true), "");
    EXPECT_EQ(wav.reducedFrom, "24-bit PCM");
    // Dithered: within one step of the exact value, and not simply rounded everywhere.
    int differ = 0;
    for (int i = 0; i < 4000; ++i) {
        // 8388608 is 24-bit full scale, and dividing by 256 puts the 24-bit value on the 16-bit
        // scale.
        const double exact = std::round(std::sin(i * 0.01) * 0.9 * 8388608.0) / 256.0; // 24-bit value at 16-bit scale
        const double got = wav.samples[static_cast<size_t>(i)];
        // Each value must lie within 1.5 steps of the exact one. More than 100 values that differ
        // from plain rounding show that dither was added.
        ASSERT_LE(std::fabs(got - exact), 1.5) << i;
        differ += got != std::round(exact);
    }
    EXPECT_GT(differ, 100);

    SWavShape loud;
    loud.subtype = SF_FORMAT_FLOAT;
    loud.frames = 100;
    loud.value = [](int i, int) { return i < 10 ? 1.5 : 0.1; };
    WriteTestWav(dir.File("float.wav"), loud);
    ASSERT_EQ(Read(dir.File("float.wav"), wav, true), "");
    EXPECT_EQ(wav.reducedFrom, "32-bit floating-point");
    // The ten values of 1.5 lie beyond full scale, so each is counted and clipped to 32767.
    EXPECT_EQ(wav.clippedCnt, 10);
    EXPECT_EQ(wav.samples[0], 32767);

    SDecodedInstrument in;
    std::vector<wxString> warnings;
    SImportSettings settings;
    settings.wav.reduce = true;
    settings.rootKey = 60;
    SImportPlan plan;
    SImportProblem problem;
    // Planning alone reads the file and reports the reduction, with its clip count, as a warning.
    ASSERT_TRUE(PlanWavFiles({wxString(dir.File("float.wav"))}, ".", settings, plan, warnings, problem));
    EXPECT_TRUE(Mentions(warnings,
                         "32-bit floating-point reduced to 16 bits with TPDF dither (10 values beyond "
                         "full scale clipped)"));
}

TEST(WavImport, RefusedFilesAndRates)
{
    CScratchDir dir;
    SWavShape three;
    three.channels = 3;
    WriteTestWav(dir.File("three.wav"), three);
    SWavSample wav;
    // Reading refuses more than two channels, data libsndfile cannot read, a file that cannot be
    // opened, and a file with zero frames.
    EXPECT_EQ(Read(dir.File("three.wav"), wav), "3 channels: only mono and stereo can be imported");
    VektoraCliTest::WriteText(dir.File("text.wav"), "not a sound file at all");
    EXPECT_EQ(Read(dir.File("text.wav"), wav).rfind("not a readable sound file", 0), 0u);
    EXPECT_EQ(Read(dir.File("missing.wav"), wav), "cannot be opened");
    SWavShape empty;
    empty.frames = 0;
    WriteTestWav(dir.File("empty.wav"), empty);
    EXPECT_EQ(Read(dir.File("empty.wav"), wav), "holds no samples");

    // The stroke's 16-bit rate field.
    SWavShape fast;
    fast.rate = 96000;
    fast.rootKey = 60;
    WriteTestWav(dir.File("fast.wav"), fast);
    SDecodedInstrument in;
    std::vector<wxString> warnings;
    // The stroke keeps its rate in 16 bits, so 96000 Hz is refused at import. 65535 Hz, the
    // largest value that fits, is taken.
    EXPECT_NE(Import({dir.File("fast.wav")}, in, warnings)
                  .find("a sample rate of 96000 Hz does not fit the stroke's rate field (1 to 65535 Hz)"),
              std::string::npos);
    fast.rate = 65535;
    WriteTestWav(dir.File("fastest.wav"), fast);
    SDecodedInstrument ok;
    EXPECT_EQ(Import({dir.File("fastest.wav")}, ok, warnings), "");
}

} // namespace
