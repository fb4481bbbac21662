// The multi-threaded decode driver with the stand-in codec: loading and
// probing, the result codes and their texts, the hand-over of the strokes in
// map order, and the one report of every run however it ends.
#include "FakeCodec.h"
#include "PipelineTestUtil.h"

#include "Brask/Thread/ThreadHandler.h"

#include <gtest/gtest.h>

#include <wx/thread.h>

using namespace PipelineTest;
using namespace Brask::Codec;
using namespace Brask::Codec::Util;
using namespace std::chrono_literals;
using VektoraTest::CScratchDir;
using VektoraTest::WriteFileBytes;

namespace {

// The per-CPU thread limit the handler gives on this machine; tests needing two jobs in parallel
// skip below 2, and the concurrency test compares its peak with it.
int MaxThreads()
{
    return Brask::Thread::CThreadHandler::S_GetMaximum(Brask::Thread::eThreadCntPerCPU, wxThread::GetCPUCount());
}

// Each test gets a fresh scratch folder, a plan that the codec reads and updates (counters, a gate
// for holding stroke jobs, what to throw), a recorder of completion reports, and the containers
// the driver fills.
class DecodeDriverTest : public ::testing::Test {
protected:
    // The gate is opened first so no job stays blocked when a test ends early; then every decoder
    // made under the plan must have been released.
    void TearDown() override
    {
        plan.decodeGate.ReleaseAll();
        EXPECT_EQ(plan.liveDecoders.load(), 0);
    }

    std::string MakeFile(const SFakeInstrument& instrument, const std::string& name = "Grand.vsmp")
    {
        const std::string path = scratch.File(name);
        WriteFakeFile(path, instrument);
        return path;
    }

    // Returned in a unique_ptr so a test can destroy the driver while its jobs are still running.
    std::unique_ptr<CFakeDecodeBundle> Driver(const std::string& path)
    {
        return std::make_unique<CFakeDecodeBundle>(plan, W(path), notify);
    }

    CScratchDir scratch;
    SFakePlan plan;
    CDecodeRecorder notify;
    CAttributes attributes;
    CStrokeIOVector strokes;
};

// A handed-over stroke must own its data, have both attributes and samples, and match the written
// stroke in id, loop flag, channel count, loop end and every sample; the ASSERTs here end only
// this helper.
void ExpectStrokeEquals(const SFakeStroke& expected, const CStrokeIO& io)
{
    ASSERT_TRUE(io.IsOwned());
    ASSERT_NE(io.GetStrokeAttr(), nullptr);
    ASSERT_NE(io.GetSmpStream(), nullptr);
    EXPECT_EQ(io.GetStrokeAttr()->GetID(), static_cast<int>(expected.id));
    EXPECT_EQ(io.GetStrokeAttr()->IsLoop(), expected.loop);
    const CSmpStream& samples = *io.GetSmpStream();
    EXPECT_EQ(samples.GetChannelCnt(), static_cast<int>(expected.channels));
    EXPECT_EQ(samples.GetLoopEnd(), expected.loopEnd);
    ASSERT_EQ(samples.GetLength(), expected.samples.size());
    for (unsigned i = 0; i < samples.GetLength(); ++i)
        ASSERT_EQ(samples[i], expected.samples[i]) << "sample " << i;
}

} // namespace

// Values without a text of their own, such as 4, 7, 9, 16, 17 and -1 here, all get the shared
// unknown-error text.
TEST(DecodeResultText, EveryValueHasItsText)
{
    const std::pair<int, const char*> table[] = {
        {0, "Success"},
        {1, "Decode failed"},
        {2, "Unable to open input file"},
        {3, "File format not recognized"},
        {4, "Decode failed due to unknown error"},
        {7, "Decode failed due to unknown error"},
        {9, "Decode failed due to unknown error"},
        {10, "Unsupported instrument tag"},
        {11, "Unsupported instrument version"},
        {12, "Decode of hdr failed"},
        {13, "Decode of map failed"},
        {14, "Decode of stroke failed"},
        {15, "Decode of param set failed"},
        {16, "Decode failed due to unknown error"},
        {17, "Decode failed due to unknown error"},
        {-1, "Decode failed due to unknown error"},
    };
    // Casting the plain int lets values outside the named results, such as -1, reach GetErrorText.
    for (const auto& [value, text] : table)
        EXPECT_EQ(S(CDecodeMultiThreaded::GetErrorText(static_cast<EResult>(value))), text) << value;
}

