// Strokes written as WAV read back through libsndfile with the same samples,
// the root key, the loop (stored as the sampler chunk defines it) and the
// second start as a cue point.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sndfile.h>

#include "cli/WavWriter.h"
#include "common/TestSupport.h"

namespace {

using namespace Brask::Codec;
using VektoraCli::WavBitsFor;
using VektoraCli::WavFileName;
using VektoraCli::WriteStrokeWav;
using VektoraTest::CScratchDir;

// The attributes and the sample stream that WriteStrokeWav takes together; Make returns them in
// one allocation.
struct SStroke {
    SStrokeAttributes attr;
    CSmpStreamMemory samples;
};

// Builds a stroke with id 4 and root key 57 at 32000 Hz with a 14-bit source depth. The values go
// into the stream in order, so stereo values are interleaved. The loop bounds and second start go
// straight into the stream attributes.
std::unique_ptr<SStroke> Make(const std::vector<int>& values, int channels, bool loop, int loopBegin, int loopEnd,
                              int secondStart = 0)
{
    std::unique_ptr<SStroke> s(new SStroke);
    s->attr.SetID(4);
    s->attr.SetRootKey(57);
    s->attr.EnableLoop(loop);
    for (int v : values)
        s->samples << v;
    SSmpAttributes a;
    a.sampleRate = 32000;
    a.channelCnt = channels;
    a.srcBitDepth = 14;
    a.secondStart = secondStart;
    a.loopBegin = loopBegin;
    a.loopEnd = loopEnd;
    s->samples.SetAttributes(a);
    return s;
}

// What libsndfile reports for a written file. hasInst and hasCues tell whether inst and cues were
// filled in.
struct SReadBack {
    SF_INFO info{};
    std::vector<int> samples; // at the file's own bit depth
    SF_INSTRUMENT inst{};
    bool hasInst = false;
    SF_CUES cues{};
    bool hasCues = false;
};

// Opens the file, reads every frame, and collects the instrument and cue chunks when present; if
// the open fails it records a test failure and returns an empty result.
SReadBack Read(const std::string& path, int bits)
{
    SReadBack r;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &r.info);
    if (!f) {
        ADD_FAILURE() << sf_strerror(nullptr);
        return r;
    }
    // Sized as frames × channels because sf_readf_int counts whole frames.
    std::vector<int> buf(static_cast<size_t>(r.info.frames * r.info.channels));
    EXPECT_EQ(sf_readf_int(f, buf.data(), r.info.frames), r.info.frames);
    for (int v : buf)
        r.samples.push_back(v >> (32 - bits));
    r.hasInst = sf_command(f, SFC_GET_INSTRUMENT, &r.inst, sizeof r.inst) == SF_TRUE;
    r.hasCues = sf_command(f, SFC_GET_CUE, &r.cues, sizeof r.cues) == SF_TRUE;
    sf_close(f);
    return r;
}

// The loop's start and end as stored in the sampler chunk ("smpl").
void RawLoop(const std::string& path, uint32_t& start, uint32_t& end)
{
    // Takes the first "smpl" in the bytes and skips its 8-byte chunk header. Fields are
    // little-endian: the loop count is at 28, and the loop records start at 36, with each loop's
    // start at +8 and its end at +12.
    const std::vector<uint8_t> bytes = VektoraTest::ReadFileBytes(path);
    const std::string text(bytes.begin(), bytes.end());
    const size_t at = text.find("smpl");
    ASSERT_NE(at, std::string::npos);
    auto u32 = [&](size_t off) {
        return uint32_t(bytes[off]) | uint32_t(bytes[off + 1]) << 8 | uint32_t(bytes[off + 2]) << 16 |
            uint32_t(bytes[off + 3]) << 24;
    };
    const size_t data = at + 8;
    EXPECT_EQ(u32(data + 28), 1u) << "one loop";
    start = u32(data + 36 + 8);
    end = u32(data + 36 + 12);
}

