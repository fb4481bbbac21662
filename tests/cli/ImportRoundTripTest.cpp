// The import's acceptance property: export-wav of a format 3 instrument,
// then import of those WAVs, gives back strokes with the same samples (after
// the encoder's shift), loop points, second starts, root keys and rates. On
// every reference result with strokes (in process), and on the converted demo
// set through the program itself.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/filename.h>

#include "CliRunner.h"
#include "CliTestSupport.h"
#include "cli/CodecAccess.h"
#include "cli/ImportPlan.h"
#include "Brask/Transcode/StrokeCompare.h"
#include "cli/WavWriter.h"
#include "common/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace VektoraCli;
using VektoraTest::CScratchDir;

// Empty when every stroke of `back` gives back the stroke of `original`.
std::string CompareRoundTrip(const SDecodedInstrument& original, const SDecodedInstrument& back)
{
    // Strokes are paired by index below, so the counts must match first; a mismatch reads e.g. "3
    // strokes, not 4".
    if (back.strokes.size() != original.strokes.size())
        return std::to_string(back.strokes.size()) + " strokes, not " + std::to_string(original.strokes.size());
    // Checks run in a fixed order and return at the first difference, so the message names one
    // fact of one stroke, counted from 1.
    for (size_t i = 0; i < original.strokes.size(); ++i) {
        const auto& x = *original.strokes[i].samples;
        const auto& y = *back.strokes[i].samples;
        const std::string at = "stroke " + std::to_string(i + 1) + ": ";
        // WAV's unity note is a MIDI key: a root key beyond 127 comes back as 127.
        const int root = std::min(original.strokes[i].attributes->GetRootKey(), 127);
        if (back.strokes[i].attributes->GetRootKey() != root)
            return at + "root key " + std::to_string(back.strokes[i].attributes->GetRootKey());
        if (y.GetSampleRate() != x.GetSampleRate())
            return at + "rate " + std::to_string(y.GetSampleRate());
        if (back.strokes[i].attributes->IsLoop() != original.strokes[i].attributes->IsLoop())
            return at + "loop flag";
        // Loop points are compared only for a looping original; for a one-shot stroke, whatever
        // loop points come back are not checked.
        if (original.strokes[i].attributes->IsLoop() &&
            (y.GetLoopBegin() != x.GetLoopBegin() || y.GetLoopEnd() != x.GetLoopEnd()))
            return at + "loop " + std::to_string(y.GetLoopBegin()) + ".." + std::to_string(y.GetLoopEnd()) + ", not " +
                std::to_string(x.GetLoopBegin()) + ".." + std::to_string(x.GetLoopEnd());
        // The samples on the playback timeline, the encoder's shift allowed.
        Brask::Codec::SStrokeAttributes attr = *back.strokes[i].attributes;
        // The copy takes the original's ID and root key, so CompareStroke judges only samples and
        // timing: the ID comes from the import, and the root key was already checked above with
        // the 127 clamp, so a key of 130 would otherwise fail here a second time.
        attr.SetID(original.strokes[i].attributes->GetID());
        attr.SetRootKey(original.strokes[i].attributes->GetRootKey());
        // An empty text from CompareStroke means the stroke matches; any other text becomes the
        // result.
        const wxString difference = Brask::Transcode::CompareStroke(*original.strokes[i].attributes, x, attr, y);
        if (!difference.empty())
            return difference.utf8_string();
    }
    // The tests expect exactly "", so any text returned above fails them and is shown.
    return std::string();
}

