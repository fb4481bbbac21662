// vektora-cli export-wav, end to end: one WAV per stroke, read back with
// libsndfile, holding the decoded samples unchanged with the loop points and
// root key in the sampler chunk.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "CliRunner.h"
#include "CliTestSupport.h"
#include "cli/CodecAccess.h"
#include "cli/WavWriter.h"
#include "common/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace VektoraCliTest;
using VektoraTest::CScratchDir;

// Decodes the sample with the program's own reader, then checks each WAV written for it: its
// format, frame count, samples, root key and loop.
void ExpectWavsMatch(const std::string& sample, const std::string& outDir, const SRun& r)
{
    VektoraCli::SDecodedInstrument in;
    wxString error;
    ASSERT_TRUE(VektoraCli::ReadInstrument(sample, in, error)) << error;
    const std::string base = fs::path(sample).stem().string();
    const unsigned count = static_cast<unsigned>(in.strokes.size());
    ASSERT_GT(count, 0u);
    EXPECT_EQ(ListFiles(outDir).size(), count);
    for (unsigned i = 0; i < count; ++i) {
        const auto& stroke = in.strokes[i];
        const std::string wav =
            (fs::path(outDir) / VektoraCli::WavFileName(base, i, count, *stroke.attributes).ToStdString()).string();
        SCOPED_TRACE(wav);
        EXPECT_TRUE(Contains(r.out, wav + "\n"));
        SF_INFO info{};
        SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        const auto& s = *stroke.samples;
        const int c = s.GetChannelCnt();
        EXPECT_EQ(info.channels, c);
        EXPECT_EQ(info.samplerate, s.GetSampleRate());
        // GetEnd counts interleaved samples, so dividing by c gives frames: 4000 stereo values are
        // 2000 frames.
        EXPECT_EQ(info.frames, s.GetEnd() / c);
        EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        std::vector<short> got(static_cast<size_t>(info.frames * c));
        // sf_readf_short reads whole frames into a buffer sized frames times channels.
        EXPECT_EQ(sf_readf_short(f, got.data(), info.frames), info.frames);
        std::vector<short> want;
        for (int k = 0; k < s.GetEnd(); ++k)
            want.push_back(static_cast<short>(s[static_cast<unsigned>(k)]));
        EXPECT_EQ(got, want) << "the decoded samples, unchanged";
        SF_INSTRUMENT inst{};
        // The root key and the loops are read from the file's sampler chunk through libsndfile's
        // instrument command.
        ASSERT_EQ(sf_command(f, SFC_GET_INSTRUMENT, &inst, sizeof inst), SF_TRUE);
        EXPECT_EQ(inst.basenote, stroke.attributes->GetRootKey());
        if (stroke.attributes->IsLoop()) {
            ASSERT_EQ(inst.loop_count, 1);
            // The chunk's loop points are frames while the stream's are interleaved indices, hence
            // the division by c.
            EXPECT_EQ(inst.loops[0].start, static_cast<uint32_t>(s.GetLoopBegin() / c));
            EXPECT_EQ(inst.loops[0].end, static_cast<uint32_t>(s.GetLoopEnd() / c));
        } else {
            EXPECT_EQ(inst.loop_count, 0);
        }
        sf_close(f);
    }
}

TEST(ExportWav, EveryStrokeOfASourceAndOfAResult)
{
    CScratchDir dir;
    CopyFiles(DemoDir(), dir.Path());
    // The results are made first, so that each demo source has a vsmp3 file beside it to export.
    ASSERT_EQ(RunCli({"convert", "--quiet", dir.Path()}).status, 0);
    for (const std::string& name : DemoFiles()) {
        const std::string stem = fs::path(name).stem().string();
        // Both the source and its converted result are exported, each into a folder of its own.
        for (const std::string& sample : {dir.File(name), dir.File("vsmp3/" + stem + ".vsmp3")}) {
            const std::string out = dir.File("wav-" + fs::path(sample).filename().string());
            const SRun r = RunCli({"export-wav", sample, out});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            ExpectWavsMatch(sample, out, r);
        }
    }
}

TEST(ExportWav, DefaultsToTheCurrentFolder)
{
    CScratchDir dir;
    const std::string sample = DemoDir() + "/" + DemoFiles()[0];
    const SRun r = RunCli({"export-wav", "--quiet", sample}, {}, dir.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // The first demo instrument gives three WAVs, one per stroke, all in the working directory.
    EXPECT_EQ(ListFiles(dir.Path()).size(), 3u);
}

TEST(ExportWav, FailuresAndUsage)
{
    CScratchDir dir;
    VektoraTest::WriteFileBytes(dir.File("bad.vsmp"), {1, 2, 3});
    const SRun bad = RunCli({"export-wav", dir.File("bad.vsmp"), dir.Path()});
    EXPECT_EQ(bad.status, 1);
    // Three bytes are no decodable sample. The message lacks the "Decode error:" prefix that
    // convert puts in front.
    EXPECT_EQ(bad.err, "vektora-cli: " + dir.File("bad.vsmp") + ": Unable to open input file\n");
    // No argument and three arguments are usage errors: FILE and an optional OUTDIR are taken.
    EXPECT_EQ(RunCli({"export-wav"}).status, 2);
    EXPECT_EQ(RunCli({"export-wav", "a", "b", "c"}).status, 2);
}

} // namespace
