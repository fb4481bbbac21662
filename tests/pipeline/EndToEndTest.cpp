// Whole conversions with the real codec: files of formats 1, 2 and 3 written
// with the project's own writers are converted by the batch on the real event
// loop, and every output is decoded and compared with its source.
#include "PipelineTestUtil.h"

#include "Brask/Transcode/TranscodeMulti.h"
#include "common/InstrumentFactory.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include <sys/resource.h>

using namespace PipelineTest;
using namespace Brask::Codec;
using namespace Brask::Transcode;
using namespace std::chrono_literals;
using VektoraTest::CScratchDir;
using VektoraTest::ReadFileBytes;
using VektoraTest::SInstrumentData;
using VektoraTest::SStrokeShape;
using VektoraTest::WriteFileBytes;

namespace {

// Builds count stroke shapes that vary by index. Odd indices are stereo, and frames are 600 +
// (i*131 mod 900), for example 731 for i=1 and 862 for i=2. Every third stroke from index 1 loops
// from its middle, every fourth from index 2 has a second start at frame 200, and amplitude runs
// from 8000 to 20000 in steps of 1500.
std::vector<SStrokeShape> Mixed(unsigned count)
{
    std::vector<SStrokeShape> shapes;
    for (unsigned i = 0; i < count; ++i) {
        SStrokeShape s;
        s.channels = (i % 2) ? 2 : 1;
        s.frames = 600 + static_cast<int>((i * 131) % 900);
        if (i % 3 == 1)
            s.loopBeginFrame = s.frames / 2; // looped
        if (i % 4 == 2)
            s.secondStartFrame = 200;
        s.amplitude = 8000 + 1500 * (i % 9);
        shapes.push_back(s);
    }
    return shapes;
}

class EndToEndTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        batch.reset();
        Settle(30ms); // delayed deletions
    }

    std::string Source(const std::string& relative, const std::vector<SStrokeShape>& shapes, const SCodec& codec,
                       unsigned seed)
    {
        // Creates the source's folder, synthesizes an instrument from the shapes with the given
        // seed so the audio is repeatable, and writes it with the chosen codec's writer. The
        // returned path is a batch input.
        const std::string path = scratch.File(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        SInstrumentData instrument;
        VektoraTest::SynthesizeInstrument(shapes, instrument, seed);
        VektoraTest::WriteInstrumentFile(path, instrument, codec);
        return path;
    }

    ITranscode::EResult Run(const std::vector<std::string>& inputs)
    {
        wxArrayString list;
        for (const std::string& input : inputs)
            list.Add(W(input));
        Brask::Transcode::STranscodeInfo info;
        // The numbers 1 and 58 are the marks ExpectConverted later reads back from each output's
        // common attributes. Outputs go into a vsmp3 folder beside each source.
        info.transcodeInfo = Brask::Codec::STranscodeInfo(1, 58);
        info.targetCodec = SCodec(3, 2);
        batch = std::make_unique<CTranscodeMulti>(client, info, list, CTranscodeMulti::eOutputSubFolder);
        const ITranscode::EResult started = batch->TranscodeAsync();
        if (started != ITranscode::EResult::eSuccess)
            return started;
        // The pause after the first completion catches a second one, and -99 matches no expected
        // result, so a missing completion fails the comparison.
        EXPECT_TRUE(WaitFor([&] { return !client.completed.empty(); }, std::chrono::seconds(120)));
        Settle(60ms);
        EXPECT_EQ(client.completed.size(), 1u);
        return client.completed.empty() ? static_cast<ITranscode::EResult>(-99) : client.completed[0];
    }

    // The output decodes to what its source decodes to, and carries the
    // conversion's marks.
    void ExpectConverted(const std::string& source, const std::string& output)
    {
        SCOPED_TRACE(output);
        SInstrumentData in;
        SInstrumentData out;
        SCodec sourceCodec;
        SCodec outputCodec;
        ASSERT_TRUE(VektoraTest::DecodeInstrumentFile(source, in, &sourceCodec));
        // Both files are decoded by the same reader, so the comparison covers ids, loop flags and
        // playback of each stroke, not the coded bytes.
        ASSERT_TRUE(VektoraTest::DecodeInstrumentFile(output, out, &outputCodec));
        EXPECT_EQ(outputCodec, SCodec(3, 2));
        EXPECT_TRUE(out.attributes->GetCommon().IsTranscoded());
        EXPECT_EQ(out.attributes->GetCommon().GetTranscodeApp(), 1u);
        EXPECT_EQ(out.attributes->GetCommon().GetTranscodeBuild(), 58u);
        ASSERT_EQ(out.strokes.size(), in.strokes.size());
        for (size_t i = 0; i < in.strokes.size(); ++i) {
            EXPECT_EQ(out.strokes[i].attributes->GetID(), in.strokes[i].attributes->GetID());
            EXPECT_EQ(out.strokes[i].attributes->IsLoop(), in.strokes[i].attributes->IsLoop());
            std::string difference;
            EXPECT_TRUE(VektoraTest::SamePlayback(*in.strokes[i].samples, *out.strokes[i].samples, 0, &difference))
                << "stroke " << i << ": " << difference;
        }

        // Container header: version 0, type vsmp, no bank or entry, the
        // category, content version 300 + revision.
        const std::vector<uint8_t> bytes = ReadFileBytes(output);
        ASSERT_GE(bytes.size(), 26u);
        auto le32 = [&](size_t at) {
            return static_cast<uint32_t>(bytes[at]) | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                static_cast<uint32_t>(bytes[at + 3]) << 24;
        };
        EXPECT_EQ(le32(4), 0u);
        EXPECT_EQ(std::memcmp(bytes.data() + 8, "vsmp", 4), 0);
        // Offset 12 reads bank and entry together as one 32-bit word, all ones when neither is
        // set.
        EXPECT_EQ(le32(12), 0xFFFFFFFFu);
        uint32_t category = 0xFFFFFFFFu;
        if (const SCategoryAttributes* record = out.attributes->GetCategory())
            category = static_cast<uint32_t>(record->mainCategory) << 16 | record->subCategory;
        EXPECT_EQ(le32(16), category);
        EXPECT_EQ(le32(20), 300u + out.attributes->GetCommon().GetRevision());
    }

    CScratchDir scratch;
    CTranscodeRecorder client;
    std::unique_ptr<CTranscodeMulti> batch;
};

} // namespace