// Exception values map to results in runs, e.g. 5 to 7 give 12, 8 to 10 give 13 and 15 to 18 give
// 15; 12 between two runs of 14 gives 16, and 19, 20 and -5 also give 16.
TEST(DecodeResultText, DecoderExceptionsTranslateByGroup)
{
    const std::pair<int, int> table[] = {
        {0, 16},  {2, 16},  {3, 10},  {4, 11},  {5, 12},  {6, 12},  {7, 12},  {8, 13},  {9, 13},  {10, 13}, {11, 14},
        {12, 16}, {13, 14}, {14, 14}, {15, 15}, {16, 15}, {17, 15}, {18, 15}, {19, 16}, {20, 16}, {-5, 16},
    };
    for (const auto& [value, result] : table) {
        EXPECT_EQ(
            static_cast<int>(CDecodeMultiThreaded::TranslateException(static_cast<CSmpDecode::EException>(value))),
            result)
            << value;
    }
}

// Reading 8 bytes from offset 3 of 5 copies only 4 and 5 and returns 2, and reads at the end or
// before the start return 0.
TEST(BinStreamRef, ReadsOnlyInsideItsBytes)
{
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    CBinStreamRef ref(bytes, 5);
    uint8_t out[8] = {};
    EXPECT_EQ(ref.GetSize(), 5);
    EXPECT_EQ(ref.ReadBuffer(3, 8, out), 2);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], 5);
    EXPECT_EQ(ref.ReadBuffer(5, 1, out), 0);
    EXPECT_EQ(ref.ReadBuffer(-1, 1, out), 0);
    ref.Seek(4);
    // At offset 4 the only byte, 5, becomes the high byte, and the missing low byte reads as 0,
    // which gives 0x0500.
    EXPECT_EQ(ref.GetU16(), 0x0500u); // past the end reads 0
    const uint8_t put[] = {9};
    // The write does not change the referenced bytes; bytes[0] is still 1.
    ref.WriteBuffer(put, 1, 0);
    EXPECT_EQ(bytes[0], 1);
}

