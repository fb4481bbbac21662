// The multi-threaded encode driver with the stand-in codec: the container it
// writes, the result codes and their texts, progress and statistics, the one
// report of every run, and that no failure leaves a partial file or touches an
// earlier result.
#include "FakeCodec.h"
#include "PipelineTestUtil.h"

#include "Brask/FileStream/BINFileStream.h"
#include "Brask/FileStream/MetaData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <wx/thread.h>

using namespace PipelineTest;
using namespace Brask::Codec;
using namespace Brask::Codec::Util;
using namespace std::chrono_literals;
using VektoraTest::CScratchDir;
using VektoraTest::ReadFileBytes;
using VektoraTest::WriteFileBytes;

namespace {

// These bytes stand at the target path before a run. Tests compare the path against them
// afterwards to show that a failed or rejected run leaves that file untouched, byte for byte.
const std::vector<uint8_t> kEarlierResult = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};

// Decoded strokes as the decode driver hands them over.
struct SDecoded {
    SFakeInstrument instrument;
    CAttributes attributes;
    CStrokeIOVector strokes;

    // Builds the attributes and stroke list the way the decode driver delivers them: one common
    // record with the source's revision, an optional category record, and a map with a single zone
    // and one stroke entry per source stroke. Each source stroke also gets one CStrokeIO whose
    // sample stream holds that stroke's samples and loop points.
    explicit SDecoded(const SFakeInstrument& source, bool withCategory = true) : instrument(source)
    {
        SCommonAttributes& common = attributes.AddCommon();
        common.SetRevision(source.revision);
        common.SetName("Grand", "", "", false);
        if (withCategory) {
            SCategoryAttributes* category = attributes.AddCategory();
            // The packed source category keeps the main category in its upper 16 bits and the sub
            // category in its low byte. For example, 0x00080001 splits into main 8 and sub 1, the
            // same packing the header check expects back.
            category->mainCategory = static_cast<int>(source.category >> 16);
            category->subCategory = static_cast<uint8_t>(source.category & 0xFF);
        }
        SMapAttributes& map = attributes.AddMap();
        map.AddZone(SMapAttributes::SZoneParams(60));
        for (const SFakeStroke& s : source.strokes) {
            map.AddStroke(SMapAttributes::SStrokeParams(static_cast<int>(s.id)));
            auto* strokeAttr = new SStrokeAttributes;
            strokeAttr->SetID(static_cast<int>(s.id));
            strokeAttr->EnableLoop(s.loop);
            auto* samples = new CSmpStreamMemory;
            samples->Write(s.samples.data(), static_cast<unsigned>(s.samples.size()));
            SSmpAttributes smp;
            smp.sampleRate = static_cast<int32_t>(s.rate);
            smp.channelCnt = static_cast<int32_t>(s.channels);
            smp.srcBitDepth = 14;
            smp.secondStart = s.secondStart;
            smp.loopBegin = s.loopBegin;
            smp.loopEnd = s.loopEnd;
            samples->SetAttributes(smp);
            strokes.push_back(std::make_unique<CStrokeIO>(strokeAttr, samples, true));
        }
    }
};

class EncodeDriverTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Held workers are released before the driver is destroyed, because destroying it waits
        // for running jobs and would otherwise block forever. The count check then proves that no
        // encoder outlives its driver.
        plan.encodeGate.ReleaseAll();
        driver.reset();
        EXPECT_EQ(plan.liveEncoders.load(), 0);
    }

    std::unique_ptr<CFakeEncodeBundle> Driver(const std::string& path)
    {
        // The recorder is passed for both of the last two arguments, so whatever the driver
        // reports through either one lands in a single object.
        return std::make_unique<CFakeEncodeBundle>(plan, SCodec(3, 2), W(path), recorder, recorder);
    }

    // Runs a whole encoding; the driver stays for GetDetails.
    EResult Encode(const SDecoded& input, const std::string& path)
    {
        driver = Driver(path);
        const EResult started = driver->EncodeAsync(input.attributes, input.strokes);
        // A start failure is returned as is, without waiting, because such failures come back from
        // EncodeAsync directly and produce no report.
        if (started != EResult::eSuccess)
            return started;
        EXPECT_TRUE(WaitFor([&] { return !recorder.results.empty(); }));
        // The pause after the first report gives a second, unwanted report time to arrive, so the
        // size check can catch it.
        Settle(60ms);
        EXPECT_EQ(recorder.results.size(), 1u);
        // -99 matches none of the result codes the tests expect, so a missing report fails any
        // comparison instead of passing as a valid code.
        return recorder.results.empty() ? static_cast<EResult>(-99) : recorder.results[0];
    }

    CScratchDir scratch;
    SFakePlan plan;
    CEncodeRecorder recorder;
    std::unique_ptr<CFakeEncodeBundle> driver;
};

} // namespace