TEST_F(EndToEndTest, ConvertsFilesOfAllThreeFormatsToTheSameSamples)
{
    const std::string a = Source("Pianos/Grand.vsmp", Mixed(5), SCodec(1, 1), 1);
    const std::string b = Source("Pianos/Upright.vsmp", Mixed(20), SCodec(2, 1), 2); // more than the thread limit
    // This source has an uppercase extension, yet its output is named with a lowercase .vsmp3 in
    // the vsmp3 subfolder beside it.
    const std::string c = Source("Synths/Pad.VSMP", Mixed(4), SCodec(3, 1), 3);
    const std::vector<uint8_t> sourceBytes = ReadFileBytes(b);
    ASSERT_EQ(Run({a, b, c}), ITranscode::EResult::eSuccess);
    EXPECT_EQ(ReadFileBytes(b), sourceBytes) << "sources are only read";
    // One progress event per file, in thirds of the batch, then a single completion with code 0.
    EXPECT_EQ(client.events, (std::vector<std::string>{"progress 33", "progress 66", "progress 100", "completed 0"}));
    EXPECT_GT(client.details.consumedBytes, 0u);
    EXPECT_GT(client.details.producedBytes, 0u);

    ExpectConverted(a, scratch.File("Pianos/vsmp3/Grand.vsmp3"));
    ExpectConverted(b, scratch.File("Pianos/vsmp3/Upright.vsmp3"));
    ExpectConverted(c, scratch.File("Synths/vsmp3/Pad.vsmp3"));
    EXPECT_EQ(ListDir(scratch.File("Pianos/vsmp3")), (std::vector<std::string>{"Grand.vsmp3", "Upright.vsmp3"}));
    EXPECT_EQ(ListDir(scratch.File("Synths/vsmp3")), std::vector<std::string>{"Pad.vsmp3"});
}

