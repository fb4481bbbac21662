// The batch with the stand-in codec: output planning, progress per file, one
// report per batch, files strictly one after another, the first failure ending
// the batch, and deletion in the middle of a file.
#include "FakeCodec.h"
#include "PipelineTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace PipelineTest;
using namespace Brask::Codec;
using namespace Brask::Transcode;
using namespace std::chrono_literals;
using VektoraTest::CScratchDir;
using VektoraTest::PathExists;
using VektoraTest::ReadFileBytes;
using VektoraTest::WriteFileBytes;

namespace {

class TranscodeMultiTest : public ::testing::Test {
protected:
    void SetUp() override { CFakeTranscode::s_live = 0; }

    void TearDown() override
    {
        plan.decodeGate.ReleaseAll();
        plan.encodeGate.ReleaseAll();
        batch.reset();
        Settle(30ms); // delayed deletions
        EXPECT_EQ(CFakeTranscode::s_live.load(), 0);
        EXPECT_EQ(plan.liveDecoders.load(), 0);
        EXPECT_EQ(plan.liveEncoders.load(), 0);
    }

    static Brask::Transcode::STranscodeInfo Info()
    {
        Brask::Transcode::STranscodeInfo info;
        info.transcodeInfo = Brask::Codec::STranscodeInfo(1, 58);
        info.targetCodec = SCodec(3, 2);
        return info;
    }