TEST(EncodeResultText, EveryValueHasItsText)
{
    // Codes 10, 16, 20 and -1 lie outside the named results and fall back to the generic text.
    // This checks that the lookup handles gaps and negative values, not just the listed codes.
    const std::pair<int, const char*> table[] = {
        {0, "Encoding succeeded"},
        {1, "Encoding failed"},
        {2, "Encoding failed: Unable to open file"},
        {3, "Unknown encoding failure"},
        {4, "Encoding failed to expand"},
        {5, "Encoding failed: Bandwidth too low"},
        {6, "Encoding failed: Multiple samples in zone"},
        {7, "Encoding cancelled by user"},
        {8, "Encoding failed: File is up to date"},
        {9, "Encoding failed: Invalid loop settings"},
        {10, "Unknown encoding failure"},
        {16, "Unknown encoding failure"},
        {17, "Encoding failed: Result rejected"},
        {18, "Encoding failed: More than 255 zones"},
        {19, "Encoding failed: Meta fill over 256 MiB"},
        {20, "Unknown encoding failure"},
        {-1, "Unknown encoding failure"},
    };
    for (const auto& [value, text] : table)
        EXPECT_EQ(S(CEncodeMultiThreaded::GetErrorText(static_cast<EResult>(value))), text) << value;
}

TEST(EncodeResultText, EncoderExceptionsTranslate)
{
    // Each pair maps an encoder exception to a result code. Read through the text table: 0 gives
    // the expand failure, 1 bandwidth too low, 2 cancelled, 3 and 4 invalid loop, 7 the zone
    // limit, 8 the meta fill limit, and 5, 6, 9 and -1 the plain failure.
    const std::pair<int, int> table[] = {{0, 4}, {1, 5},  {2, 7},  {3, 9}, {4, 9}, {5, 1},
                                         {6, 1}, {7, 18}, {8, 19}, {9, 1}, {-1, 1}};
    for (const auto& [value, result] : table) {
        EXPECT_EQ(
            static_cast<int>(CEncodeMultiThreaded::TranslateException(static_cast<CSmpEncode::EException>(value))),
            result)
            << value;
    }
}

