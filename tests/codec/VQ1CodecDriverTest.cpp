// The VQ1 decoder and encoder as whole objects: failures, section order and
// log lines, the global peak, and the process-wide normalisation settings.
#include "CodecTestUtil.h"

#include "Brask/Codec/CodecFactory.h"
#include "Brask/Codec/VQ1/VQ1Decode.h"
#include "Brask/Codec/VQ1/VQ1Encode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Brask::Codec;
using namespace VektoraCodecTest;

namespace {

class CLog : public CProgress {
public:
    void OnLog(const char* text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

// An instrument of count mono strokes (ids given), each a short tone of the
// given peak.
void MakeStrokes(SDecodedInstrument& in, const std::vector<int>& ids, const std::vector<int>& peaks)
{
    SMapAttributes& map = in.attributes->AddMap();
    map.AddZone(SMapAttributes::SZoneParams(60));
    in.strokes.resize(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        map.AddStroke(SMapAttributes::SStrokeParams(ids[i]));
        in.strokes[i].attributes->SetID(ids[i]);
        CSmpStreamMemory& s = *in.strokes[i].samples;
        for (int k = 0; k < 500; ++k)
            s << static_cast<int>(std::lround(peaks[i] * std::sin(k * 0.05)));
        s[100] = peaks[i];
        SSmpAttributes a;
        a.sampleRate = 22050;
        a.channelCnt = 1;
        a.srcBitDepth = 14;
        a.srcPeak = peaks[i];
        a.loopBegin = a.loopEnd = 500;
        s.SetAttributes(a);
    }
}

template <class F>
int ThrownValue(F f)
{
    try {
        f();
    } catch (CSmpEncode::EException e) {
        return e;
    } catch (CSmpDecode::EException e) {
        return e;
    }
    return -1;
}

} // namespace

TEST(VQ1Encoder, StrokeBeforeBeginThrowsFive)
{
    CProgress progress;
    VQ1::CEncode encoder(SCodec(3, 2), SEncodeAttributes(), progress);
    SStrokeAttributes stroke;
    stroke.SetID(1);
    CSmpStreamMemory samples;
    EXPECT_EQ(ThrownValue([&] { encoder.EncodeStroke(stroke, samples); }), CSmpEncode::kNoIntermediate);

    SDecodedInstrument in;
    MakeStrokes(in, {1}, {1000});
    encoder.EncodeBegin(*in.attributes);
    stroke.SetID(2); // not in the map
    EXPECT_EQ(ThrownValue([&] { encoder.EncodeStroke(stroke, samples); }), CSmpEncode::kNoIntermediate);
}

TEST(VQ1Encoder, SectionsLogsAndStrokeOrder)
{
    SDecodedInstrument in;
    MakeStrokes(in, {3, 1, 2}, {1000, -3000, 3000});
    in.attributes->AddCategory();
    in.attributes->AddPreset();
    in.attributes->AddProgram(); // format 3 drops it

    CLog log;
    SEncodeAttributes options;
    options.targetBitDepth = 14;
    options.normalizeMode = 2;
    VQ1::CEncode encoder(SCodec(3, 2), options, log);
    encoder.EncodeBegin(*in.attributes);
    for (const SDecodedStroke& s : in.strokes)
        encoder.EncodeStroke(*s.attributes, *s.samples);
    // Peaks in ascending id order: -3000 (id 1), 3000 (id 2), 1000: the first of the tie.
    EXPECT_EQ(encoder.GetGlobalPeak14(), -3000);
    CBinStreamMemory out;
    encoder.EncodeEnd(&out);
    EXPECT_TRUE(VQ1::SAuxStrokeInfo::s_isGlobalNormalize);
    EXPECT_EQ(VQ1::SAuxStrokeInfo::s_globalPeak14, -3000);

    std::vector<std::string> builds;
    for (const std::string& line : log.lines)
        if (line.compare(0, 6, "Build ") == 0)
            builds.push_back(line);
    const std::vector<std::string> expected = {
        "Build VSMP Section\n",   "Build Common Section\n", "Build Category Section\n", "Build Map Section\n",
        "Build Preset Section\n", "Build Stroke Section\n", "Build Stroke Section\n",   "Build Stroke Section\n"};
    EXPECT_EQ(builds, expected);
    EXPECT_GT(log.GetProducedBytes(), 0u);
    EXPECT_GT(log.GetConsumedBytes(), 0u);

    // Stroke sections follow in descending id order.
    const std::vector<uint8_t> bytes = Bytes(out);
    std::vector<uint32_t> ids;
    for (size_t i = 0; i + 16 <= bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 's' && bytes[i + 2] == 't' && bytes[i + 3] == 'k' && bytes[i + 7] == 10)
            ids.push_back((uint32_t(bytes[i + 12]) << 24) | (bytes[i + 13] << 16) | (bytes[i + 14] << 8) |
                          bytes[i + 15]);
    EXPECT_EQ(ids, (std::vector<uint32_t>{3, 2, 1}));

    SDecodedInstrument back;
    DecodeAll(bytes, "x", back);
    EXPECT_TRUE(back.attributes->HasPreset());
    EXPECT_FALSE(back.attributes->HasProgram());
    EXPECT_TRUE(back.attributes->HasMeta());
}

TEST(VQ1Encoder, TranscodedInstrumentUsesBitDepthScaling)
{
    SDecodedInstrument in;
    MakeStrokes(in, {1}, {20000}); // louder than its 14-bit depth claims
    in.attributes->AddCommon().SetTranscodeInfo(STranscodeInfo(1, 58));
    const std::vector<uint8_t> bytes = EncodeAll(in, 3, 2);
    EXPECT_TRUE(VQ1::SAuxStrokeInfo::s_isGlobalNormalize); // set back after the strokes
    EXPECT_EQ(CSmpInput::S_GetNormalizeMode(), CSmpInput::kNormBitDepth);
    SDecodedInstrument back;
    DecodeAll(bytes, "x", back);
    // No peak shift at 14 bits: the samples are too wide and the depth drops to 12.
    const CSmpStreamMemory& s = *back.strokes[0].samples;
    EXPECT_EQ(s[100u], 20000 >> 2);
}

TEST(VQ1Decoder, Failures)
{
    SDecodedInstrument in;
    MakeStrokes(in, {1, 2}, {1000, 2000});
    const std::vector<uint8_t> bytes = EncodeAll(in, 3, 2);

    VQ1::CDecode decoder{SDecodeAttributes()};
    CAttributes attributes;
    CByteView view(bytes);
    SStrokeAttributes stroke;
    CSmpStreamMemory samples;
    // A stroke before DecodeBegin, or one the map does not list.
    EXPECT_EQ(ThrownValue([&] { decoder.DecodeStroke(1, view, &stroke, &samples); }), CSmpDecode::kDecodeFailed);
    decoder.DecodeBegin(view, &attributes);
    EXPECT_EQ(ThrownValue([&] { decoder.DecodeStroke(7, view, &stroke, &samples); }), CSmpDecode::kDecodeFailed);
    decoder.DecodeStroke(2, view, &stroke, &samples);
    EXPECT_EQ(stroke.GetID(), 2);
    EXPECT_EQ(samples.GetLength(), 500u);

    // An unrecognised stream, and a stream that ends after the head section.
    std::vector<uint8_t> junk(100, 0x55);
    CByteView junkView(junk);
    CAttributes a2;
    EXPECT_EQ(ThrownValue([&] { VQ1::CDecode(SDecodeAttributes()).DecodeBegin(junkView, &a2); }),
              CSmpDecode::kDecodeFailed);
    std::vector<uint8_t> head(bytes.begin(), bytes.begin() + 16);
    CByteView headView(head);
    EXPECT_EQ(ThrownValue([&] { VQ1::CDecode(SDecodeAttributes()).DecodeBegin(headView, &a2); }),
              CSmpDecode::kDecodeFailed);
}

TEST(VQ1Decoder, TruncatedStrokeDataIsRefused)
{
    SDecodedInstrument in;
    MakeStrokes(in, {1}, {1000});
    std::vector<uint8_t> bytes = EncodeAll(in, 3, 2);
    // Cut the stream inside the stroke's coded data: its stop header is gone.
    size_t stk = 0;
    for (size_t i = 0; i + 4 < bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 's' && bytes[i + 2] == 't' && bytes[i + 3] == 'k')
            stk = i;
    ASSERT_GT(stk, 0u);
    bytes.resize(stk + 12 + 96 + 40);
    VQ1::CDecode decoder{SDecodeAttributes()};
    CAttributes attributes;
    CByteView view(bytes);
    decoder.DecodeBegin(view, &attributes);
    SStrokeAttributes stroke;
    CSmpStreamMemory samples;
    EXPECT_EQ(ThrownValue([&] { decoder.DecodeStroke(1, view, &stroke, &samples); }), CSmpDecode::kDecodeFailed);
}

TEST(VQ1Codec, MapListingAStrokeTwiceIsRefused)
{
    SDecodedInstrument in;
    MakeStrokes(in, {1, 1}, {1000, 1000});
    CProgress progress;
    VQ1::CEncode encoder(SCodec(3, 2), SEncodeAttributes(), progress);
    EXPECT_EQ(ThrownValue([&] { encoder.EncodeBegin(*in.attributes); }), CSmpEncode::kInvalidInput);

    VQ1::CDecode decoder{SDecodeAttributes()};
    SMapAttributes twice;
    twice.AddStroke(SMapAttributes::SStrokeParams(4));
    twice.AddStroke(SMapAttributes::SStrokeParams(4));
    EXPECT_EQ(ThrownValue([&] { decoder.CreateIntermediate(twice); }), CSmpDecode::kDecodeFailed);
}
