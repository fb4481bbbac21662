// Every input a fuzz program once failed on, kept in tests/data/fuzz-regressions
// and named by what it hit, goes through every harness again (see
// FuzzHarness.h): as a section stream payload (decode and conversion, and the
// round trip with its stroke comparison), as a whole file (containers, VSP
// packs), as the input of a section reader and as a program for the legacy
// zone resolver. Each must end in an outcome, never in a crash, a sanitizer
// report, an escaping exception or a broken harness invariant. Below, the
// round trip's judgement of damaged strokes, on strokes shaped in memory.
#include "FuzzHarness.h"

#include "common/InstrumentFactory.h"
#include "common/TestSupport.h"

#include "Brask/Codec/SmpCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> RegressionFiles()
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(VEKTORA_FUZZ_REGRESSIONS_DIR, error)) {
        if (entry.is_regular_file() && entry.path().filename() != "README.md")
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void RecordFailure(const std::string& what)
{
    ADD_FAILURE() << "harness invariant: " << what;
}

class FuzzRegressionTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { VektoraFuzz::SetFailureHook(&RecordFailure); }
    void TearDown() override { VektoraFuzz::SetFailureHook(nullptr); }

    std::vector<uint8_t> Input() const
    {
        return VektoraTest::ReadFileBytes(std::string(VEKTORA_FUZZ_REGRESSIONS_DIR) + "/" + GetParam());
    }
};

std::string TestName(const ::testing::TestParamInfo<std::string>& info)
{
    std::string name = info.param;
    for (char& c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!ok)
            c = '_';
    }
    return name;
}

} // namespace

TEST(FuzzRegressionFolder, IsThere)
{
    EXPECT_TRUE(fs::is_directory(VEKTORA_FUZZ_REGRESSIONS_DIR)) << VEKTORA_FUZZ_REGRESSIONS_DIR;
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FuzzRegressionTest);