TEST_F(EncodeDriverTest, WritesAVersionZeroContainerWithTheInstrumentsIdentity)
{
    const SDecoded input(MakeFakeInstrument(3));
    const std::string path = scratch.File("Grand.vsmp3");
    ASSERT_EQ(Encode(input, path), EResult::eSuccess);

    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    ASSERT_GE(bytes.size(), 26u);
    // The top byte is cast before the 24-bit shift so the value never shifts into the sign bit of
    // a promoted int. The lower three bytes fit in an int after promotion.
    auto le32 = [&](size_t at) {
        return static_cast<uint32_t>(bytes[at]) | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
            static_cast<uint32_t>(bytes[at + 3]) << 24;
    };
    EXPECT_EQ(std::memcmp(bytes.data(), "QBIN", 4), 0);
    EXPECT_EQ(le32(4), 0u) << "header version";
    EXPECT_EQ(std::memcmp(bytes.data() + 8, "vsmp", 4), 0);
    // Bank and entry are two little-endian 16-bit fields, both expected to be all ones.
    EXPECT_EQ(bytes[12] | bytes[13] << 8, 0xFFFF) << "bank";
    EXPECT_EQ(bytes[14] | bytes[15] << 8, 0xFFFF) << "entry";
    EXPECT_EQ(le32(16), 0x00080001u) << "category Piano, sub 1";
    EXPECT_EQ(le32(20), 302u) << "content version 300 + revision 2";

    SFakeInstrument written;
    ASSERT_TRUE(ReadFakeFile(path, &written)) << "payload and check values";
    ASSERT_EQ(written.strokes.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(written.strokes[i].samples, input.instrument.strokes[i].samples);
    EXPECT_EQ(ListDir(scratch.Path()), std::vector<std::string>{"Grand.vsmp3"}) << "no temporary file left";
}

TEST_F(EncodeDriverTest, AnInstrumentWithoutCategoryGetsTheNoneValue)
{
    const SDecoded input(MakeFakeInstrument(1), false);
    const std::string path = scratch.File("Grand.vsmp3");
    ASSERT_EQ(Encode(input, path), EResult::eSuccess);
    Brask::FileStream::CMetaData meta;
    Brask::FileStream::CBINFileInputStream in(W(path), meta, Brask::FileStream::eVerifyOnOpen);
    ASSERT_EQ(in.GetResult(), 0);
    // Without a category record, the header's category field holds all ones instead of a packed
    // main and sub category.
    EXPECT_EQ(in.GetHeader().category, 0xFFFFFFFFu);
}

TEST_F(EncodeDriverTest, ReportsProgressPerStrokeAndOneCompletion)
{
    const SDecoded input(MakeFakeInstrument(3));
    ASSERT_EQ(Encode(input, scratch.File("Grand.vsmp3")), EResult::eSuccess);
    // Progress is the whole percentage of strokes done. After 1, 2 and 3 of 3 strokes, 100/3
    // truncates to 33, 200/3 to 66, and then 100; no other values appear.
    EXPECT_EQ(recorder.progress, (std::vector<unsigned>{33, 66, 100}));
}

TEST_F(EncodeDriverTest, AnOutputThatCannotBeCreatedFailsAtOnceAndLeavesNothing)
{
    WriteFileBytes(scratch.File("file"), {1});
    const SDecoded input(MakeFakeInstrument(2));
    // One path lies under a directory that does not exist, the other under an ordinary file used
    // as if it were a directory. Both must fail synchronously with eCannotOpen.
    for (const std::string& path : {scratch.File("missing/Grand.vsmp3"), scratch.File("file/Grand.vsmp3")}) {
        driver = Driver(path);
        EXPECT_EQ(driver->EncodeAsync(input.attributes, input.strokes), EResult::eCannotOpen) << path;
    }
    Settle();
    // A failure returned from EncodeAsync is never also reported later. Nothing, not even a
    // temporary file, is created beside the blocking file.
    EXPECT_TRUE(recorder.results.empty());
    EXPECT_EQ(ListDir(scratch.Path()), std::vector<std::string>{"file"});
}

TEST_F(EncodeDriverTest, AFailedStrokeRemovesThePartialFileAndKeepsAnEarlierResult)
{
    const std::string path = scratch.File("Grand.vsmp3");
    WriteFileBytes(path, kEarlierResult);
    // The stroke keyed 2 throws exception 4, which TranslateException maps to the invalid loop
    // result.
    plan.encodeStrokeThrow[2] = 4;
    const SDecoded input(MakeFakeInstrument(4));
    const EResult result = Encode(input, path);
    EXPECT_EQ(result, EResult::eInvalidLoop);
    EXPECT_EQ(S(CEncodeMultiThreaded::GetErrorText(result)), "Encoding failed: Invalid loop settings");
    EXPECT_EQ(ReadFileBytes(path), kEarlierResult);
    EXPECT_EQ(ListDir(scratch.Path()), std::vector<std::string>{"Grand.vsmp3"});
    SDetails details;
    // A nonzero value is planted first, so the zero that follows proves GetDetails overwrites the
    // field instead of leaving it as it was.
    details.consumedBytes = 5;
    driver->GetDetails(&details);
    EXPECT_EQ(details.consumedBytes, 0u) << "statistics of a disposed run are zero";
    EXPECT_EQ(details.fltOrderCnt, 0u);
}

TEST_F(EncodeDriverTest, AFailedBeginIsTranslatedAndLeavesNothing)
{
    const std::string path = scratch.File("Grand.vsmp3");
    WriteFileBytes(path, kEarlierResult);
    const SDecoded input(MakeFakeInstrument(2));
    const std::pair<int, EResult> table[] = {
        {0, EResult::eExpandFailed}, {1, EResult::eBandwidthTooLow}, {2, EResult::eCancelled},
        {3, EResult::eInvalidLoop},  {5, EResult::eFailed},          {SFakePlan::kOtherException, EResult::eFailed},
    };
    // Each pass builds a fresh driver, destroying the previous one. A failed begin returns its
    // translated code from EncodeAsync, and the earlier result must still be the only file.
    // kOtherException is a throw that is not an encoder exception, and it still maps to eFailed.
    for (const auto& [thrown, expected] : table) {
        plan.encodeBeginThrow = thrown;
        driver = Driver(path);
        EXPECT_EQ(driver->EncodeAsync(input.attributes, input.strokes), expected) << thrown;
        EXPECT_EQ(ReadFileBytes(path), kEarlierResult);
        EXPECT_EQ(ListDir(scratch.Path()), std::vector<std::string>{"Grand.vsmp3"});
    }
    Settle();
    // Failures from begin come back only as return values, so none of the passes reports
    // asynchronously.
    EXPECT_TRUE(recorder.results.empty());
}

TEST_F(EncodeDriverTest, AFailedAssemblyLeavesNoPartialFileAndKeepsAnEarlierResult)
{
    const std::string path = scratch.File("Grand.vsmp3");
    WriteFileBytes(path, kEarlierResult);
    // Exception 5 translates to eFailed, so the run's single report is the plain failure. The
    // earlier file must survive even though the end step produced output before it failed.
    plan.encodeEndThrow = 5;
    plan.encodeEndFailureBytes = 5000; // more than one stream window
    const SDecoded input(MakeFakeInstrument(3));
    EXPECT_EQ(Encode(input, path), EResult::eFailed);
    EXPECT_EQ(ReadFileBytes(path), kEarlierResult);
    EXPECT_EQ(ListDir(scratch.Path()), std::vector<std::string>{"Grand.vsmp3"});
}

TEST_F(EncodeDriverTest, ASuccessfulEncodingReplacesAnEarlierResult)
{
    const std::string path = scratch.File("Grand.vsmp3");
    WriteFileBytes(path, kEarlierResult);
    const SDecoded input(MakeFakeInstrument(2));
    ASSERT_EQ(Encode(input, path), EResult::eSuccess);
    SFakeInstrument written;
    // A successful read proves the earlier seven bytes are gone and a complete, readable container
    // stands in their place.
    EXPECT_TRUE(ReadFakeFile(path, &written));
    EXPECT_EQ(ListDir(scratch.Path()), std::vector<std::string>{"Grand.vsmp3"});
}

// What a bundle's check saw of the file it was asked about.
struct SCheckSeen {
    std::vector<std::string> checked; // the files it was asked about
    // True only if the file under check already decodes to all three strokes.
    bool completeWhenChecked = false;
    bool sameThroughTheFile = false; // read through the part file, the bytes are the named file's
    bool bytesAsWritten = false;     // the bytes handed over are the file's, exactly
    // The target path's bytes at check time, showing whether the earlier result had already been
    // replaced.
    std::vector<uint8_t> resultWhenChecked;
};

TEST_F(EncodeDriverTest, ACheckSeesTheCompleteFileBeforeItReplacesTheResult)
{
    const std::string path = scratch.File("Grand.vsmp3");
    const SDecoded input(MakeFakeInstrument(3));
    // "throw": the check itself fails.
    for (const std::string verdict : {"", "rejected for a reason", "throw"}) {
        SCOPED_TRACE(verdict);
        WriteFileBytes(path, kEarlierResult);
        recorder.results.clear();
        SCheckSeen seen;
        // The check receives the temporary file and the bytes the driver says it wrote. It reads
        // the file both by its path and through the handle the part file opens, so the test can
        // compare all three views.
        auto check = [&](const Brask::FileSystem::CPartFile& file, const std::vector<uint8_t>& asWritten) {
            const std::string part = S(file.GetPath());
            seen.checked.push_back(part);
            SFakeInstrument written;
            seen.completeWhenChecked = ReadFakeFile(part, &written) && written.strokes.size() == 3;
            FILE* through = file.OpenForReading();
            std::vector<uint8_t> bytes;
            // If the file cannot be opened, the loop reads nothing, and sameThroughTheFile stays
            // false because bytes is empty.
            for (int c; through && (c = std::fgetc(through)) != EOF;)
                bytes.push_back(static_cast<uint8_t>(c));
            if (through)
                std::fclose(through);
            seen.sameThroughTheFile = !bytes.empty() && bytes == ReadFileBytes(part);
            seen.bytesAsWritten = asWritten == bytes;
            seen.resultWhenChecked = ReadFileBytes(path);
            if (verdict == "throw")
                throw std::runtime_error("the check itself failed");
            return wxString(verdict);
        };
        auto bundle = std::make_unique<CFakeEncodeBundle>(plan, SCodec(3, 2), W(path), recorder, recorder, check);
        ASSERT_EQ(bundle->EncodeAsync(input.attributes, input.strokes), EResult::eSuccess);
        ASSERT_TRUE(WaitFor([&] { return !recorder.results.empty(); }));
        Settle(60ms);
        ASSERT_EQ(recorder.results.size(), 1u);
        ASSERT_EQ(seen.checked.size(), 1u);
        EXPECT_NE(seen.checked[0], path) << "checked under its temporary name";
        EXPECT_TRUE(seen.completeWhenChecked);
        EXPECT_TRUE(seen.sameThroughTheFile);
        EXPECT_TRUE(seen.bytesAsWritten);
        EXPECT_EQ(seen.resultWhenChecked, kEarlierResult) << "the earlier result is still in place";
        if (verdict.empty()) {
            EXPECT_EQ(recorder.results[0], EResult::eSuccess);
            EXPECT_EQ(bundle->GetRejection(), "");
            SFakeInstrument written;
            EXPECT_TRUE(ReadFakeFile(path, &written));
        } else {
            EXPECT_EQ(recorder.results[0], EResult::eResultRejected);
            // A throwing check counts as a rejection whose reason is the exception's message. The
            // earlier result stays in place, exactly as with a plain rejection.
            EXPECT_EQ(S(bundle->GetRejection()), verdict == "throw" ? "the check itself failed" : verdict);
            EXPECT_EQ(ReadFileBytes(path), kEarlierResult);
        }
        EXPECT_EQ(ListDir(scratch.Path()), std::vector<std::string>{"Grand.vsmp3"});
    }
}

TEST_F(EncodeDriverTest, DetailsGiveSharesOfTheCountedBlocks)
{
    // Forty blocks for the single stroke. Orders are 2 for blocks 0 to 9 and 5 for blocks 10 to
    // 39, giving 25% and 75%. Widths are 16 for blocks 0 to 19, 3 for 20 to 29 and 12 for 30 to
    // 39, so only 20 blocks are counted and widths 3 and 12 each get 50%.
    for (int i = 0; i < 40; ++i) {
        CProgress::SBlockStats block;
        block.filterOrder = i < 10 ? 2 : 5;
        block.bitWidth = i < 20 ? 16 : (i < 30 ? 3 : 12); // width 16 is not counted
        block.density = 2.0 + i;
        plan.blockStatsPerStroke.push_back(block);
    }
    const SDecoded input(MakeFakeInstrument(1));
    ASSERT_EQ(Encode(input, scratch.File("Grand.vsmp3")), EResult::eSuccess);

    SDetails details;
    driver->GetDetails(&details);
    // Consumed bytes are four per sample value of the one stroke, and compression is produced over
    // consumed, in percent.
    const uint32_t consumed = static_cast<uint32_t>(input.instrument.strokes[0].samples.size() * 4);
    EXPECT_EQ(details.consumedBytes, consumed);
    EXPECT_EQ(details.producedBytes, FakePayload(input.instrument).size());
    EXPECT_DOUBLE_EQ(details.compression, details.producedBytes * 100.0 / consumed);
    EXPECT_DOUBLE_EQ(details.minCodingDensity, 2.0);
    // Densities run from 2.0 + 0 to 2.0 + 39, so the extremes are 2.0 and 41.0.
    EXPECT_DOUBLE_EQ(details.maxCodingDensity, 41.0);
    ASSERT_EQ(details.fltOrderCnt, 8u);
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_DOUBLE_EQ(details.fltOrderShare[i], i == 2 ? 25.0 : (i == 5 ? 75.0 : 0.0)) << i;
    ASSERT_EQ(details.bitWidthCnt, 15u);
    for (unsigned i = 0; i < 15; ++i)
        EXPECT_DOUBLE_EQ(details.bitWidthShare[i], i == 2 || i == 11 ? 50.0 : 0.0) << i;
}

TEST_F(EncodeDriverTest, DetailsWithoutCountedBlocksHaveSharesOfZero)
{
    const SDecoded input(MakeFakeInstrument(1));
    ASSERT_EQ(Encode(input, scratch.File("Grand.vsmp3")), EResult::eSuccess);
    SDetails details;
    driver->GetDetails(&details);
    EXPECT_EQ(details.fltOrderCnt, 8u);
    EXPECT_EQ(details.bitWidthCnt, 15u);
    // With no block statistics planned there is nothing to divide by. Every share slot up to
    // kMaxShares reads zero, while the counts still announce 8 orders and 15 widths.
    for (unsigned i = 0; i < SDetails::kMaxShares; ++i) {
        EXPECT_EQ(details.fltOrderShare[i], 0.0);
        EXPECT_EQ(details.bitWidthShare[i], 0.0);
    }
}

TEST_F(EncodeDriverTest, AnInstrumentWithoutStrokesWritesAValidFileOnce)
{
    // A run with no strokes has no worker job to finish. It must still produce exactly one success
    // report, delivered after EncodeAsync returns, and a container that reads back with an empty
    // stroke list.
    const SDecoded input(MakeFakeInstrument(0));
    const std::string path = scratch.File("Grand.vsmp3");
    driver = Driver(path);
    ASSERT_EQ(driver->EncodeAsync(input.attributes, input.strokes), EResult::eSuccess);
    EXPECT_TRUE(recorder.results.empty()) << "never from inside EncodeAsync";
    ASSERT_TRUE(WaitFor([&] { return !recorder.results.empty(); }));
    Settle();
    EXPECT_EQ(recorder.results, std::vector<EResult>{EResult::eSuccess});
    SFakeInstrument written;
    ASSERT_TRUE(ReadFakeFile(path, &written));
    EXPECT_TRUE(written.strokes.empty());
}

TEST_F(EncodeDriverTest, NoWorkerStartedFailsAtOnceWithoutReport)
{
    const std::string path = scratch.File("Grand.vsmp3");
    WriteFileBytes(path, kEarlierResult);
    // Starting from worker 0, every thread start fails, so no job ever runs and EncodeAsync itself
    // returns eThreadStartFailed. That code has no text of its own and falls back to the generic
    // one.
    plan.encodeThreadFailFrom = 0;
    const SDecoded input(MakeFakeInstrument(3));
    driver = Driver(path);
    const EResult result = driver->EncodeAsync(input.attributes, input.strokes);
    EXPECT_EQ(result, EResult::eThreadStartFailed);
    EXPECT_EQ(S(CEncodeMultiThreaded::GetErrorText(result)), "Unknown encoding failure");
    // The longer pause gives any late report time to arrive, so the empty list proves the
    // synchronous failure is not also reported.
    Settle(200ms);
    EXPECT_TRUE(recorder.results.empty());
    EXPECT_EQ(ReadFileBytes(path), kEarlierResult);
    EXPECT_EQ(ListDir(scratch.Path()), std::vector<std::string>{"Grand.vsmp3"});
}

TEST_F(EncodeDriverTest, AWorkerFailingToStartLaterIsReportedOnceByTheAbort)
{
    // The first worker starts and the second fails, so EncodeAsync has already succeeded. The run
    // is then aborted, and its one report carries eThreadStartFailed, with no output or temporary
    // file left.
    plan.encodeThreadFailFrom = 1;
    const SDecoded input(MakeFakeInstrument(3));
    const std::string path = scratch.File("Grand.vsmp3");
    EXPECT_EQ(Encode(input, path), EResult::eThreadStartFailed);
    Settle(200ms);
    EXPECT_EQ(recorder.results.size(), 1u);
    EXPECT_TRUE(ListDir(scratch.Path()).empty());
}

TEST_F(EncodeDriverTest, QuitCancelsTheRun)
{
    plan.encodeGate.HoldAll();
    const SDecoded input(MakeFakeInstrument(3));
    driver = Driver(scratch.File("Grand.vsmp3"));
    ASSERT_EQ(driver->EncodeAsync(input.attributes, input.strokes), EResult::eSuccess);
    // Quit is called only once a job is held at the gate, so cancellation hits a run in progress.
    // Releasing the gate afterwards lets the held job end, and the single report arrives as
    // eCancelled.
    ASSERT_TRUE(WaitFor([&] { return plan.encodeGate.Waiting() >= 1; }));
    driver->Quit();
    plan.encodeGate.ReleaseAll();
    ASSERT_TRUE(WaitFor([&] { return !recorder.results.empty(); }));
    Settle();
    EXPECT_EQ(recorder.results, std::vector<EResult>{EResult::eCancelled});
    EXPECT_TRUE(ListDir(scratch.Path()).empty());
}

TEST_F(EncodeDriverTest, DeletingTheDriverWhileJobsRunWaitsAndRemovesThePartialFile)
{
    const std::string path = scratch.File("Grand.vsmp3");
    WriteFileBytes(path, kEarlierResult);
    plan.encodeGate.HoldAll();
    const SDecoded input(MakeFakeInstrument(5));
    driver = Driver(path);
    ASSERT_EQ(driver->EncodeAsync(input.attributes, input.strokes), EResult::eSuccess);
    ASSERT_TRUE(WaitFor([&] { return plan.encodeGate.Waiting() >= 1; }));
    EXPECT_EQ(ListDir(scratch.Path()).size(), 2u) << "the result is written beside the earlier one";
    {
        // The release fires from another thread after 200 ms, while reset blocks waiting for the
        // held jobs; without it, reset would never return. When reset returns, no stroke is still
        // active, and no report follows the driver's destruction.
        CLater release(200ms, [&] { plan.encodeGate.ReleaseAll(); });
        driver.reset();
        EXPECT_EQ(plan.activeStrokes.load(), 0);
    }
    Settle();
    EXPECT_TRUE(recorder.results.empty());
    EXPECT_EQ(ReadFileBytes(path), kEarlierResult);
    EXPECT_EQ(ListDir(scratch.Path()), std::vector<std::string>{"Grand.vsmp3"});
}

TEST_F(EncodeDriverTest, TheOutputDoesNotDependOnTheOrderTheStrokesEndIn)
{
    // Holding two jobs at once needs two workers; with only one, the wait for two waiting jobs
    // could never succeed.
    if (Brask::Thread::CThreadHandler::S_GetMaximum(Brask::Thread::eThreadCntPerCPU, wxThread::GetCPUCount()) < 2)
        GTEST_SKIP() << "needs two worker threads";
    const SDecoded input(MakeFakeInstrument(6));
    const std::string first = scratch.File("first.vsmp3");
    ASSERT_EQ(Encode(input, first), EResult::eSuccess);

    recorder.results.clear();
    // The first run encoded in natural order. This run holds the jobs keyed 1 and 2, releases 2,
    // and only after a pause releases 1, so the later job finishes first. The two files must still
    // match byte for byte.
    plan.encodeGate.Hold(1);
    plan.encodeGate.Hold(2);
    const std::string second = scratch.File("second.vsmp3");
    driver = Driver(second);
    ASSERT_EQ(driver->EncodeAsync(input.attributes, input.strokes), EResult::eSuccess);
    ASSERT_TRUE(WaitFor([&] { return plan.encodeGate.Waiting() == 2; }));
    plan.encodeGate.Release(2);
    Settle(50ms);
    plan.encodeGate.Release(1);
    ASSERT_TRUE(WaitFor([&] { return !recorder.results.empty(); }));
    EXPECT_EQ(recorder.results, std::vector<EResult>{EResult::eSuccess});
    EXPECT_EQ(ReadFileBytes(first), ReadFileBytes(second));
}
