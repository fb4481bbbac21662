// The single-file transcoder with the stand-in codec: its phases, its one
// report, its error texts, and the delayed deletion of a finished object.
#include "FakeCodec.h"
#include "PipelineTestUtil.h"

#include <gtest/gtest.h>

using namespace PipelineTest;
using namespace Brask::Codec;
using namespace Brask::Transcode;
using namespace std::chrono_literals;
using VektoraTest::CScratchDir;
using VektoraTest::ReadFileBytes;
using VektoraTest::WriteFileBytes;

namespace {

// Fixture for one CFakeTranscode converting a source into a target in a scratch folder; TearDown
// checks that the decoder and encoder counts return to zero.
class TranscodeTest : public ::testing::Test {
protected:
    // The gates are opened first: as the deletion test below shows, deleting a transcoder waits
    // for its running jobs, so a held gate would keep reset from returning.
    void TearDown() override
    {
        plan.decodeGate.ReleaseAll();
        plan.encodeGate.ReleaseAll();
        transcode.reset();
        EXPECT_EQ(plan.liveDecoders.load(), 0);
        EXPECT_EQ(plan.liveEncoders.load(), 0);
    }

    // The same stamp and target codec as the batch tests, plus the two paths.
    STranscodeAttributesFile Parameters(const std::string& source, const std::string& target) const
    {
        STranscodeAttributesFile parameters;
        parameters.transcodeInfo = Brask::Codec::STranscodeInfo(1, 58);
        parameters.targetCodec = SCodec(3, 2);
        parameters.sourcePath = W(source);
        parameters.targetPath = W(target);
        parameters.check = nullptr; // the stand-in codec's results cannot be verified
        return parameters;
    }

    // As in the batch tests, a failed start returns at once with no report. Otherwise exactly one
    // completion is expected within the wait and the 60 ms settle.
    ITranscode::EResult Run(const std::string& source, const std::string& target)
    {
        transcode = std::make_unique<CFakeTranscode>(plan, Parameters(source, target), client);
        const ITranscode::EResult started = transcode->TranscodeAsync();
        if (started != ITranscode::EResult::eSuccess)
            return started;
        EXPECT_TRUE(WaitFor([&] { return !client.completed.empty(); }));
        Settle(60ms);
        EXPECT_EQ(client.completed.size(), 1u);
        return client.completed.empty() ? static_cast<ITranscode::EResult>(-99) : client.completed[0];
    }

    CScratchDir scratch;
    SFakePlan plan;
    CTranscodeRecorder client;
    std::unique_ptr<CFakeTranscode> transcode;
};

} // namespace

TEST(TranscodeText, EveryResultHasItsText)
{
    // Results 2, 3 and 5 append ": " and the detail, while 0, 1 and 4 have fixed texts. 6, 9 and
    // -1 are outside the known results and give "Unknown error".
    const std::pair<int, const char*> table[] = {
        {0, "Success"},        {1, "File error"},           {2, "Decode error: detail"}, {3, "Encode error: detail"},
        {4, "Busy"},           {5, "Verify error: detail"}, {6, "Unknown error"},        {9, "Unknown error"},
        {-1, "Unknown error"},
    };
    for (const auto& [value, text] : table)
        EXPECT_EQ(S(GetTranscodeErrorText(static_cast<ITranscode::EResult>(value), "detail")), text) << value;
}

