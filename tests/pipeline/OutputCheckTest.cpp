// The output check: a map that does not account for exactly the strokes
// written is refused, on crafted maps and in a real batch whose encoder is
// made to write a map missing a stroke; the file then fails with or without
// the verifier, and an earlier result stays as it was.
#include "PipelineTestUtil.h"

#include "Brask/Codec/VQ1/VQ1SectionBase.h"
#include "Brask/Transcode/OutputCheck.h"
#include "Brask/Transcode/TranscodeMulti.h"
#include "Brask/Transcode/Verifier.h"
#include "Pexa/SampLib.h"
#include "common/InstrumentFactory.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace PipelineTest;
using namespace Brask::Codec;
using namespace Brask::Transcode;
using namespace std::chrono_literals;
using VektoraTest::CScratchDir;
using VektoraTest::ReadFileBytes;

namespace {

// zones: the stroke ids of each zone, in list order.
void MakeMap(CAttributes& attributes, const std::vector<std::vector<int>>& zones)
{
    // Each inner vector becomes one zone made with SZoneParams(60), followed by its strokes in
    // order. An empty inner vector gives a zone with no strokes, and an empty outer vector gives a
    // map with no zones.
    SMapAttributes& map = attributes.AddMap();
    for (const std::vector<int>& ids : zones) {
        map.AddZone(SMapAttributes::SZoneParams(60));
        for (const int id : ids)
            map.AddStroke(SMapAttributes::SStrokeParams(id));
    }
}

} // namespace