    std::string Source(const std::string& relative, unsigned strokes, unsigned seed = 1)
    {
        const std::string path = scratch.File(relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        sources[path] = MakeFakeInstrument(strokes, seed);
        WriteFakeFile(path, sources[path]);
        return path;
    }

    void Make(const std::vector<std::string>& inputs, CTranscodeMulti::EOutput mode = CTranscodeMulti::eOutputSubFolder)
    {
        wxArrayString list;
        for (const std::string& input : inputs)
            list.Add(W(input));
        batch = std::make_unique<CFakeTranscodeMulti>(plan, client, Info(), list, mode);
    }

    ITranscode::EResult Run(const std::vector<std::string>& inputs,
                            CTranscodeMulti::EOutput mode = CTranscodeMulti::eOutputSubFolder)
    {
        Make(inputs, mode);
        const ITranscode::EResult started = batch->TranscodeAsync();
        if (started != ITranscode::EResult::eSuccess)
            return started;
        EXPECT_TRUE(WaitFor([&] { return !client.completed.empty(); }));
        Settle(60ms);
        EXPECT_EQ(client.completed.size(), 1u);
        return client.completed.empty() ? static_cast<ITranscode::EResult>(-99) : client.completed[0];
    }

    void ExpectConverted(const std::string& source, const std::string& output)
    {
        SFakeInstrument written;
        ASSERT_TRUE(ReadFakeFile(output, &written)) << output;
        const SFakeInstrument& expected = sources.at(source);
        ASSERT_EQ(written.strokes.size(), expected.strokes.size());
        for (size_t i = 0; i < expected.strokes.size(); ++i)
            EXPECT_EQ(written.strokes[i].samples, expected.strokes[i].samples) << output << " stroke " << i;
    }

    CScratchDir scratch;
    SFakePlan plan;
    CTranscodeRecorder client;
    std::unique_ptr<CFakeTranscodeMulti> batch;
    std::map<std::string, SFakeInstrument> sources;
};

} // namespace

TEST_F(TranscodeMultiTest, PlansAResultFolderBesideEachSource)
{
    const std::string a = Source("Pianos/Grand.vsmp", 2);
    const std::string b = Source("Pianos/Upright.VSMP", 2);
    const std::string c = Source("Organs/A.VSMP", 1);
    ASSERT_EQ(Run({a, b, c}), ITranscode::EResult::eSuccess);

    const wxArrayString& outputs = batch->GetOutputFiles();
    ASSERT_EQ(outputs.GetCount(), 3u);
    EXPECT_EQ(S(outputs[0]), scratch.File("Pianos/vsmp3/Grand.vsmp3"));
    EXPECT_EQ(S(outputs[1]), scratch.File("Pianos/vsmp3/Upright.vsmp3"));
    EXPECT_EQ(S(outputs[2]), scratch.File("Organs/vsmp3/A.vsmp3"));
    EXPECT_EQ(ListDir(scratch.File("Pianos/vsmp3")), (std::vector<std::string>{"Grand.vsmp3", "Upright.vsmp3"}));
    ExpectConverted(a, S(outputs[0]));
    ExpectConverted(b, S(outputs[1]));
    ExpectConverted(c, S(outputs[2]));
}

TEST_F(TranscodeMultiTest, ModeZeroWritesIntoTheBatchsTemporaryFolder)
{
    const std::string a = Source("Pianos/Grand.vsmp", 2);
    ASSERT_EQ(Run({a}, CTranscodeMulti::eOutputTempFolder), ITranscode::EResult::eSuccess);
    const std::string temp = S(batch->GetTempDir());
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(S(batch->GetOutputFiles()[0]), temp + "/Grand.vsmp3");
    ExpectConverted(a, temp + "/Grand.vsmp3");
    EXPECT_FALSE(PathExists(scratch.File("Pianos/vsmp3")));
    batch.reset();
    EXPECT_FALSE(PathExists(temp)) << "the folder goes with the batch";
}

TEST_F(TranscodeMultiTest, ThreeFilesConvertOneAfterAnotherWithProgressPerFile)
{
    const std::string a = Source("x/a.vsmp", 20, 1); // more strokes than the thread limit
    const std::string b = Source("x/b.vsmp", 3, 2);
    const std::string c = Source("x/c.vsmp", 17, 3);
    ASSERT_EQ(Run({a, b, c}), ITranscode::EResult::eSuccess);
    EXPECT_EQ(client.events, (std::vector<std::string>{"progress 33", "progress 66", "progress 100", "completed 0"}));
    EXPECT_EQ(
        plan.Events(),
        (std::vector<std::string>{"D+a", "D-a", "E+a", "E-a", "D+b", "D-b", "E+b", "E-b", "D+c", "D-c", "E+c", "E-c"}));
    ExpectConverted(a, scratch.File("x/vsmp3/a.vsmp3"));
    ExpectConverted(b, scratch.File("x/vsmp3/b.vsmp3"));
    ExpectConverted(c, scratch.File("x/vsmp3/c.vsmp3"));
    EXPECT_EQ(batch->GetDoneCnt(), 3u);
    EXPECT_FALSE(batch->IsBusy());
}

TEST_F(TranscodeMultiTest, TheSecondOfThreeFailingEndsTheBatchAndKeepsTheFirstResult)
{
    const std::string a = Source("x/a.vsmp", 3, 1);
    const std::string b = Source("x/b.vsmp", 3, 2);
    const std::string c = Source("x/c.vsmp", 3, 3);
    sources[b].strokes[1].decodeFails = true;
    WriteFakeFile(b, sources[b]);

    EXPECT_EQ(Run({a, b, c}), ITranscode::EResult::eDecodeError);
    EXPECT_EQ(client.events, (std::vector<std::string>{"progress 33", "completed 2"}));
    EXPECT_EQ(S(batch->GetErrorText(ITranscode::EResult::eDecodeError)), "Decode error: Decode failed");
    ExpectConverted(a, scratch.File("x/vsmp3/a.vsmp3"));
    EXPECT_EQ(ListDir(scratch.File("x/vsmp3")), std::vector<std::string>{"a.vsmp3"});
    for (const std::string& event : plan.Events())
        EXPECT_EQ(event.find('c'), std::string::npos) << "the third file never started: " << event;
}

TEST_F(TranscodeMultiTest, AFailedFileLeavesItsEarlierResultUntouched)
{
    const std::string a = Source("x/a.vsmp", 3, 1);
    const std::string b = Source("x/b.vsmp", 3, 2);
    std::filesystem::create_directories(scratch.File("x/vsmp3"));
    const std::vector<uint8_t> earlier = {'o', 'l', 'd'};
    WriteFileBytes(scratch.File("x/vsmp3/b.vsmp3"), earlier);
    plan.encodeStrokeThrow[2] = 0; // every file's stroke 2 fails to encode

    EXPECT_EQ(Run({a, b}), ITranscode::EResult::eEncodeError);
    EXPECT_EQ(S(batch->GetErrorText(ITranscode::EResult::eEncodeError)), "Encode error: Encoding failed to expand");
    EXPECT_EQ(ReadFileBytes(scratch.File("x/vsmp3/b.vsmp3")), earlier);
    EXPECT_EQ(ListDir(scratch.File("x/vsmp3")), std::vector<std::string>{"b.vsmp3"});
}

TEST_F(TranscodeMultiTest, AResultFolderThatCannotBeMadeStopsTheBatchBeforeItStarts)
{
    const std::string a = Source("one/a.vsmp", 2);
    const std::string b = Source("two/b.vsmp", 2);
    const std::string c = Source("three/c.vsmp", 2);
    WriteFileBytes(scratch.File("three/vsmp3"), {1}); // a file where the folder should go

    EXPECT_EQ(Run({a, b, c}), ITranscode::EResult::eFileError);
    EXPECT_EQ(client.errors, std::vector<ITranscode::EResult>{ITranscode::EResult::eFileError});
    EXPECT_EQ(client.errorTexts,
              std::vector<std::string>{"Unable to create folder '" + scratch.File("three/vsmp3") + "'"});
    EXPECT_EQ(S(batch->GetErrorText(ITranscode::EResult::eFileError)), "File error");
    Settle();
    EXPECT_TRUE(client.completed.empty());
    EXPECT_TRUE(plan.Events().empty()) << "no file was converted";
    EXPECT_TRUE(ListDir(scratch.File("one/vsmp3")).empty());
    EXPECT_TRUE(ListDir(scratch.File("two/vsmp3")).empty());
}

TEST_F(TranscodeMultiTest, AFirstFileThatCannotStartFailsAtOnce)
{
    const std::string b = Source("x/b.vsmp", 2);
    EXPECT_EQ(Run({scratch.File("x/missing.vsmp"), b}), ITranscode::EResult::eDecodeError);
    EXPECT_EQ(S(batch->GetErrorText(ITranscode::EResult::eDecodeError)), "Decode error: Unable to open input file");
    EXPECT_FALSE(batch->IsBusy());
    Settle();
    EXPECT_TRUE(client.completed.empty());
}

TEST_F(TranscodeMultiTest, ALaterFileThatCannotStartEndsTheBatch)
{
    const std::string a = Source("x/a.vsmp", 2);
    EXPECT_EQ(Run({a, scratch.File("x/missing.vsmp")}), ITranscode::EResult::eDecodeError);
    EXPECT_EQ(client.events, (std::vector<std::string>{"progress 50", "completed 2"}));
    EXPECT_EQ(S(batch->GetErrorText(ITranscode::EResult::eDecodeError)), "Decode error: Unable to open input file");
}

TEST_F(TranscodeMultiTest, ABusyBatchRefusesASecondStart)
{
    const std::string a = Source("x/a.vsmp", 4);
    plan.decodeGate.HoldAll();
    Make({a});
    ASSERT_EQ(batch->TranscodeAsync(), ITranscode::EResult::eSuccess);
    EXPECT_TRUE(batch->IsBusy());
    EXPECT_EQ(batch->TranscodeAsync(), ITranscode::EResult::eBusy);
    plan.decodeGate.ReleaseAll();
    ASSERT_TRUE(WaitFor([&] { return !client.completed.empty(); }));
    Settle();
    EXPECT_EQ(client.completed, std::vector<ITranscode::EResult>{ITranscode::EResult::eSuccess});
}

TEST_F(TranscodeMultiTest, AFileWithoutStrokesIsConvertedAndReportedOnce)
{
    const std::string a = Source("x/a.vsmp", 0);
    const std::string b = Source("x/b.vsmp", 2);
    ASSERT_EQ(Run({a, b}), ITranscode::EResult::eSuccess);
    EXPECT_EQ(client.events, (std::vector<std::string>{"progress 50", "progress 100", "completed 0"}));
    ExpectConverted(a, scratch.File("x/vsmp3/a.vsmp3"));
}

TEST_F(TranscodeMultiTest, InFileProgressIsScaledIntoTheFilesShare)
{
    Make({scratch.File("a.vsmp"), scratch.File("b.vsmp"), scratch.File("c.vsmp")});
    batch->OnTranscodeProgress(50);
    batch->OnTranscodeProgress(100);
    EXPECT_EQ(client.progress, (std::vector<unsigned>{16, 33}));
}

TEST_F(TranscodeMultiTest, DeletingTheBatchMidFileEndsItsRunAndLeavesNoPartialFile)
{
    const std::string a = Source("x/a.vsmp", 2, 1);
    const std::string b = Source("x/b.vsmp", 8, 2);
    std::filesystem::create_directories(scratch.File("x/vsmp3"));
    const std::vector<uint8_t> earlier = {'o', 'l', 'd'};
    WriteFileBytes(scratch.File("x/vsmp3/b.vsmp3"), earlier);
    plan.encodeGate.Hold(3); // strokes 1 and 2 of the first file pass; b's stroke 3 waits

    Make({a, b});
    ASSERT_EQ(batch->TranscodeAsync(), ITranscode::EResult::eSuccess);
    ASSERT_TRUE(WaitFor([&] { return plan.encodeGate.Waiting() >= 1; }));
    EXPECT_EQ(client.progress, std::vector<unsigned>{50});
    {
        CLater release(200ms, [&] { plan.encodeGate.ReleaseAll(); });
        batch.reset();
        EXPECT_EQ(plan.activeStrokes.load(), 0);
    }
    Settle();
    EXPECT_TRUE(client.completed.empty());
    EXPECT_EQ(ReadFileBytes(scratch.File("x/vsmp3/b.vsmp3")), earlier);
    EXPECT_EQ(ListDir(scratch.File("x/vsmp3")), (std::vector<std::string>{"a.vsmp3", "b.vsmp3"}));
}