TEST_F(TranscodeTest, ConvertsAFileAndStampsTheTranscodingInformation)
{
    const SFakeInstrument source = MakeFakeInstrument(5);
    WriteFakeFile(scratch.File("Grand.vsmp"), source);
    const std::string target = scratch.File("Grand.vsmp3");
    ASSERT_EQ(Run(scratch.File("Grand.vsmp"), target), ITranscode::EResult::eSuccess);

    SFakeInstrument written;
    ASSERT_TRUE(ReadFakeFile(target, &written));
    ASSERT_EQ(written.strokes.size(), source.strokes.size());
    // Each stroke's id, samples and loop must survive the round trip.
    for (size_t i = 0; i < source.strokes.size(); ++i) {
        EXPECT_EQ(written.strokes[i].id, source.strokes[i].id);
        EXPECT_EQ(written.strokes[i].samples, source.strokes[i].samples);
        EXPECT_EQ(written.strokes[i].loop, source.strokes[i].loop);
    }
    const SCommonAttributes& common = transcode->GetAttributes().GetCommon();
    EXPECT_TRUE(common.IsTranscoded());
    // App 1 and build 58 are the values Parameters put into transcodeInfo.
    EXPECT_EQ(common.GetTranscodeApp(), 1u);
    EXPECT_EQ(common.GetTranscodeBuild(), 58u);
    // Source and target codec report the same pair here.
    EXPECT_EQ(transcode->GetSrcCodec(), SCodec(3, 2));
    EXPECT_EQ(transcode->GetTgtCodec(), SCodec(3, 2));

    // The details are the encoder's.
    size_t samples = 0;
    for (const SFakeStroke& s : source.strokes)
        samples += s.samples.size();
    // consumedBytes counts 4 bytes for each source sample; for example, 5 strokes of 10 samples
    // each would give 200.
    EXPECT_EQ(client.details.consumedBytes, samples * 4);
    EXPECT_EQ(client.details.producedBytes, FakePayload(source).size());
    EXPECT_EQ(client.details.fltOrderCnt, 8u);
    EXPECT_TRUE(client.progress.empty()) << "within-file progress is not passed on";
    // One decode followed by one encode, each logged under the file's stem.
    EXPECT_EQ(plan.Events(), (std::vector<std::string>{"D+Grand", "D-Grand", "E+Grand", "E-Grand"}));
}

TEST_F(TranscodeTest, ASourceThatCannotBeOpenedFailsAtOnce)
{
    // Opening fails inside TranscodeAsync, so Run returns without waiting; no completion follows
    // and no target is created.
    EXPECT_EQ(Run(scratch.File("missing.vsmp"), scratch.File("out.vsmp3")), ITranscode::EResult::eDecodeError);
    EXPECT_EQ(S(transcode->GetErrorText(ITranscode::EResult::eDecodeError)), "Decode error: Unable to open input file");
    Settle();
    EXPECT_TRUE(client.completed.empty());
    EXPECT_FALSE(VektoraTest::PathExists(scratch.File("out.vsmp3")));
}

TEST_F(TranscodeTest, AStrokeThatFailsToDecodeIsReportedOnce)
{
    SFakeInstrument source = MakeFakeInstrument(4);
    // Stroke 2 of 4 fails. The listing shows that no target was left, and no encoder is alive
    // after the run.
    source.strokes[2].decodeFails = true;
    WriteFakeFile(scratch.File("Grand.vsmp"), source);
    EXPECT_EQ(Run(scratch.File("Grand.vsmp"), scratch.File("Grand.vsmp3")), ITranscode::EResult::eDecodeError);
    EXPECT_EQ(S(transcode->GetErrorText(ITranscode::EResult::eDecodeError)), "Decode error: Decode failed");
    EXPECT_EQ(ListDir(scratch.Path()), std::vector<std::string>{"Grand.vsmp"});
    EXPECT_EQ(plan.liveEncoders.load(), 0) << "no encoding started";
}

TEST_F(TranscodeTest, ATargetThatCannotBeCreatedIsReportedOnceAsEncodeError)
{
    WriteFakeFile(scratch.File("Grand.vsmp"), MakeFakeInstrument(2));
    // The folder "missing" does not exist, so the target cannot be created, and this counts as an
    // encode error, not a file error.
    EXPECT_EQ(Run(scratch.File("Grand.vsmp"), scratch.File("missing/Grand.vsmp3")), ITranscode::EResult::eEncodeError);
    // The system's reason follows the driver's text.
    EXPECT_EQ(S(transcode->GetErrorText(ITranscode::EResult::eEncodeError)),
              "Encode error: Encoding failed: Unable to open file (No such file or directory)");
}

