// The VQ1 decoder and encoder as whole objects: failures, section order and
// log lines, the global peak, and the normalisation settings each encoder
// keeps to itself.
#include "CodecTestUtil.h"

#include "Brask/Codec/CodecFactory.h"
#include "Brask/Codec/VQ1/VQ1Decode.h"
#include "Brask/Codec/VQ1/VQ1Encode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace Brask::Codec;
using namespace VektoraCodecTest;

namespace {

// Stores every log line so the test can pick out the "Build " section lines in order.
class CLog : public CProgress {
public:
    void OnLog(const char* text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

// An instrument of count mono strokes (ids given), each a short tone of the
// given peak.
void MakeStrokes(SDecodedInstrument& in, const std::vector<int>& ids, const std::vector<int>& peaks)
{
    // One map with a single zone built from SZoneParams(60). Every id is added both to the map and
    // to its stroke's attributes.
    SMapAttributes& map = in.attributes->AddMap();
    map.AddZone(SMapAttributes::SZoneParams(60));
    in.strokes.resize(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        map.AddStroke(SMapAttributes::SStrokeParams(ids[i]));
        in.strokes[i].attributes->SetID(ids[i]);
        CSmpStreamMemory& s = *in.strokes[i].samples;
        for (int k = 0; k < 500; ++k)
            s << static_cast<int>(std::lround(peaks[i] * std::sin(k * 0.05)));
        // sin(100 × 0.05) does not reach ±1, so this sample is set so that the stream's true peak
        // equals srcPeak.
        s[100] = peaks[i];
        SSmpAttributes a;
        a.sampleRate = 22050;
        a.channelCnt = 1;
        a.srcBitDepth = 14;
        a.srcPeak = peaks[i];
        // The loop begins and ends at the 500th sample, the end of the data.
        a.loopBegin = a.loopEnd = 500;
        s.SetAttributes(a);
    }
}

template <class F>
int ThrownValue(F f)
{
    // Returns the code of whichever encode or decode exception f throws, or -1 if it throws none.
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
    // Encoding a stroke before EncodeBegin, and encoding one whose id is not in the map, both
    // throw kNoIntermediate.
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
    EXPECT_TRUE(encoder.GetGlobalNormalize().isGlobalNormalize);
    EXPECT_EQ(encoder.GetGlobalNormalize().globalPeak14, -3000);

    std::vector<std::string> builds;
    for (const std::string& line : log.lines)
        if (line.compare(0, 6, "Build ") == 0)
            builds.push_back(line);
    const std::vector<std::string> expected = {
        "Build VSMP Section\n",   "Build Common Section\n", "Build Category Section\n", "Build Map Section\n",
        "Build Preset Section\n", "Build Stroke Section\n", "Build Stroke Section\n",   "Build Stroke Section\n"};
    EXPECT_EQ(builds, expected);
    EXPECT_GT(log.GetProducedBytes(), 0);
    EXPECT_GT(log.GetConsumedBytes(), 0);

    // Stroke sections follow in descending id order.
    const std::vector<uint8_t> bytes = Bytes(out);
    std::vector<uint32_t> ids;
    // Looks for the 4-byte "\0stk" tag whose byte 7 is 10, then reads a big-endian 32-bit id from
    // bytes 12 to 15 after the tag.
    for (size_t i = 0; i + 16 <= bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 's' && bytes[i + 2] == 't' && bytes[i + 3] == 'k' && bytes[i + 7] == 10)
            ids.push_back((uint32_t(bytes[i + 12]) << 24) | (bytes[i + 13] << 16) | (bytes[i + 14] << 8) |
                          bytes[i + 15]);
    // The strokes were given in the order 3, 1, 2 but are written in descending id order.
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
    SDecodedInstrument back;
    DecodeAll(bytes, "x", back);
    // No peak shift at 14 bits: the samples are too wide and the depth drops to 12.
    const CSmpStreamMemory& s = *back.strokes[0].samples;
    // The output is shifted by 2, which matches the drop from 14 bits to 12.
    EXPECT_EQ(s[100u], 20000 >> 2);
}

// What one encoding sets (the normalise mode of a converted instrument, the
// file's global normalisation) stays in its encoder: two encodings interleaved
// give the bytes each gives alone.
TEST(VQ1Encoder, InterleavedEncodingsKeepTheirSettingsApart)
{
    SDecodedInstrument converted;
    MakeStrokes(converted, {1, 2}, {20000, -7000});
    converted.attributes->AddCommon().SetTranscodeInfo(STranscodeInfo(1, 58));
    SDecodedInstrument fresh;
    MakeStrokes(fresh, {1, 2}, {20000, -7000});

    CProgress progress;
    SEncodeAttributes options;
    options.targetBitDepth = 14;
    options.normalizeMode = CSmpInput::kNormPeak;
    // Both encoders get the same options; only the transcode info in the converted instrument
    // differs between them.
    VQ1::CEncode first(SCodec(3, 2), options, progress);
    VQ1::CEncode second(SCodec(3, 2), options, progress);
    first.EncodeBegin(*converted.attributes);
    second.EncodeBegin(*fresh.attributes);
    for (size_t i = 0; i < 2; ++i) {
        first.EncodeStroke(*converted.strokes[i].attributes, *converted.strokes[i].samples);
        second.EncodeStroke(*fresh.strokes[i].attributes, *fresh.strokes[i].samples);
    }
    // The converted instrument switches only its own encoder to bit-depth normalisation. The other
    // encoder keeps the requested peak mode.
    EXPECT_EQ(first.GetInputOptions().normEncode, CSmpInput::kNormBitDepth);
    EXPECT_EQ(second.GetInputOptions().normEncode, CSmpInput::kNormPeak);
    CBinStreamMemory firstOut;
    CBinStreamMemory secondOut;
    first.EncodeEnd(&firstOut);
    EXPECT_FALSE(first.GetGlobalNormalize().isGlobalNormalize);
    second.EncodeEnd(&secondOut);
    EXPECT_TRUE(second.GetGlobalNormalize().isGlobalNormalize);
    EXPECT_EQ(second.GetGlobalNormalize().globalPeak14, 20000);

    // Each interleaved result must equal an encoding run alone, so neither encoder picked up the
    // other's settings.
    EXPECT_EQ(Bytes(firstOut), EncodeAll(converted, 3, 2));
    EXPECT_EQ(Bytes(secondOut), EncodeAll(fresh, 3, 2));
    EXPECT_NE(Bytes(firstOut), Bytes(secondOut));
}

TEST(VQ1Decoder, Failures)
{
    SDecodedInstrument in;
    MakeStrokes(in, {1, 2}, {1000, 2000});
    // A valid two-stroke stream used by the failure checks below.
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
    // Only the first 16 bytes of a valid stream are kept, so DecodeBegin must fail for lack of the
    // sections that follow.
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
    // The scan keeps the last "\0stk" tag found, which is the only stroke's section.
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
    // The cut removes the stroke's stop header, so DecodeStroke must throw kDecodeFailed.
    EXPECT_EQ(ThrownValue([&] { decoder.DecodeStroke(1, view, &stroke, &samples); }), CSmpDecode::kDecodeFailed);
}

TEST(VQ1Codec, MapListingAStrokeTwiceIsRefused)
{
    SDecodedInstrument in;
    MakeStrokes(in, {1, 1}, {1000, 1000});
    CProgress progress;
    VQ1::CEncode encoder(SCodec(3, 2), SEncodeAttributes(), progress);
    // A duplicate id in the map is refused on both sides: the encoder throws kInvalidInput and the
    // decoder throws kDecodeFailed.
    EXPECT_EQ(ThrownValue([&] { encoder.EncodeBegin(*in.attributes); }), CSmpEncode::kInvalidInput);

    VQ1::CDecode decoder{SDecodeAttributes()};
    SMapAttributes twice;
    twice.AddStroke(SMapAttributes::SStrokeParams(4));
    twice.AddStroke(SMapAttributes::SStrokeParams(4));
    EXPECT_EQ(ThrownValue([&] { decoder.CreateIntermediate(twice); }), CSmpDecode::kDecodeFailed);
}

namespace {

// A map's zones as (root key, note extend, zone mode, stroke count).
std::vector<std::vector<int>> Zones(const CAttributes& attributes)
{
    std::vector<std::vector<int>> zones;
    // Each zone becomes a row of four ints so that two maps can be compared with one EXPECT_EQ.
    for (const SMapAttributes::SZoneParams& z : attributes.GetMap().GetZoneList())
        zones.push_back({static_cast<int>(z.GetRootKey()), z.GetNoteExtend(), static_cast<int>(z.GetZoneMode()),
                         static_cast<int>(z.GetStrokeCnt())});
    return zones;
}

// Two legacy instruments whose zones differ in every root key.
void MakeLegacyPair(std::vector<uint8_t>& first, std::vector<uint8_t>& second)
{
    SDecodedInstrument a;
    VektoraTest::SynthesizeInstrument({{800, 1}, {900, 2}, {700, 1}}, a, 1);
    SDecodedInstrument b;
    VektoraTest::SynthesizeInstrument({{600, 1}, {650, 1}, {700, 2}, {750, 1}}, b, 2);
    // The second instrument's strokes get root keys 80 to 83, so zone 3 is expected to report 83.
    for (size_t i = 0; i < b.strokes.size(); ++i)
        b.strokes[i].attributes->SetRootKey(80 + static_cast<int>(i));
    // The first instrument is encoded in format 1 and the second in format 2.
    first = EncodeAll(a, 1, 1);
    second = EncodeAll(b, 2, 1);
}

} // namespace

// The legacy zone resolver belongs to each decode: two format 1 and 2 files
// decoded at once, interleaved step by step on one thread or on two threads,
// each get the zones they get alone.
TEST(VQ1Decoder, TwoLegacyDecodesAtOnceKeepTheirZonesApart)
{
    std::vector<uint8_t> first;
    std::vector<uint8_t> second;
    MakeLegacyPair(first, second);
    SDecodedInstrument aloneFirst;
    SDecodedInstrument aloneSecond;
    DecodeAll(first, "Test_Kit_One 1.3", aloneFirst);
    DecodeAll(second, "Second", aloneSecond);
    ASSERT_EQ(Zones(*aloneFirst.attributes).size(), 3u);
    ASSERT_EQ(Zones(*aloneSecond.attributes).size(), 4u);
    EXPECT_EQ(Zones(*aloneSecond.attributes)[3][0], 83);

    // Interleaved on one thread.
    SDecodeAttributes firstOptions;
    // The decoders get the same file names as the standalone decodes, so the two sets of results
    // are comparable.
    firstOptions.fileName = "Test_Kit_One 1.3";
    SDecodeAttributes secondOptions;
    secondOptions.fileName = "Second";
    VQ1::CDecode firstDecoder(firstOptions);
    VQ1::CDecode secondDecoder(secondOptions);
    const CByteView firstView(first);
    const CByteView secondView(second);
    SDecodedInstrument a;
    SDecodedInstrument b;
    firstDecoder.DecodeBegin(firstView, a.attributes.get());
    secondDecoder.DecodeBegin(secondView, b.attributes.get());
    const auto& firstList = a.attributes->GetMap().GetStrokeList();
    const auto& secondList = b.attributes->GetMap().GetStrokeList();
    a.strokes.resize(firstList.size());
    b.strokes.resize(secondList.size());
    // Each step decodes the second file's stroke before the first file's, and the shorter list
    // stops first. Interleaving per stroke would mix any state the two decoders shared.
    for (size_t i = 0; i < std::max(firstList.size(), secondList.size()); ++i) {
        if (i < secondList.size())
            secondDecoder.DecodeStroke(static_cast<unsigned>(secondList[i].GetId()), secondView,
                                       b.strokes[i].attributes.get(), b.strokes[i].samples.get());
        if (i < firstList.size())
            firstDecoder.DecodeStroke(static_cast<unsigned>(firstList[i].GetId()), firstView,
                                      a.strokes[i].attributes.get(), a.strokes[i].samples.get());
    }
    // DecodeEnd runs for both decoders before their zones are compared.
    firstDecoder.DecodeEnd(firstView, a.attributes.get());
    secondDecoder.DecodeEnd(secondView, b.attributes.get());
    EXPECT_EQ(Zones(*a.attributes), Zones(*aloneFirst.attributes));
    EXPECT_EQ(Zones(*b.attributes), Zones(*aloneSecond.attributes));

    // On two threads, each decoding its strokes on two more.
    for (int round = 0; round < 10; ++round) {
        SDecodedInstrument x;
        SDecodedInstrument y;
        std::thread one([&] { DecodeAll(first, "Test_Kit_One 1.3", x, 2); });
        std::thread two([&] { DecodeAll(second, "Second", y, 2); });
        one.join();
        two.join();
        EXPECT_EQ(Zones(*x.attributes), Zones(*aloneFirst.attributes));
        EXPECT_EQ(Zones(*y.attributes), Zones(*aloneSecond.attributes));
    }
}