// export-wav, import and read back, in process, through the same functions
// as the commands.
std::string RoundTrip(const std::string& path)
{
    SDecodedInstrument original;
    wxString error;
    // A read error comes back as the result and so fails the caller's expectation of "".
    if (!ReadInstrument(wxString::FromUTF8(path), original, error))
        return error.utf8_string();
    // An instrument without strokes has nothing to export and counts as passing.
    if (original.strokes.empty())
        return std::string();
    // The scratch directory holds the WAVs and the rebuilt file, and it lives until the function
    // returns.
    CScratchDir dir;
    std::vector<wxString> wavs;
    for (size_t i = 0; i < original.strokes.size(); ++i) {
        const auto& s = original.strokes[i];
        // Names come from the same WavFileName as the export, with base "X" and the stroke's index
        // and count, which gives one file per stroke.
        const wxString wav = wxFileName(wxString::FromUTF8(dir.Path()),
                                        WavFileName("X", static_cast<unsigned>(i),
                                                    static_cast<unsigned>(original.strokes.size()), *s.attributes))
                                 .GetFullPath();
        const wxString failure = WriteStrokeWav(wav, *s.attributes, *s.samples);
        if (!failure.empty())
            return failure.utf8_string();
        wavs.push_back(wav);
    }
    // The comparison pairs strokes by index, so this passes only when WavFileName's names sort in
    // stroke order.
    std::sort(wavs.begin(), wavs.end());
    SImportSettings settings;
    SImportPlan plan;
    std::vector<wxString> warnings;
    SImportProblem problem;
    SDecodedInstrument imported;
    // Assembly runs only when planning succeeds; either stage failing fills problem. The warnings
    // are collected but not checked here.
    if (!PlanWavFiles(wavs, wxString::FromUTF8(dir.Path()), settings, plan, warnings, problem) ||
        !AssembleInstrument(plan, settings, imported, warnings, problem))
        return (problem.what + ": " + problem.reason).utf8_string();
    const wxString out = wxString::FromUTF8(dir.File("back.vsmp3"));
    // The callback checks the written bytes against the imported instrument; a non-empty return is
    // an error text.
    wxString text =
        WriteInstrumentFile(out, imported.codec, *imported.attributes, GetStrokeRefs(imported),
                            [&](const Brask::FileSystem::CPartFile& file, const std::vector<uint8_t>& bytes) {
                                return VerifyWritten(file, bytes, imported);
                            });
    if (!text.empty())
        return text.utf8_string();
    // Reading the written file back makes the comparison cover the encoder as well as the import;
    // it is checked against the original, not against imported.
    SDecodedInstrument back;
    if (!ReadInstrument(out, back, error))
        return error.utf8_string();
    return CompareRoundTrip(original, back);
}

// Every .vsmp3 under expected, at any depth, goes through the in-process round trip; the test is
// skipped when no fixtures directory is found.
TEST(ImportRoundTrip, EveryReferenceResult)
{
    const std::string fixtures = VektoraTest::FixturesDir();
    if (fixtures.empty())
        GTEST_SKIP() << "reference fixtures not present";
    unsigned files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(fixtures + "/expected")) {
        if (entry.path().extension() != ".vsmp3")
            continue;
        ++files;
        EXPECT_EQ(RoundTrip(entry.path().string()), "") << entry.path();
    }
    // Requiring more than 50 files keeps a missing or thinned fixture tree from passing with
    // nothing checked.
    EXPECT_GT(files, 50u);
}

// The same property through the program: convert the demo set, then run export-wav and import as
// commands for each of the four results.
TEST(ImportRoundTrip, ConvertedDemoSetThroughTheProgram)
{
    using namespace VektoraCliTest;
    CScratchDir dir;
    CopyFiles(DemoDir(), dir.Path());
    ASSERT_EQ(RunCli({"convert", "--quiet", dir.Path()}).status, 0);
    const std::vector<std::string> results = ListFiles(dir.File("vsmp3"));
    ASSERT_EQ(results.size(), 4u);
    for (const std::string& name : results) {
        const std::string result = dir.File("vsmp3/" + name);
        // Each result gets its own WAV folder and output file, so the four round trips do not
        // overwrite each other.
        const std::string wavs = dir.File("wav-" + name);
        const std::string back = dir.File("back-" + name);
        SRun r = RunCli({"export-wav", "--quiet", result, wavs});
        ASSERT_EQ(r.status, 0) << r.err;
        r = RunCli({"import", wavs, "-o", back});
        ASSERT_EQ(r.status, 0) << r.err;
        // Any stderr output from import fails the test, even when the exit status is 0.
        EXPECT_EQ(r.err, "") << "no warnings for WAVs the program wrote itself";
        SDecodedInstrument original, imported;
        wxString error;
        // The converted result, not the demo source, is the original here, because the export
        // starts from format 3.
        ASSERT_TRUE(ReadInstrument(wxString::FromUTF8(result), original, error)) << error;
        ASSERT_TRUE(ReadInstrument(wxString::FromUTF8(back), imported, error)) << error;
        EXPECT_EQ(CompareRoundTrip(original, imported), "") << name;
    }
}

} // namespace