TEST_F(TranscodeTest, AStrokeThatFailsToEncodeIsReportedWithZeroDetails)
{
    WriteFakeFile(scratch.File("Grand.vsmp"), MakeFakeInstrument(3));
    // A stroke made to fail in encoding: the failed result is reported with zero consumed bytes,
    // and no target is left behind.
    plan.encodeStrokeThrow[3] = 1;
    EXPECT_EQ(Run(scratch.File("Grand.vsmp"), scratch.File("Grand.vsmp3")), ITranscode::EResult::eEncodeError);
    EXPECT_EQ(S(transcode->GetErrorText(ITranscode::EResult::eEncodeError)),
              "Encode error: Encoding failed: Bandwidth too low");
    EXPECT_EQ(client.details.consumedBytes, 0u);
    EXPECT_EQ(ListDir(scratch.Path()), std::vector<std::string>{"Grand.vsmp"});
}

TEST_F(TranscodeTest, NoEncodeWorkerStartedIsReportedOnce)
{
    WriteFakeFile(scratch.File("Grand.vsmp"), MakeFakeInstrument(3));
    // No encode worker can start, which gives the generic encode text and no target.
    plan.encodeThreadFailFrom = 0;
    EXPECT_EQ(Run(scratch.File("Grand.vsmp"), scratch.File("Grand.vsmp3")), ITranscode::EResult::eEncodeError);
    EXPECT_EQ(S(transcode->GetErrorText(ITranscode::EResult::eEncodeError)), "Encode error: Unknown encoding failure");
    EXPECT_EQ(ListDir(scratch.Path()), std::vector<std::string>{"Grand.vsmp"});
}

TEST_F(TranscodeTest, NoDecodeWorkerStartedFailsAtOnce)
{
    WriteFakeFile(scratch.File("Grand.vsmp"), MakeFakeInstrument(3));
    // No decode worker can start: TranscodeAsync returns the decode error itself, and no
    // completion follows even after 200 ms.
    plan.decodeThreadFailFrom = 0;
    EXPECT_EQ(Run(scratch.File("Grand.vsmp"), scratch.File("Grand.vsmp3")), ITranscode::EResult::eDecodeError);
    EXPECT_EQ(S(transcode->GetErrorText(ITranscode::EResult::eDecodeError)), "Decode error: Decode failed");
    Settle(200ms);
    EXPECT_TRUE(client.completed.empty());
}

TEST_F(TranscodeTest, DeletingATranscoderWhileItEncodesWaitsForItsJobs)
{
    WriteFakeFile(scratch.File("Grand.vsmp"), MakeFakeInstrument(6));
    // Every encode is held, so the transcoder is in the middle of encoding when it is deleted.
    plan.encodeGate.HoldAll();
    transcode = std::make_unique<CFakeTranscode>(
        plan, Parameters(scratch.File("Grand.vsmp"), scratch.File("Grand.vsmp3")), client);
    ASSERT_EQ(transcode->TranscodeAsync(), ITranscode::EResult::eSuccess);
    ASSERT_TRUE(WaitFor([&] { return plan.encodeGate.Waiting() >= 1; }));
    {
        // reset blocks until CLater opens the gate after 200 ms; activeStrokes is zero when it
        // returns, so the deletion waited for the stroke jobs, and no report or target follows.
        CLater release(200ms, [&] { plan.encodeGate.ReleaseAll(); });
        transcode.reset();
        EXPECT_EQ(plan.activeStrokes.load(), 0);
    }
    Settle();
    EXPECT_TRUE(client.completed.empty());
    EXPECT_EQ(ListDir(scratch.Path()), std::vector<std::string>{"Grand.vsmp"});
}

TEST(DelayedDelete, DeletesOnTheFirstTimerEventAfterItWasMade)
{
    // Counts its own destruction in the caller's int, so the test can see when the probe is
    // deleted and how often.
    struct SProbe {
        explicit SProbe(int& deleted) : m_deleted(deleted) {}
        ~SProbe() { ++m_deleted; }
        int& m_deleted;
    };
    int deleted = 0;
    // The test keeps no pointer to the wrapper; the wrapper takes the probe and deletes it on a
    // timer event, so nothing has been deleted yet at this point.
    new CDelayedDelete<SProbe>(new SProbe(deleted));
    EXPECT_EQ(deleted, 0);
    ASSERT_TRUE(WaitFor([&] { return deleted != 0; }, std::chrono::seconds(2)));
    // The extra settle checks that the probe is deleted only once.
    Settle(20ms);
    EXPECT_EQ(deleted, 1);
}
