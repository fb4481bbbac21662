// The process's stop request (Ctrl-C on the command line, the window closing):
// every long step ends early as a failure while it is made, and works again
// once it is withdrawn.
#include "Brask/Codec/Util/InstrumentIO.h"
#include "Brask/FileSystem/FileCollection.h"
#include "Brask/Thread/StopRequest.h"
#include "Brask/Transcode/Verifier.h"
#include "common/InstrumentFactory.h"
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Brask::Codec;

// kF2 is the format the payload and the file are written in; the encode step writes kF3, a
// different format.
const SCodec kF2(Pexa::VektSmp::kFormat2, Pexa::VektSmp::kMetricFreescale);
const SCodec kF3(Pexa::VektSmp::kFormat3, Pexa::VektSmp::kMetricSharc);

// Each test gets a fresh scratch folder holding sub/a.vsmp, plus the same instrument in memory and
// as encoded bytes, so every step has its input ready.
class StopRequest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two strokes of the same shape, 5000 frames each.
        VektoraTest::SStrokeShape shape;
        shape.frames = 5000;
        VektoraTest::SynthesizeInstrument({shape, shape}, m_instrument);
        m_payload = VektoraTest::EncodeInstrument(m_instrument, kF2);
        // The file sits in a subfolder, so collecting the scratch folder must descend into it; the
        // collect step expects exactly one file.
        fs::create_directory(m_dir.File("sub"));
        m_file = m_dir.File("sub/a.vsmp");
        VektoraTest::WriteInstrumentFile(m_file, m_instrument, kF2);
    }
    // The stop request is process-wide, so it is withdrawn after every test; otherwise a failed
    // expectation would leave later tests stopped.
    void TearDown() override { Brask::Thread::ClearStopRequest(); }

    // Every step once; true for each that succeeded.
    std::vector<bool> RunEveryStep() const
    {
        // Results in step order: collect, read, decode, encode, compare; a false names its step by
        // position.
        std::vector<bool> ok;
        wxArrayString dropped;
        dropped.Add(VektoraTest::PathText(m_dir.Path()));
        ok.push_back(Brask::FileSystem::CFileCollection::S_Create(dropped)->GetCnt() == 1);
        Util::SInstrument read;
        ok.push_back(Util::ReadInstrument(VektoraTest::PathText(m_file), read) == Util::EResult::eSuccess);
        Util::SInstrument decoded;
        ok.push_back(Util::DecodeInstrument(m_payload.data(), static_cast<int>(m_payload.size()), "Test_Kit_One 1.3",
                                            decoded) == Util::EResult::eSuccess);
        CBinStreamMemory encoded;
        ok.push_back(Util::EncodeInstrument(kF3, *m_instrument.attributes, m_instrument.GetStrokeIO(), encoded) ==
                     Util::EResult::eSuccess);
        // Comparing strokes with themselves yields an empty difference list unless the stop ends
        // the comparison.
        ok.push_back(Brask::Transcode::CompareStrokes(m_instrument.GetStrokeIO(), m_instrument.GetStrokeIO()).empty());
        return ok;
    }

    VektoraTest::CScratchDir m_dir;
    VektoraTest::SInstrumentData m_instrument;
    std::vector<uint8_t> m_payload;
    std::string m_file;
};

TEST_F(StopRequest, EndsEveryLongStepAndIsWithdrawnForTheNextWork)
{
    // Collecting, loading with the check values, decoding, encoding, comparing.
    const std::vector<bool> all(5, true);
    const std::vector<bool> none(5, false);
    // Baseline: all five steps pass before the request, so a false later comes from the stop.
    EXPECT_EQ(RunEveryStep(), all);
    Brask::Thread::RequestStop();
    EXPECT_TRUE(Brask::Thread::IsStopRequested());
    // While the request stands, each of the five steps fails.
    EXPECT_EQ(RunEveryStep(), none);
    // Withdrawing the request restores normal work on the same fixture data.
    Brask::Thread::ClearStopRequest();
    EXPECT_EQ(RunEveryStep(), all);
}

TEST_F(StopRequest, StopsADecodeAsAStrokeFailure)
{
    Brask::Thread::RequestStop();
    Util::SInstrument decoded;
    Util::SCodecFailure failure;
    EXPECT_NE(Util::DecodeInstrument(m_payload.data(), static_cast<int>(m_payload.size()), "Test_Kit_One 1.3", decoded,
                                     &failure),
              Util::EResult::eSuccess);
    // The failure record places the stop at the stroke step.
    EXPECT_EQ(failure.step, Util::SCodecFailure::EStep::eStroke);
    CBinStreamMemory encoded;
    // Encoding reports the stop as eCancelled rather than a general failure.
    EXPECT_EQ(Util::EncodeInstrument(kF3, *m_instrument.attributes, m_instrument.GetStrokeIO(), encoded),
              Util::EResult::eCancelled);
}

} // namespace