// Stroke 1 is held while 0 and 2 finish; no report comes until it ends, and the strokes are still
// handed over in map order.
TEST_F(DecodeDriverTest, StrokesFollowTheMapWhateverOrderTheJobsEndIn)
{
    if (MaxThreads() < 2)
        GTEST_SKIP() << "needs two worker threads";
    const SFakeInstrument instrument = MakeFakeInstrument(3);
    auto driver = Driver(MakeFile(instrument));
    plan.decodeGate.Hold(1); // stroke 1 ends last

    ASSERT_EQ(driver->DecodeAsync(&attributes, &strokes), EResult::eSuccess);
    EXPECT_EQ(driver->GetCodec(), SCodec(3, 2));
    ASSERT_TRUE(WaitFor([&] { return plan.decodedStrokes == 2; }));
    // With a job still held there is no report yet.
    EXPECT_TRUE(notify.results.empty());
    plan.decodeGate.Release(1);
    ASSERT_TRUE(WaitFor([&] { return !notify.results.empty(); }));
    // Settle gives a late second report time to arrive, so the check for exactly one report means
    // something.
    Settle();

    ASSERT_EQ(notify.results, std::vector<EResult>{EResult::eSuccess});
    ASSERT_EQ(strokes.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        ExpectStrokeEquals(instrument.strokes[i], *strokes[i]);
    EXPECT_EQ(attributes.GetMap().GetStrokeCnt(), 3u);
    EXPECT_EQ(S(attributes.GetCommon().GetName(0)), "Grand"); // the decoder got the bare file name
}

// Forty strokes exceed the thread limit; the highest number of jobs running at once must stay
// within MaxThreads() and within 16.
TEST_F(DecodeDriverTest, MoreStrokesThanThreadsRunAtMostTheLimitAtOnce)
{
    const SFakeInstrument instrument = MakeFakeInstrument(40);
    auto driver = Driver(MakeFile(instrument));
    ASSERT_EQ(driver->DecodeAsync(&attributes, &strokes), EResult::eSuccess);
    ASSERT_TRUE(WaitFor([&] { return !notify.results.empty(); }));
    Settle(20ms);
    ASSERT_EQ(notify.results, std::vector<EResult>{EResult::eSuccess});
    ASSERT_EQ(strokes.size(), 40u);
    for (size_t i = 0; i < 40; ++i)
        ExpectStrokeEquals(instrument.strokes[i], *strokes[i]);
    EXPECT_LE(plan.maxActiveStrokes.load(), MaxThreads());
    EXPECT_LE(plan.maxActiveStrokes.load(), 16);
}

// Files that cannot be loaded (missing, payload without its container, failing check values) give
// eCannotOpen; files that load but are not a known stream (other bytes, empty) give
// eFormatUnknown. In each case the codec stays unset, no strokes arrive and no report follows.
TEST_F(DecodeDriverTest, FilesThatCannotBeLoadedOrRecognisedFailAtOnce)
{
    WriteFileBytes(scratch.File("raw.vsmp"), FakePayload(MakeFakeInstrument(2))); // no container
    WriteBinFile(scratch.File("other.vsmp"), std::vector<uint8_t>(64, 0x5A));     // not a known stream
    WriteFakeFile(scratch.File("crc.vsmp"), MakeFakeInstrument(2));
    std::vector<uint8_t> bytes = VektoraTest::ReadFileBytes(scratch.File("crc.vsmp"));
    bytes[40] ^= 0x01; // a payload byte: the check values no longer match
    WriteFileBytes(scratch.File("crc.vsmp"), bytes);
    WriteBinFile(scratch.File("empty.vsmp"), {});

    const std::pair<std::string, EResult> table[] = {
        {"missing.vsmp", EResult::eCannotOpen},  {"raw.vsmp", EResult::eCannotOpen},
        {"crc.vsmp", EResult::eCannotOpen},      {"other.vsmp", EResult::eFormatUnknown},
        {"empty.vsmp", EResult::eFormatUnknown},
    };
    for (const auto& [name, expected] : table) {
        CAttributes a;
        CStrokeIOVector s;
        auto driver = Driver(scratch.File(name));
        EXPECT_EQ(driver->DecodeAsync(&a, &s), expected) << name;
        EXPECT_EQ(driver->GetCodec().GetFormat(), Pexa::VektSmp::kFormatNone) << name;
        EXPECT_TRUE(s.empty());
    }
    Settle();
    EXPECT_TRUE(notify.results.empty());
}

// An exception when decoding begins follows the translation table (9 to eMapFailed, 12 and 2 to
// eUnknownFailure, 3 to eUnsupportedTag); any other exception gives eFailed. Only the return value
// reports it.
TEST_F(DecodeDriverTest, ASectionFailureIsTranslatedAndReportedOnlyByTheReturnValue)
{
    const std::string path = MakeFile(MakeFakeInstrument(2));
    const std::pair<int, EResult> table[] = {
        {9, EResult::eMapFailed},
        {12, EResult::eUnknownFailure},
        {2, EResult::eUnknownFailure},
        {3, EResult::eUnsupportedTag},
        {SFakePlan::kOtherException, EResult::eFailed},
    };
    for (const auto& [thrown, expected] : table) {
        plan.decodeBeginThrow = thrown;
        CAttributes a;
        CStrokeIOVector s;
        auto driver = Driver(path);
        EXPECT_EQ(driver->DecodeAsync(&a, &s), expected) << thrown;
        EXPECT_EQ(plan.liveDecoders.load(), 0) << "the decoder is released at once";
    }
    Settle();
    EXPECT_TRUE(notify.results.empty());
}

// Whatever stroke 2 throws, the run ends with a single eFailed report and no strokes. A fresh plan
// each pass keeps the counters from carrying over.
TEST_F(DecodeDriverTest, AFailedStrokeEndsTheRunWithOneReportWhateverItThrew)
{
    for (int thrown : {19, 3, SFakePlan::kOtherException}) {
        SFakePlan local;
        local.decodeStrokeThrow[2] = thrown;
        CDecodeRecorder recorder;
        CAttributes a;
        CStrokeIOVector s;
        auto driver = std::make_unique<CFakeDecodeBundle>(local, W(MakeFile(MakeFakeInstrument(5))), recorder);
        ASSERT_EQ(driver->DecodeAsync(&a, &s), EResult::eSuccess);
        ASSERT_TRUE(WaitFor([&] { return !recorder.results.empty(); }));
        Settle();
        EXPECT_EQ(recorder.results, std::vector<EResult>{EResult::eFailed}) << thrown;
        EXPECT_EQ(S(CDecodeMultiThreaded::GetErrorText(recorder.results[0])), "Decode failed");
        EXPECT_TRUE(s.empty()) << "no stroke is handed over";
        EXPECT_EQ(local.liveDecoders.load(), 0) << "the abort released the decoder";
        EXPECT_EQ(local.activeStrokes.load(), 0);
    }
}

// An exception from the end step (15, eParamSetFailed by the table) is reported, but the decoded
// strokes have already been handed over.
TEST_F(DecodeDriverTest, AFailedEndIsReportedButTheStrokesAreHandedOver)
{
    plan.decodeEndThrow = 15;
    auto driver = Driver(MakeFile(MakeFakeInstrument(3)));
    ASSERT_EQ(driver->DecodeAsync(&attributes, &strokes), EResult::eSuccess);
    ASSERT_TRUE(WaitFor([&] { return !notify.results.empty(); }));
    Settle();
    EXPECT_EQ(notify.results, std::vector<EResult>{EResult::eParamSetFailed});
    EXPECT_EQ(strokes.size(), 3u);
}

// With no strokes there is no job to finish, yet the report still comes later from the driver,
// never inside DecodeAsync, and the event log holds only the two entries named after the file.
TEST_F(DecodeDriverTest, AFileWithoutStrokesCompletesOnceAfterDecodeAsyncReturned)
{
    auto driver = Driver(MakeFile(MakeFakeInstrument(0)));
    ASSERT_EQ(driver->DecodeAsync(&attributes, &strokes), EResult::eSuccess);
    EXPECT_TRUE(notify.results.empty()) << "never from inside DecodeAsync";
    ASSERT_TRUE(WaitFor([&] { return !notify.results.empty(); }));
    Settle();
    EXPECT_EQ(notify.results, std::vector<EResult>{EResult::eSuccess});
    EXPECT_TRUE(strokes.empty());
    EXPECT_EQ(plan.Events(), (std::vector<std::string>{"D+Grand", "D-Grand"}));
}

// A map that lists one stroke id twice is refused with eMapFailed before any stroke is decoded.
TEST_F(DecodeDriverTest, AMapListingAStrokeTwiceIsRefused)
{
    SFakeInstrument instrument = MakeFakeInstrument(3);
    instrument.strokes[2].id = instrument.strokes[0].id;
    auto driver = Driver(MakeFile(instrument));
    EXPECT_EQ(driver->DecodeAsync(&attributes, &strokes), EResult::eMapFailed);
    Settle();
    EXPECT_TRUE(notify.results.empty());
    EXPECT_EQ(plan.decodedStrokes.load(), 0);
}

// When even the first worker fails to start, DecodeAsync returns eFailed, releases the decoder and
// sends no report, even after 200 ms.
TEST_F(DecodeDriverTest, NoWorkerStartedIsReportedOnlyByTheReturnValue)
{
    plan.decodeThreadFailFrom = 0;
    auto driver = Driver(MakeFile(MakeFakeInstrument(4)));
    EXPECT_EQ(driver->DecodeAsync(&attributes, &strokes), EResult::eFailed);
    EXPECT_EQ(plan.liveDecoders.load(), 0);
    Settle(200ms);
    EXPECT_TRUE(notify.results.empty());
}

// When the first worker starts and a later one fails, the run is already going, so the failure
// arrives only as the abort's report, eThreadStartFailed, whose text is the shared unknown-error
// text.
TEST_F(DecodeDriverTest, AWorkerFailingToStartLaterIsReportedOnlyByTheAbort)
{
    plan.decodeThreadFailFrom = 1;
    auto driver = Driver(MakeFile(MakeFakeInstrument(4)));
    ASSERT_EQ(driver->DecodeAsync(&attributes, &strokes), EResult::eSuccess);
    ASSERT_TRUE(WaitFor([&] { return !notify.results.empty(); }));
    Settle(200ms);
    EXPECT_EQ(notify.results, std::vector<EResult>{EResult::eThreadStartFailed});
    EXPECT_EQ(S(CDecodeMultiThreaded::GetErrorText(notify.results[0])), "Decode failed due to unknown error");
    EXPECT_TRUE(strokes.empty());
}

// Stroke 1 fails while stroke 2 is held past the 50 ms abort limit; the report must wait until the
// held job ends, which onCompleted checks by reading the active count at report time.
TEST_F(DecodeDriverTest, AnAbortAtTheDeadlineWaitsForTheJobStillRunning)
{
    if (MaxThreads() < 2)
        GTEST_SKIP() << "needs two worker threads";
    plan.abortLimitMs = 50;
    plan.decodeStrokeThrow[1] = 19;
    plan.decodeGate.Hold(2); // still decoding when the deadline passes
    int activeAtReport = -1;
    notify.onCompleted = [&] { activeAtReport = plan.activeStrokes.load(); };

    auto driver = Driver(MakeFile(MakeFakeInstrument(2)));
    ASSERT_EQ(driver->DecodeAsync(&attributes, &strokes), EResult::eSuccess);
    // Waits until the held job is actually blocked at the gate before the release is set up.
    ASSERT_TRUE(WaitFor([&] { return plan.decodeGate.Waiting() == 1; }));
    {
        // The gate opens 400 ms later, long after the 50 ms limit, so an abort that did not wait
        // would report before it.
        CLater release(400ms, [&] { plan.decodeGate.Release(2); });
        ASSERT_TRUE(WaitFor([&] { return !notify.results.empty(); }));
    }
    Settle();
    EXPECT_EQ(notify.results, std::vector<EResult>{EResult::eFailed});
    EXPECT_EQ(activeAtReport, 0) << "the job data outlived the job";
    EXPECT_EQ(plan.liveDecoders.load(), 0);
}

// Destroying the driver while six jobs are held must block until they end, send no report and hand
// over no strokes.
TEST_F(DecodeDriverTest, DeletingTheDriverWhileJobsRunWaitsForThemWithoutReporting)
{
    plan.decodeGate.HoldAll();
    auto driver = Driver(MakeFile(MakeFakeInstrument(6)));
    ASSERT_EQ(driver->DecodeAsync(&attributes, &strokes), EResult::eSuccess);
    ASSERT_TRUE(WaitFor([&] { return plan.decodeGate.Waiting() >= 1; }));
    {
        CLater release(200ms, [&] { plan.decodeGate.ReleaseAll(); });
        // reset returns only after the gate opens 200 ms later and the jobs finish, so no stroke
        // job is active right after it.
        driver.reset();
        EXPECT_EQ(plan.activeStrokes.load(), 0);
    }
    Settle();
    EXPECT_TRUE(notify.results.empty());
    EXPECT_TRUE(strokes.empty());
}