TEST_F(EndToEndTest, TheSecondOfThreeFailingToDecodeLeavesTheFirstResultAndStopsTheBatch)
{
    const std::string a = Source("x/a.vsmp", Mixed(3), SCodec(2, 1), 1);
    const std::string b = Source("x/b.vsmp", Mixed(6), SCodec(2, 1), 2);
    const std::string c = Source("x/c.vsmp", Mixed(3), SCodec(2, 1), 3);
    // b's payload cut short inside its coded audio, in a container with valid check values.
    std::vector<uint8_t> payload;
    ASSERT_TRUE(VektoraTest::ReadBinPayload(b, &payload));
    // Cutting the payload to two thirds and wrapping it in a fresh container keeps the container's
    // checks valid, so the failure arises while decoding, not while opening.
    payload.resize(payload.size() * 2 / 3);
    VektoraTest::WriteBinContainer(b, payload, 203);

    EXPECT_EQ(Run({a, b, c}), ITranscode::EResult::eDecodeError);
    // Progress stops after the first file, the batch never converts c, and only a's result exists
    // in the output folder.
    EXPECT_EQ(client.events, (std::vector<std::string>{"progress 33", "completed 2"}));
    EXPECT_EQ(S(batch->GetErrorText(ITranscode::EResult::eDecodeError)).rfind("Decode error: ", 0), 0u);
    ExpectConverted(a, scratch.File("x/vsmp3/a.vsmp3"));
    EXPECT_EQ(ListDir(scratch.File("x/vsmp3")), std::vector<std::string>{"a.vsmp3"});
}

TEST_F(EndToEndTest, AResultFolderThatCannotBeMadeGivesFileError)
{
    const std::string a = Source("x/a.vsmp", Mixed(2), SCodec(2, 1), 1);
    // A plain file already named x/vsmp3 stands where the output folder must be made. The client's
    // error text then names that folder path.
    WriteFileBytes(scratch.File("x/vsmp3"), {0});
    EXPECT_EQ(Run({a}), ITranscode::EResult::eFileError);
    EXPECT_EQ(S(batch->GetErrorText(ITranscode::EResult::eFileError)), "File error");
    EXPECT_EQ(client.errorTexts, std::vector<std::string>{"Unable to create folder '" + scratch.File("x/vsmp3") + "'"});
}

TEST_F(EndToEndTest, AFileWithoutStrokesConverts)
{
    const std::string a = Source("x/a.vsmp", {}, SCodec(2, 1), 1);
    ASSERT_EQ(Run({a}), ITranscode::EResult::eSuccess);
    // With no strokes, the only progress event is the final 100.
    EXPECT_EQ(client.events, (std::vector<std::string>{"progress 100", "completed 0"}));
    ExpectConverted(a, scratch.File("x/vsmp3/a.vsmp3"));
}

TEST_F(EndToEndTest, ConvertingTheSameInputTwiceGivesTheSameBytes)
{
    const std::string a = Source("x/a.vsmp", Mixed(24), SCodec(1, 1), 7);
    const std::string output = scratch.File("x/vsmp3/a.vsmp3");
    ASSERT_EQ(Run({a}), ITranscode::EResult::eSuccess);
    const std::vector<uint8_t> first = ReadFileBytes(output);
    // Three more runs into the same output must reproduce the first run's bytes exactly. The
    // client is reset before each run so the one-completion check applies per run. The folder ends
    // with one file, the overwritten result.
    for (int run = 0; run < 3; ++run) {
        client = CTranscodeRecorder();
        ASSERT_EQ(Run({a}), ITranscode::EResult::eSuccess);
        EXPECT_EQ(ReadFileBytes(output), first) << "run " << run;
    }
    EXPECT_EQ(ListDir(scratch.File("x/vsmp3")), std::vector<std::string>{"a.vsmp3"});
}