TEST_P(FuzzRegressionTest, EndsInAnOutcomeInEveryHarness)
{
    const std::vector<uint8_t> bytes = Input();
    for (const VektoraFuzz::SHarness& harness : VektoraFuzz::kHarnesses) {
        SCOPED_TRACE(harness.name);
        EXPECT_NO_THROW(harness.run(bytes.data(), bytes.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Saved, FuzzRegressionTest, ::testing::ValuesIn(RegressionFiles()), TestName);

namespace {

using VektoraTest::SStrokeData;

void SetLoop(SStrokeData& stroke, int begin, int end)
{
    Brask::Codec::SSmpAttributes a = stroke.samples->GetAttributes();
    a.loopBegin = begin;
    a.loopEnd = end;
    stroke.samples->SetAttributes(a);
}

// Cut to length samples, or lengthened with silence.
void Resize(SStrokeData& stroke, unsigned length)
{
    std::vector<int> v(stroke.samples->GetLength());
    stroke.samples->ReadAt(v.data(), static_cast<unsigned>(v.size()), 0);
    v.resize(length, 0);
    auto samples = std::make_unique<Brask::Codec::CSmpStreamMemory>();
    samples->Write(v.data(), length);
    samples->SetAttributes(stroke.samples->GetAttributes());
    stroke.samples = std::move(samples);
}

int& At(SStrokeData& stroke, int position)
{
    return (*stroke.samples)[static_cast<unsigned>(position)];
}

// The samples past the loop end made the loop's wrap (silence before the first
// sample), as the decoder leaves them in a sound stroke.
void WrapPastTheEnd(SStrokeData& stroke)
{
    const int begin = stroke.samples->GetLoopBegin();
    const int end = stroke.samples->GetLoopEnd();
    for (int p = end; p < static_cast<int>(stroke.samples->GetLength()); ++p) {
        const int from = begin + (p - begin) % (end - begin);
        At(stroke, p) = from < 0 ? 0 : At(stroke, from);
    }
}

} // namespace

// The round trip stops only on a product fault: a stroke damaged so that the
// verification rejects its result ends in that rejection, and every other
// stroke converts, whatever its boundaries. Each case is a stroke decoded from
// format 3 (a loop of 400 frames followed by the 5 frames of its wrap, or a
// one-shot of 1000 frames) with its boundaries or samples changed the way a
// damaged file leaves them.
TEST(RoundTripHarness, DamagedStrokesAreRejectedAndTheRestConverts)
{
    using VektoraFuzz::EOutcome;
    struct SCase {
        const char* what;
        int channels;
        bool loop;
        void (*change)(SStrokeData& stroke);
        EOutcome outcome;
    };
    const SCase cases[] = {
        {"as decoded", 1, true, [](SStrokeData&) {}, EOutcome::eConverted},
        // Samples past the loop end that a loop of this length never plays:
        // the stroke counts as damaged, but its result plays it.
        {"a sample past the end unlike the wrap", 1, true,
         [](SStrokeData& s) { At(s, s.samples->GetLoopEnd() + 2) += 100; }, EOutcome::eConverted},
        // A loop shorter than the encoder's shortest segment is coded twice
        // over, so that the samples past the source's loop end are played.
        {"a short loop, the samples past the end its wrap", 1, true,
         [](SStrokeData& s) {
             SetLoop(s, s.samples->GetLoopEnd() - 40, s.samples->GetLoopEnd());
             WrapPastTheEnd(s);
         },
         EOutcome::eConverted},
        {"a short loop, the samples past the end another loop's wrap", 1, true,
         [](SStrokeData& s) { SetLoop(s, s.samples->GetLoopEnd() - 40, s.samples->GetLoopEnd()); },
         EOutcome::eRejected},
        {"a negative loop begin, the samples past the end its wrap (silence first)", 1, true,
         [](SStrokeData& s) {
             SetLoop(s, -3, s.samples->GetLoopEnd());
             WrapPastTheEnd(s);
         },
         EOutcome::eConverted},
        {"a negative loop begin, the samples past the end another loop's wrap", 1, true,
         [](SStrokeData& s) { SetLoop(s, -3, s.samples->GetLoopEnd()); }, EOutcome::eRejected},
        {"the loop end at the length", 1, true,
         [](SStrokeData& s) { Resize(s, static_cast<unsigned>(s.samples->GetLoopEnd())); }, EOutcome::eConverted},
        {"the loop end past the length", 1, true,
         [](SStrokeData& s) { Resize(s, static_cast<unsigned>(s.samples->GetLoopEnd() - 10)); }, EOutcome::eConverted},
        {"the loop begin after its end (the encoder refuses it)", 1, true,
         [](SStrokeData& s) { SetLoop(s, s.samples->GetLoopEnd(), s.samples->GetLoopBegin()); }, EOutcome::eDecoded},
        {"a one-shot's loop begin after its end", 1, false,
         [](SStrokeData& s) { SetLoop(s, s.samples->GetLoopEnd() + 7, s.samples->GetLoopEnd()); },
         EOutcome::eConverted},
        {"a one-shot's negative loop begin", 1, false, [](SStrokeData& s) { SetLoop(s, -7, s.samples->GetLoopEnd()); },
         EOutcome::eConverted},
        {"a stereo loop inside frames", 2, true,
         [](SStrokeData& s) { SetLoop(s, s.samples->GetLoopBegin() + 1, s.samples->GetLoopEnd() + 1); },
         EOutcome::eRejected},
        {"a stereo one-shot's loop begin inside a frame", 2, false,
         [](SStrokeData& s) { SetLoop(s, s.samples->GetLoopBegin() + 1, s.samples->GetLoopEnd()); },
         EOutcome::eConverted},
    };
    VektoraFuzz::SetFailureHook(&RecordFailure);
    const Brask::Codec::SCodec format3(Pexa::VektSmp::kFormat3, Pexa::VektSmp::kMetricSharc);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        VektoraTest::SStrokeShape shape;
        shape.channels = c.channels;
        shape.loopBeginFrame = c.loop ? 600 : -1;
        VektoraTest::SInstrumentData made;
        VektoraTest::SynthesizeInstrument({shape}, made);
        VektoraTest::SInstrumentData source;
        VektoraTest::DecodeInstrument(VektoraTest::EncodeInstrument(made, format3), "Test", source);
        ASSERT_EQ(source.strokes.size(), 1u);
        c.change(source.strokes[0]);
        EXPECT_EQ(VektoraFuzz::RunRoundTrip(source), c.outcome);
    }
    VektoraFuzz::SetFailureHook(nullptr);
}

// The saved findings of the round trip are damaged sources: each converts, and
// the verification refuses the result.
TEST(RoundTripHarness, TheSavedFindingsAreRejected)
{
    VektoraFuzz::SetFailureHook(&RecordFailure);
    for (const char* name : {"roundtrip-loop-start-negative", "roundtrip-loop-tail-unlike-the-wrap",
                             "roundtrip-stereo-stroke-cut-inside-a-frame"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes =
            VektoraTest::ReadFileBytes(std::string(VEKTORA_FUZZ_REGRESSIONS_DIR) + "/" + name);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(VektoraFuzz::RunRoundTripHarness(bytes.data(), bytes.size()), VektoraFuzz::EOutcome::eRejected);
    }
    VektoraFuzz::SetFailureHook(nullptr);
}
