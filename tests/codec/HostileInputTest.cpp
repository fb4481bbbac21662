// Damaged and hostile inputs met by the codec: sections cut by the end of the
// stream, records that ask for more than can be written, instruments the
// target format cannot hold, and counts that no file of the size could hold.
// Each ends in a clean refusal of the stage named, never in a result that
// silently lacks part of its source.
#include "CodecTestUtil.h"

#include "Brask/Codec/VQ1/VQ1Codec.h"
#include "Brask/Codec/VQ1/VQ1Sections.h"

#include <gtest/gtest.h>

using namespace Brask::Codec;
using namespace VektoraCodecTest;

namespace {

using VektoraTest::SStrokeShape;

// A small instrument, one zone per stroke.
void MakeInstrument(int strokeCnt, SDecodedInstrument& out, int frames = 200)
{
    std::vector<SStrokeShape> shapes(static_cast<size_t>(strokeCnt));
    for (SStrokeShape& shape : shapes) {
        shape.frames = frames;
        shape.loopBeginFrame = frames / 2;
    }
    VektoraTest::SynthesizeInstrument(shapes, out);
}

// Appends a format 1 or 2 section (its payload a multiple of 3 bytes long).
void AppendLegacySection(std::vector<uint8_t>& payload, uint32_t tag, uint32_t version, size_t size)
{
    const uint8_t header[9] = {uint8_t(tag >> 16),    uint8_t(tag >> 8),  uint8_t(tag),
                               uint8_t(version >> 8), uint8_t(version),   uint8_t(size >> 24),
                               uint8_t(size >> 16),   uint8_t(size >> 8), uint8_t(size)};
    payload.insert(payload.end(), header, header + 9);
    payload.insert(payload.end(), size, 0);
}

// Offset of the header of the first section with the tag, or -1.
long SectionOffset(const std::vector<uint8_t>& payload, int format, uint32_t tag)
{
    CByteView view(payload);
    VQ1::CSectionIterator it(static_cast<Pexa::VektSmp::EFormat>(format), view);
    while (it.Next()) {
        if (it.GetTag() == tag)
            return static_cast<long>(it.Tell()) - static_cast<long>(VQ1::GetSectionHdrSize(it.GetFormat()));
    }
    return -1;
}

} // namespace

// A preset or program section whose header is cut inside its size field by the
// end of the payload is found, and its missing payload fails the decoding; it
// never silently drops out of the result.
TEST(HostileInput, SectionHeaderCutByTheEndIsAnError)
{
    struct SCase {
        int format;
        uint32_t tag; // the last section of such a stream
    };
    for (const SCase& c : {SCase{1, Pexa::VektSmp::kTagProgram}, SCase{2, Pexa::VektSmp::kTagPreset}}) {
        SCOPED_TRACE(c.format);
        SDecodedInstrument source;
        MakeInstrument(2, source);
        if (c.format == 1)
            source.attributes->AddProgram()->SetName("Prog");
        std::vector<uint8_t> whole = EncodeAll(source, c.format, 1);
        if (c.format == 2) // the writer puts no preset parameters in format 2
            AppendLegacySection(whole, Pexa::VektSmp::kTagPreset, 5, Pexa::VektSmp::SPreset5::kParamCnt);
        const long at = SectionOffset(whole, c.format, c.tag);
        ASSERT_GT(at, 0);
        ASSERT_EQ(Convert(whole, "One").stage, SConversion::kOk);
        for (long cut : {at + 7, at + 8}) { // inside the size field
            const std::vector<uint8_t> payload(whole.begin(), whole.begin() + cut);
            EXPECT_EQ(Convert(payload, "One").stage, SConversion::kDecodeBeginFailed) << cut;
        }
    }
}

// A meta record that asks for more than 256 MiB of zero bytes is refused by
// the encoder; what it asks within that is written.
TEST(HostileInput, MetaFillOverTheLimitIsRefused)
{
    SDecodedInstrument source;
    MakeInstrument(1, source);
    SMetaAttributes* meta = source.attributes->AddMeta();
    meta->metricId = 2;
    meta->metaOffset = 1000;
    meta->fillLength = VQ1::CSectionMeta::kMaxFillZeros + 1000;
    try {
        EncodeAll(source, 3, 2);
        ADD_FAILURE() << "no refusal";
    } catch (CSmpEncode::EException e) {
        EXPECT_EQ(e, CSmpEncode::kFillTooLarge);
    }
    meta->fillLength = 100000;
    const std::vector<uint8_t> payload = EncodeAll(source, 3, 2);
    EXPECT_GT(payload.size(), 100000u);
}