// A legacy instrument gets one zone per stroke, and a format-3 map lists at
// most 255 zones: with more strokes the encoder refuses the file, with its own
// text, and writes nothing; an instrument of 255 strokes converts whole.
TEST_F(EndToEndTest, MoreStrokesThanAFormat3MapHoldsAreRefusedNotDropped)
{
    // 300 strokes of 200 frames each, each looped from frame 100. Since each stroke becomes a
    // zone, the zone count passes 255.
    std::vector<SStrokeShape> shapes(300);
    for (SStrokeShape& shape : shapes) {
        shape.frames = 200;
        shape.loopBeginFrame = 100;
    }
    const std::string many = Source("Drums/Many.vsmp", shapes, SCodec(1, 1), 4);
    EXPECT_EQ(Run({many}), ITranscode::EResult::eEncodeError);
    EXPECT_EQ(S(batch->GetErrorText(ITranscode::EResult::eEncodeError)),
              "Encode error: Encoding failed: More than 255 zones");
    EXPECT_TRUE(ListDir(scratch.File("Drums/vsmp3")).empty()) << "nothing is written";

    // The first batch is destroyed and its completion cleared before the second run. resize keeps
    // the first 255 shapes unchanged.
    batch.reset();
    client.completed.clear();
    shapes.resize(255);
    const std::string most = Source("Kit/Most.vsmp", shapes, SCodec(2, 1), 5);
    ASSERT_EQ(Run({most}), ITranscode::EResult::eSuccess);
    ExpectConverted(most, scratch.File("Kit/vsmp3/Most.vsmp3"));
}

namespace {

// Files of this process can grow to `bytes` at most while it lives; a write
// past that fails with EFBIG ("File too large") instead of raising SIGXFSZ,
// as a full disk fails one with ENOSPC.
class CFileSizeLimit {
public:
    // SIGXFSZ is ignored first so a write past the limit fails with an error instead of ending the
    // process. Only the soft limit is lowered; the hard limit stays as it was.
    explicit CFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~CFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        // The old limit is restored before the old signal handler, so no write under the old
        // handler can meet the lowered limit.
        std::signal(SIGXFSZ, m_oldSignal);
    }
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldSignal)(int) = nullptr;
};

} // namespace

TEST_F(EndToEndTest, AWriteErrorNamesTheSystemsReasonAndKeepsTheEarlierResult)
{
    const std::string a = Source("Pianos/Grand.vsmp", Mixed(4), SCodec(2, 1), 1);
    std::filesystem::create_directories(scratch.File("Pianos/vsmp3"));
    const std::vector<uint8_t> earlier = {'o', 'l', 'd'};
    WriteFileBytes(scratch.File("Pianos/vsmp3/Grand.vsmp3"), earlier);
    ITranscode::EResult result;
    {
        // The limit is lifted at the end of this scope, before the checks read and list files and
        // before TearDown runs. The expected error shows that 1024 bytes is too little for the
        // encoder to write its result.
        const CFileSizeLimit limit(1024);
        result = Run({a});
    }
    EXPECT_EQ(result, ITranscode::EResult::eEncodeError);
    // The text carries the system's reason for the write failure in parentheses after the
    // encoder's own failure text.
    EXPECT_EQ(S(batch->GetErrorText(result)), "Encode error: Encoding failed (File too large)");
    // The earlier three bytes remain, and the folder holds only that file, so the failed write
    // left no partial output behind.
    EXPECT_EQ(ReadFileBytes(scratch.File("Pianos/vsmp3/Grand.vsmp3")), earlier);
    EXPECT_EQ(ListDir(scratch.File("Pianos/vsmp3")), std::vector<std::string>{"Grand.vsmp3"});
}