TEST(OutputCheckTest, TheZonesMustListExactlyTheWrittenStrokes)
{
    struct SCase {
        const char* what;
        std::vector<std::vector<int>> zones;
        std::vector<uint32_t> written;
        const char* fault; // "" when the output passes
    };
    // "all listed" writes the ids in reverse, so order does not matter. In the case with ids of
    // 2^31 and above, the int id -1 and the written 0xFFFFFFFF have the same bits and must count
    // as one stroke. Duplicates are reported on either side, both in the written list and in the
    // map.
    const std::vector<SCase> cases = {
        {"all listed", {{1, 2}, {3}}, {3, 2, 1}, ""},
        {"nothing at all", {}, {}, ""},
        {"a zone without strokes", {{1}, {}}, {1}, ""},
        {"ids of 2^31 and above", {{-1}}, {0xFFFFFFFFu}, ""},
        {"a stroke no zone lists", {{1, 2}}, {3, 2, 1}, "stroke 3 is written but no zone of the map lists it"},
        {"no zone at all", {}, {5}, "stroke 5 is written but no zone of the map lists it"},
        {"a zone names a stroke not written", {{1}, {9}}, {1}, "the map lists stroke 9, which is not written"},
        {"a stroke written twice", {{1}}, {1, 1}, "stroke 1 is written twice"},
        {"a stroke listed twice", {{4}, {4}}, {4}, "the map lists stroke 4 twice"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CAttributes attributes;
        MakeMap(attributes, c.zones);
        // S converts the returned wxString, and an empty text means the output passed.
        EXPECT_EQ(S(CheckOutput(attributes, c.written)), c.fault);
    }

    // Strokes after the last zone's count belong to no zone.
    CAttributes loose;
    MakeMap(loose, {{1}});
    // With the last zone counting 0 strokes, stroke 1 is still in the map's list but belongs to no
    // zone, so it is reported as unlisted.
    loose.AddMap().zones.back().strokeCnt = 0;
    EXPECT_EQ(S(CheckOutput(loose, {1})), "stroke 1 is written but no zone of the map lists it");
    // A count of 2 against one listed stroke is a different fault: the zones' total and the map's
    // list disagree.
    loose.AddMap().zones.back().strokeCnt = 2;
    EXPECT_EQ(S(CheckOutput(loose, {1})), "the zones of the map count 2 strokes, the map lists 1");
}

namespace {

// Drops the last stroke from the last zone of a format-3 map: the map section
// then lists one stroke less, while its stroke section is still written.
void CutLastZoneStroke(CBinStreamMemory& stream)
{
    VQ1::CSectionIterator it(Pexa::VektSmp::kFormat3, stream);
    ASSERT_TRUE(it.Seek(Pexa::VektSmp::kTagMap));
    // payload is the position the iterator left the stream at after finding the map tag; every
    // offset below is relative to it.
    const uint32_t payload = stream.Tell();
    stream.Seek(payload + 774); // global level and detune, 128 key entries
    // The zone count is a single byte. A fatal assertion in this void helper returns only from the
    // helper, not from the whole test.
    const unsigned zones = stream.GetU8();
    ASSERT_GT(zones, 0u);
    // Zones start right after the count byte, and each zone's stroke count is a 16-bit value at
    // offset 3. The walk steps over 5 bytes plus 6 per stroke, so a first zone listing 2 strokes
    // moves zone from payload+775 to payload+792.
    uint32_t zone = payload + 775;
    for (unsigned z = 0;; ++z) {
        stream.Seek(zone + 3);
        const uint32_t count = stream.GetU16();
        // Only the last zone's count changes. Its stroke entries are not moved, so the stroke
        // section still holds the stroke while no zone counts it.
        if (z + 1 == zones) {
            ASSERT_GT(count, 0u);
            stream.Seek(zone + 3);
            stream.PutU16(count - 1);
            stream.Flush();
            return;
        }
        zone += 5 + count * 6;
    }
}

// The real encoder, whose finished stream gets a map missing a stroke.
class CMapCuttingEncoder : public CSmpEncode {
public:
    explicit CMapCuttingEncoder(std::unique_ptr<CSmpEncode> inner) : m_inner(std::move(inner)) {}

    void EncodeBegin(const CAttributes& attributes) override { m_inner->EncodeBegin(attributes); }
    void EncodeStroke(const SStrokeAttributes& stroke, const CSmpStream& samples) override
    {
        m_inner->EncodeStroke(stroke, samples);
    }
    void EncodeEnd(CBinStream* output) override
    {
        // The inner encoder finishes into a memory stream first, so the map can be edited before
        // the bytes are copied to the real output.
        CBinStreamMemory stream;
        m_inner->EncodeEnd(&stream);
        CutLastZoneStroke(stream);
        output->PutStream(stream);
    }

private:
    std::unique_ptr<CSmpEncode> m_inner;
};

class CMapCuttingBundle : public Util::CEncodeBundle {
public:
    using CEncodeBundle::CEncodeBundle;

protected:
    std::unique_ptr<CSmpEncode> NewEncoder(const SCodec& codec, const SEncodeAttributes& attributes,
                                           CProgress& progress) override
    {
        // The encoder the base bundle would build is kept intact, only wrapped.
        return std::make_unique<CMapCuttingEncoder>(CEncodeBundle::NewEncoder(codec, attributes, progress));
    }
};

class CMapCuttingTranscode : public CTranscode {
public:
    using CTranscode::CTranscode;

protected:
    // The chain batch, transcode, bundle, encoder: each override swaps in the cutting class one
    // level down, so the real batch machinery runs and only the finished map is edited.
    std::unique_ptr<Util::CEncodeBundle> NewEncodeBundle() override
    {
        return std::make_unique<CMapCuttingBundle>(GetParameters().targetCodec, GetParameters().targetPath, *this,
                                                   *this, GetBundleCheck());
    }
};

class CMapCuttingBatch : public CTranscodeMulti {
public:
    using CTranscodeMulti::CTranscodeMulti;

protected:
    std::unique_ptr<CTranscode> NewTranscode(const STranscodeAttributesFile& parameters, ITranscode& client) override
    {
        return std::make_unique<CMapCuttingTranscode>(parameters, client);
    }
};

} // namespace

TEST(OutputCheckTest, ABatchRefusesAResultWhoseMapMissesAStroke)
{
    // Running once with the verifier and once with info.check cleared shows that the output check
    // alone refuses the result.
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify ? "verified" : "not verified");
        CScratchDir scratch;
        const std::string source = scratch.File("Kit.vsmp");
        VektoraTest::SInstrumentData instrument;
        VektoraTest::SynthesizeInstrument({VektoraTest::SStrokeShape(), VektoraTest::SStrokeShape()}, instrument);
        VektoraTest::WriteInstrumentFile(source, instrument, SCodec(2, 1));
        std::filesystem::create_directories(scratch.File("vsmp3"));
        const std::string result = scratch.File("vsmp3/Kit.vsmp3");
        // Earlier bytes at the result path must survive the refused write.
        VektoraTest::WriteFileBytes(result, {'e', 'a', 'r', 'l', 'i', 'e', 'r'});

        Brask::Transcode::STranscodeInfo info;
        info.transcodeInfo = Brask::Codec::STranscodeInfo(1, 58);
        info.targetCodec = SCodec(3, 2);
        if (!verify)
            info.check = nullptr;
        CTranscodeRecorder client;
        wxArrayString inputs;
        inputs.Add(W(source));
        // With eOutputSubFolder, the result is expected at vsmp3/Kit.vsmp3, which is why that
        // folder was created beforehand.
        auto batch = std::make_unique<CMapCuttingBatch>(client, info, inputs, CTranscodeMulti::eOutputSubFolder);
        // eSuccess here only means the batch started; the outcome comes through the recorder's
        // completion callback, which WaitFor pumps the event loop for.
        ASSERT_EQ(batch->TranscodeAsync(), ITranscode::EResult::eSuccess);
        ASSERT_TRUE(WaitFor([&] { return !client.completed.empty(); }));
        // The output check's refusal surfaces as eEncodeError, and GetErrorText puts that code's
        // prefix before the check's text.
        EXPECT_EQ(client.completed[0], ITranscode::EResult::eEncodeError);
        // Stroke 2 (root key 37) has the last zone.
        EXPECT_EQ(S(batch->GetErrorText(client.completed[0])),
                  "Encode error: Output check failed: stroke 2 is written but no zone of the map lists it");
        EXPECT_EQ(ReadFileBytes(result), (std::vector<uint8_t>{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
        EXPECT_EQ(ListDir(scratch.File("vsmp3")), std::vector<std::string>{"Kit.vsmp3"}) << "no part file is left";
        // The batch is destroyed and the event loop runs for 30 ms before the scratch folder goes
        // away and the next pass starts.
        batch.reset();
        Settle(30ms);
    }
}