// The values (i*37)%16000-8000 stay within -8000 to 7999, so the writer picks 16 bits. With the
// loop end at 995, the 5 trailing frames are dropped. libsndfile reports the end as 995, while the
// raw chunk holds 994.
TEST(WavWriter, LoopedMonoStrokeRoundTrips)
{
    CScratchDir dir;
    std::vector<int> v;
    for (int i = 0; i < 1000; ++i)
        v.push_back((i * 37) % 16000 - 8000);
    // The decoder keeps 5 frames after a loop end: they are not part of the WAV.
    auto s = Make(v, 1, true, 400, 995, 100);
    const std::string path = dir.File("a.wav");
    ASSERT_EQ(WriteStrokeWav(path, s->attr, s->samples), "");
    const SReadBack r = Read(path, 16);
    EXPECT_EQ(r.info.channels, 1);
    EXPECT_EQ(r.info.samplerate, 32000);
    EXPECT_EQ(r.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(r.samples, std::vector<int>(v.begin(), v.begin() + 995));
    ASSERT_TRUE(r.hasInst);
    EXPECT_EQ(r.inst.basenote, 57);
    ASSERT_EQ(r.inst.loop_count, 1);
    EXPECT_EQ(r.inst.loops[0].mode, SF_LOOP_FORWARD);
    EXPECT_EQ(r.inst.loops[0].start, 400u);
    EXPECT_EQ(r.inst.loops[0].end, 995u);
    uint32_t start = 0, end = 0;
    RawLoop(path, start, end);
    EXPECT_EQ(start, 400u);
    EXPECT_EQ(end, 994u) << "the sampler chunk names the loop's last frame";
    ASSERT_TRUE(r.hasCues);
    ASSERT_EQ(r.cues.cue_count, 1u);
    EXPECT_EQ(r.cues.cue_points[0].sample_offset, 100u);
}

// 600 interleaved values make 300 frames. A one-shot keeps every sample even though its attributes
// carry a loop, and it gets no loop and no cue.
TEST(WavWriter, StereoOneShotHasNoLoopAndWholeFrames)
{
    CScratchDir dir;
    std::vector<int> v;
    for (int i = 0; i < 600; ++i)
        v.push_back(i % 2 ? -i : i);
    auto s = Make(v, 2, false, 472, 600); // the decoder's short loop at a one-shot's end
    const std::string path = dir.File("b.wav");
    ASSERT_EQ(WriteStrokeWav(path, s->attr, s->samples), "");
    const SReadBack r = Read(path, 16);
    EXPECT_EQ(r.info.channels, 2);
    EXPECT_EQ(r.info.frames, 300);
    EXPECT_EQ(r.samples, v);
    EXPECT_TRUE(!r.hasInst || r.inst.loop_count == 0);
    EXPECT_TRUE(!r.hasCues || r.cues.cue_count == 0);
}

// WavBitsFor gives 16 while every value fits -32768 to 32767, 24 once 32768 appears, and 32 for
// 1<<24, which is above the 24-bit maximum of 8388607.
TEST(WavWriter, WideValuesChooseAWiderFormat)
{
    CScratchDir dir;
    auto s16 = Make({32767, -32768}, 1, false, 0, 2);
    EXPECT_EQ(WavBitsFor(s16->samples), 16);
    auto s24 = Make({32768, -5}, 1, false, 0, 2);
    EXPECT_EQ(WavBitsFor(s24->samples), 24);
    const std::string path = dir.File("c.wav");
    ASSERT_EQ(WriteStrokeWav(path, s24->attr, s24->samples), "");
    const SReadBack r = Read(path, 24);
    EXPECT_EQ(r.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    EXPECT_EQ(r.samples, (std::vector<int>{32768, -5}));
    auto s32 = Make({1 << 24}, 1, false, 0, 1);
    EXPECT_EQ(WavBitsFor(s32->samples), 32);
}

// A stroke with no channels is refused with that exact text. A path in a missing directory gives
// some reason and leaves no file behind.
TEST(WavWriter, UnwritableStrokesAndPathsAreRefusedWithAReason)
{
    CScratchDir dir;
    auto noChannels = Make({1, 2, 3}, 0, false, 0, 3);
    EXPECT_EQ(WriteStrokeWav(dir.File("d.wav"), noChannels->attr, noChannels->samples), "the stroke has 0 channels");
    auto good = Make({1, 2, 3}, 1, false, 0, 3);
    EXPECT_NE(WriteStrokeWav(dir.File("missing/e.wav"), good->attr, good->samples), "");
    EXPECT_FALSE(VektoraTest::PathExists(dir.File("missing/e.wav")));
}

// The index is written one-based with at least two digits: index 0 gives "01" and index 99 gives
// "100".
TEST(WavWriter, FileNamesCarryIndexIdAndKey)
{
    SStrokeAttributes a;
    a.SetID(12);
    a.SetRootKey(60);
    EXPECT_EQ(WavFileName("Grand", 0, 3, a), "Grand_01_id12_key60.wav");
    EXPECT_EQ(WavFileName("Kit", 99, 120, a), "Kit_100_id12_key60.wav");
    // Stroke ids are unsigned 32-bit values.
    a.SetID(static_cast<int>(0x80000000u));
    // The id is printed as unsigned, so 0x80000000 shows as 2147483648 rather than a negative
    // number.
    EXPECT_EQ(WavFileName("Kit", 0, 3, a), "Kit_01_id2147483648_key60.wav");
    a.SetID(static_cast<int>(0xFFFFFFFFu));
    EXPECT_EQ(WavFileName("Kit", 0, 3, a), "Kit_01_id4294967295_key60.wav");
}

} // namespace
