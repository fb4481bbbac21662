// The decode driver's stroke jobs and their views of the input: a job gets its
// view when it starts and gives it back when it has ended, so that a map
// listing a great many strokes does not cost a window per listed stroke before
// a single stroke has proven to be there.
#include "FakeCodec.h"
#include "PipelineTestUtil.h"

#include "Brask/Thread/ThreadHandler.h"

#include <gtest/gtest.h>

#include <wx/thread.h>

#include <algorithm>

using namespace PipelineTest;
using namespace Brask::Codec;
using namespace Brask::Codec::Util;

namespace {

// The driver with its jobs in view.
class CJobView : public CFakeDecodeBundle {
public:
    using CDecodeMultiThreaded::GetJob;
    using CDecodeMultiThreaded::GetStrokeCnt;
    using CFakeDecodeBundle::CFakeDecodeBundle;
};

} // namespace

TEST(DecodeInputView, AJobHoldsItsViewOnlyWhileItRuns)
{
    VektoraTest::CScratchDir scratch;
    SFakePlan plan;
    CDecodeRecorder notify;
    CAttributes attributes;
    CStrokeIOVector strokes;
    const std::string path = scratch.File("Kit.vsmp");
    const SFakeInstrument instrument = MakeFakeInstrument(40);
    WriteFakeFile(path, instrument);

    auto driver = std::make_unique<CJobView>(plan, W(path), notify);
    plan.decodeGate.HoldAll(); // every started job stays at work
    ASSERT_EQ(driver->DecodeAsync(&attributes, &strokes), EResult::eSuccess);
    ASSERT_EQ(driver->GetStrokeCnt(), 40u);
    const int maxThreads =
        Brask::Thread::CThreadHandler::S_GetMaximum(Brask::Thread::eThreadCntPerCPU, wxThread::GetCPUCount());
    const int running = std::min(maxThreads, 40);
    ASSERT_TRUE(WaitFor([&] { return plan.activeStrokes.load() == running; }));
    Settle();
    // The running jobs have their views, the jobs not yet started none.
    for (unsigned i = 0; i < 40; ++i)
        EXPECT_EQ(driver->GetJob(i)->HasInput(), static_cast<int>(i) < running) << "job " << i;

    plan.decodeGate.ReleaseAll();
    ASSERT_TRUE(WaitFor([&] { return !notify.results.empty(); }));
    Settle();
    ASSERT_EQ(notify.results, std::vector<EResult>{EResult::eSuccess});
    ASSERT_EQ(strokes.size(), 40u);
    for (unsigned i = 0; i < 40; ++i)
        EXPECT_FALSE(driver->GetJob(i)->HasInput()) << "job " << i;
    for (size_t i = 0; i < strokes.size(); ++i)
        EXPECT_EQ(strokes[i]->GetSmpStream()->GetLength(), instrument.strokes[i].samples.size());
}

TEST(DecodeInputView, AJobWithoutAViewFailsInsteadOfReadingNothing)
{
    class CNoDecode : public CSmpDecode {
    public:
        void DecodeBegin(const CBinStream&, CAttributes*) override {}
        void DecodeStroke(unsigned, const CBinStream&, SStrokeAttributes*, CSmpStream*) override { ++calls; }
        void DecodeEnd(const CBinStream&, CAttributes*) override {}
        int calls = 0;
    } decoder;
    CDecodeData job(decoder, 1, nullptr);

    class CRun : public CDecodeStrokeThread {
    public:
        using CDecodeStrokeThread::CDecodeStrokeThread;
        using CDecodeStrokeThread::Decode;
    } run(job);
    EXPECT_FALSE(run.Decode());
    EXPECT_EQ(job.GetNativeResult(), EResult::eFailed);
    EXPECT_EQ(decoder.calls, 0);
}
