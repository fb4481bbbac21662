// Stopping `convert` in the middle of a file: Ctrl-C while a large instrument
// is decoded ends the program quickly with status 130, leaves no part file and
// keeps the earlier result; a second Ctrl-C ends it at once, also while the
// result is being written.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CliRunner.h"
#include "CliTestSupport.h"
#include "common/InstrumentFactory.h"
#include "common/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace VektoraCliTest;
using VektoraTest::CScratchDir;

const std::vector<uint8_t> kEarlierResult = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};

// The folder holds a part file (a hidden name).
bool HasHiddenFile(const std::string& dir)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error))
        if (entry.path().filename().string()[0] == '.')
            return true;
    return false;
}

class ConvertInterrupt : public ::testing::Test {
protected:
    // A small demo file, then a large instrument of four long stereo strokes of
    // noise (format 2) with an earlier result of its own. The seconds its
    // encoding took measure this build's speed: converting it takes longer
    // (decode, encode, decode again).
    void SetUp() override
    {
        m_small = m_dir.File("small.vsmp");
        fs::copy_file(fs::path(DemoDir()) / DemoFiles().front(), m_small);
        VektoraTest::SStrokeShape shape;
        shape.frames = 400000;
        shape.channels = 2;
        shape.amplitude = -1;
        VektoraTest::SInstrumentData instrument;
        VektoraTest::SynthesizeInstrument(std::vector<VektoraTest::SStrokeShape>(4, shape), instrument);
        m_large = m_dir.File("large.vsmp");
        const auto start = std::chrono::steady_clock::now();
        VektoraTest::WriteInstrumentFile(
            m_large, instrument, Brask::Codec::SCodec(Pexa::VektSmp::kFormat2, Pexa::VektSmp::kMetricFreescale));
        m_encodeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        fs::create_directory(m_dir.File("vsmp3"));
        VektoraTest::WriteFileBytes(m_dir.File("vsmp3/large.vsmp3"), kEarlierResult);
    }

    // What every interrupted run leaves: status 130 and the text, the small
    // file's result, no part file, the earlier result of the large one.
    void ExpectStoppedCleanly(const SRun& r) const
    {
        ASSERT_EQ(r.signal, 0) << "no crash, and no death by the signal";
        EXPECT_EQ(r.status, 130) << r.err;
        EXPECT_TRUE(Contains(r.err, "vektora-cli: interrupted\n")) << r.err;
        EXPECT_FALSE(Contains(r.err, "large.vsmp:")) << "a stopped file is no failure: " << r.err;
        EXPECT_FALSE(HasHiddenFile(m_dir.File("vsmp3")));
        EXPECT_EQ(VektoraTest::ReadFileBytes(m_dir.File("vsmp3/large.vsmp3")), kEarlierResult);
        EXPECT_TRUE(VektoraTest::PathExists(m_dir.File("vsmp3/small.vsmp3")));
    }

    CScratchDir m_dir;
    std::string m_small;
    std::string m_large;
    double m_encodeSeconds = 0;
};

// The small file's line: the large one is being loaded and decoded.
bool LargeFileStarted(const std::string& out)
{
    return out.find("[1/2]") != std::string::npos;
}

TEST_F(ConvertInterrupt, OneSignalStopsTheFileInProgress)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const SRun r = RunCliSignalled({"convert", m_small, m_large}, LargeFileStarted, {signal});
        ASSERT_GE(r.secondsAfterSignal, 0) << "the program ended before the large file: " << r.out << r.err;
        ExpectStoppedCleanly(r);
        // Well before the file could have been converted.
        EXPECT_LT(r.secondsAfterSignal, std::max(2.0, m_encodeSeconds / 2)) << "encoding took " << m_encodeSeconds;
    }
}

TEST_F(ConvertInterrupt, ASecondSignalEndsTheProgramAtOnce)
{
    // While decoding, and while the result is written (its part file exists).
    const std::function<bool(const std::string&)> moments[] = {
        LargeFileStarted, [&](const std::string&) { return HasHiddenFile(m_dir.File("vsmp3")); }};
    for (const auto& moment : moments) {
        const SRun r = RunCliSignalled({"convert", m_small, m_large}, moment, {SIGINT, SIGINT});
        ASSERT_GE(r.secondsAfterSignal, 0) << "the program ended before the signals: " << r.out << r.err;
        ExpectStoppedCleanly(r);
        EXPECT_LT(r.secondsAfterSignal, 2.0);
    }
}

} // namespace