// A legacy instrument has one zone per stroke; a format-3 map holds at most
// 255 zones, and the encoder refuses more before writing anything. It also
// refuses zones whose stroke counts do not cover the stroke list.
TEST(HostileInput, MapThatFormat3CannotHoldIsRefused)
{
    for (const int strokeCnt : {255, 256, 300}) {
        SDecodedInstrument source;
        MakeInstrument(strokeCnt, source, 100);
        const SConversion c = Convert(EncodeAll(source, 1, 1), "One");
        if (strokeCnt <= 255) {
            EXPECT_EQ(c.stage, SConversion::kOk);
        } else {
            EXPECT_EQ(c.stage, SConversion::kEncodeFailed) << strokeCnt;
            EXPECT_EQ(c.exception, CSmpEncode::kTooManyZones) << strokeCnt;
        }
    }

    SDecodedInstrument source;
    MakeInstrument(3, source);
    SMapAttributes& map = source.attributes->AddMap();
    map.zones[1].strokeCnt = 2; // four strokes counted, three listed
    try {
        EncodeAll(source, 3, 2);
        ADD_FAILURE() << "no refusal";
    } catch (CSmpEncode::EException e) {
        EXPECT_EQ(e, CSmpEncode::kInvalidInput);
    }
}

// Each stroke's samples take the room its blocks declare and no more.
TEST(HostileInput, StrokeSamplesTakeTheirDeclaredLength)
{
    SDecodedInstrument source;
    MakeInstrument(3, source, 1000);
    SDecodedInstrument decoded;
    DecodeAll(EncodeAll(source, 2, 1), "One", decoded);
    ASSERT_EQ(decoded.strokes.size(), 3u);
    for (const SDecodedStroke& stroke : decoded.strokes) {
        EXPECT_GE(stroke.samples->GetLength(), 1000u);
        EXPECT_EQ(stroke.samples->GetCapacity(), stroke.samples->GetLength());
    }
}

// A map that lists more strokes than the stream could hold sections for is
// refused by DecodeBegin, before anything is made for each stroke.
TEST(HostileInput, MapListingMoreStrokesThanTheFileCanHoldIsRefused)
{
    SDecodedInstrument source;
    MakeInstrument(1, source);
    const std::vector<uint8_t> whole = EncodeAll(source, 2, 1);
    const long map = SectionOffset(whole, 2, Pexa::VektSmp::kTagMap);
    ASSERT_GT(map, 0);
    const size_t fixed = 786; // levels and the 24-bit stroke count
    const uint32_t oldSize = uint32_t(whole[size_t(map) + 5]) << 24 | uint32_t(whole[size_t(map) + 6]) << 16 |
        uint32_t(whole[size_t(map) + 7]) << 8 | whole[size_t(map) + 8];

    for (const uint32_t strokeCnt : {20u, 10000u}) {
        // The map again, listing strokeCnt strokes (ids 1 to strokeCnt); the
        // one stroke section of the source follows it.
        std::vector<uint8_t> payload(whole.begin(), whole.begin() + map + 9 + long(fixed) - 3);
        payload.push_back(uint8_t(strokeCnt >> 16));
        payload.push_back(uint8_t(strokeCnt >> 8));
        payload.push_back(uint8_t(strokeCnt));
        for (uint32_t id = 1; id <= strokeCnt; ++id) {
            const uint8_t entry[14] = {
                uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id), 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            payload.insert(payload.end(), entry, entry + 14);
        }
        while ((payload.size() - size_t(map) - 9) % 3 != 0)
            payload.push_back(0);
        const uint32_t size = static_cast<uint32_t>(payload.size() - size_t(map) - 9);
        for (int i = 0; i < 4; ++i)
            payload[size_t(map) + 5 + size_t(i)] = uint8_t(size >> (24 - 8 * i));
        payload.insert(payload.end(), whole.begin() + map + 9 + long(oldSize), whole.end());

        const SConversion c = Convert(payload, "One");
        if (strokeCnt == 20) // 20 sections could fit: each missing one fails on its own
            EXPECT_EQ(c.stage, SConversion::kDecodeStrokeFailed);
        else
            EXPECT_EQ(c.stage, SConversion::kDecodeBeginFailed);
    }
}
