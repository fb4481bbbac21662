// Differential test against the reference fixtures: every source's sections
// are read as the decoder reads them, the instrument description is written
// as the converter writes it, and the result is compared with the converted
// files byte for byte (head, common, category and map sections; every stroke
// section with its coded data taken from the converted file; preset; meta).
#include "SectionTestUtil.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

using namespace Brask::Codec;
using namespace Brask::Codec::VQ1;
using namespace Pexa::VektSmp;
using namespace SectionTest;

namespace fs = std::filesystem;

namespace {

// The section stream inside a BIN container (header version 0: 24-byte header
// and a 2-byte footer; version 1: 44-byte header).
Bytes BinPayload(const Bytes& file)
{
    if (file.size() < 26)
        return {};
    const uint32_t version = file[4] | (file[5] << 8) | (file[6] << 16) | (uint32_t(file[7]) << 24);
    if (version == 1)
        return file.size() >= 44 ? Slice(file, 44, file.size() - 44) : Bytes{};
    return Slice(file, 24, file.size() - 26);
}

struct SSectionPos {
    uint32_t tag, version, size;
    size_t offset; // of the header
};

std::vector<SSectionPos> Walk(const Bytes& b, EFormat format)
{
    std::vector<SSectionPos> out;
    auto s = MakeStream(b);
    CSectionIterator it(format, *s);
    out.push_back({it.GetTag(), it.GetVersion(), it.GetSize(), 0});
    while (it.Next())
        out.push_back({it.GetTag(), it.GetVersion(), it.GetSize(), it.Tell() - GetSectionHdrSize(format)});
    return out;
}

uint32_t BE(const Bytes& b, size_t at, int width)
{
    uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        v = (v << 8) | b[at + static_cast<size_t>(i)];
    return v;
}

struct SSourceStroke {
    SStrokeAttributes attr;
    SSmpAttributes smp;
    SAuxStrokeInfo aux;
};

// Reads a source as the decoder does; false (with a message) on any failure.
bool DecodeDescription(const Bytes& b, const wxString& fileName, CAttributes* a,
                       std::map<unsigned, SSourceStroke>* strokes, SCodec* codec, std::string* why)
{
    auto s = MakeStream(b);
    if (!ProbeFormat(*s, codec)) {
        *why = "probe";
        return false;
    }
    const SMetric& m = GetEncodeMetric(*codec);
    SDecodeAttributes d;
    d.fileName = fileName;
    ESectionResult r = CSectionCommon(d, a).Read(*codec, m, *s);
    if (r != kSectionOk) {
        *why = "common " + std::to_string(r);
        return false;
    }
    r = CSectionCategory(a).Read(*codec, m, *s);
    if (r != kSectionOk && r != kSectionMissing) {
        *why = "category " + std::to_string(r);
        return false;
    }
    r = CSectionMap(a).Read(*codec, m, *s);
    if (r != kSectionOk) {
        *why = "map " + std::to_string(r);
        return false;
    }
    if (codec->format == kFormat1) {
        r = CSectionProgram(a).Read(*codec, m, *s);
        if (r != kSectionOk && r != kSectionMissing) {
            *why = "program " + std::to_string(r);
            return false;
        }
    }
    r = CSectionPreset(a).Read(*codec, m, *s);
    if (r != kSectionOk && r != kSectionMissing) {
        *why = "preset " + std::to_string(r);
        return false;
    }
    for (const auto& p : a->GetMap().GetStrokeList()) {
        SSourceStroke st;
        r = CSectionStroke(static_cast<unsigned>(p.GetId()), &st.attr, &st.smp, &st.aux).Read(*codec, m, *s);
        if (r != kSectionOk) {
            *why = "stroke " + std::to_string(p.GetId()) + ": " + std::to_string(r);
            return false;
        }
        (*strokes)[static_cast<unsigned>(p.GetId())] = st;
    }
    if (codec->format == kFormat3)
        CSectionMeta(a).Read(*codec, m, *s);
    else
        VQ1::DecodeLegacy_Resolve(a);
    VQ1::DecodeLegacy_Dispose();
    return true;
}

// fileName: the name the converted file was made from.
void CheckConversion(const fs::path& source, const fs::path& expected, const std::string& fileName)
{
    SCOPED_TRACE(source.filename().string());
    const Bytes in = BinPayload(VektoraTest::ReadFileBytes(source.string()));
    const Bytes out = BinPayload(VektoraTest::ReadFileBytes(expected.string()));

    CAttributes a;
    std::map<unsigned, SSourceStroke> strokes;
    SCodec codec;
    std::string why;
    ASSERT_TRUE(DecodeDescription(in, wxString::FromUTF8(fileName), &a, &strokes, &codec, &why)) << why;
    a.AddCommon().SetTranscodeInfo(STranscodeInfo(1, 58));

    const SCodec f3(kFormat3, kMetricSharc);
    const SMetric& sharc = GetEncodeMetric(f3);
    const std::vector<SSectionPos> secs = Walk(out, kFormat3);

    // Head, common, category and map come first.
    CBinStreamMemory head;
    CSectionVSMP(a).Write(f3, sharc, &head);
    CSectionCommon(a).Write(f3, sharc, &head);
    if (a.HasCategory())
        CSectionCategory(a).Write(f3, sharc, &head);
    CSectionMap(a).Write(f3, sharc, &head);
    const Bytes h = StreamBytes(head);
    ASSERT_LE(h.size(), out.size());
    EXPECT_EQ(h, Slice(out, 0, h.size())) << "descriptive sections differ";

    // The stroke sections, as the converter writes them (no global
    // normalisation for a converted instrument), with the coded data and the
    // encoder's offsets and shift taken from the converted file.
    const SGlobalNormalize converted{false, 0};
    size_t strokeCnt = 0;
    for (const SSectionPos& sec : secs) {
        if (sec.tag != kTagStroke)
            continue;
        ++strokeCnt;
        const size_t p = sec.offset + 12;
        const unsigned id = BE(out, p, 4);
        SCOPED_TRACE("stroke " + std::to_string(id));
        ASSERT_EQ(strokes.count(id), 1u);
        const SSourceStroke& src = strokes[id];
        const uint32_t data = BE(out, p + 18, 4);
        SAuxStrokeInfo aux;
        aux.secondStartOffset = static_cast<int32_t>(BE(out, p + 27, 4) - data);
        aux.loopBeginOffset = static_cast<int32_t>(BE(out, p + 36, 4) - data);
        aux.loopEndOffset = static_cast<int32_t>(BE(out, p + 45, 4) - data);
        aux.peak = src.aux.peak;
        const int shift = out[p + 12];
        aux.encodeShift = SMetric::kPlayerBitDepth + 1 - SMetric::kNomTgtBitDepth - shift;
        SSmpAttributes smp = src.smp;
        smp.srcBitDepth = SMetric::kNomTgtBitDepth;
        const size_t end = p + sec.size;
        auto coded = MakeStream(Slice(out, data * 4, end - data * 4));

        CBinStreamMemory w;
        for (size_t i = 0; i < sec.offset; ++i)
            w.PutU8(0);
        CSectionStroke(src.attr, smp, aux, *coded, converted).Write(f3, sharc, &w);
        Bytes mine = Slice(StreamBytes(w), sec.offset, w.GetSize() - sec.offset);
        Bytes theirs = Slice(out, sec.offset, end - sec.offset);
        EXPECT_EQ(mine, theirs);
    }
    EXPECT_EQ(strokeCnt, strokes.size());

    // Preset and meta.
    bool sawPreset = false;
    for (const SSectionPos& sec : secs) {
        if (sec.tag != kTagPreset && sec.tag != kTagMeta)
            continue;
        CBinStreamMemory w;
        for (size_t i = 0; i < sec.offset; ++i)
            w.PutU8(0);
        if (sec.tag == kTagPreset) {
            sawPreset = true;
            CSectionPreset(a).Write(f3, sharc, &w);
        } else {
            CSectionMeta(a).Write(f3, sharc, &w);
            EXPECT_EQ(sec.offset + 12 + sec.size, out.size()) << "meta is last";
        }
        const Bytes wb = StreamBytes(w);
        EXPECT_EQ(Slice(wb, sec.offset, wb.size() - sec.offset), Slice(out, sec.offset, 12 + sec.size))
            << (sec.tag == kTagPreset ? "preset" : "meta");
    }
    EXPECT_EQ(sawPreset, a.HasPreset());
}

std::vector<std::pair<fs::path, fs::path>> Pairs(const std::string& dir)
{
    std::vector<std::pair<fs::path, fs::path>> out;
    for (const auto& group : fs::directory_iterator(fs::path(dir) / "sources")) {
        if (!group.is_directory())
            continue;
        for (const auto& f : fs::directory_iterator(group.path())) {
            if (!f.is_regular_file())
                continue;
            const fs::path expected =
                fs::path(dir) / "expected" / group.path().filename() / "vsmp3" / (f.path().stem().string() + ".vsmp3");
            if (fs::exists(expected))
                out.emplace_back(f.path(), expected);
        }
    }
    return out;
}

} // namespace

TEST(Fixtures, ConvertedDescriptionsMatchByteForByte)
{
    const std::string dir = VektoraTest::FixturesDir();
    if (dir.empty())
        GTEST_SKIP() << "no fixtures";
    const auto pairs = Pairs(dir);
    ASSERT_FALSE(pairs.empty());
    for (const auto& p : pairs)
        CheckConversion(p.first, p.second, p.first.stem().string());
}

// Damaged sources the converter still converts read the same way.
TEST(Fixtures, DamagedButConvertibleSources)
{
    const std::string dir = VektoraTest::FixturesDir();
    if (dir.empty())
        GTEST_SKIP() << "no fixtures";
    for (const auto& f : fs::directory_iterator(fs::path(dir) / "damaged")) {
        const fs::path expected = fs::path(dir) / "damaged" / "vsmp3" / (f.path().stem().string() + ".vsmp3");
        // These were converted under their names without the leading group word.
        std::string name = f.path().stem().string();
        name = name.substr(name.find('-') + 1);
        if (f.is_regular_file() && fs::exists(expected))
            CheckConversion(f.path(), expected, name);
    }
}

// Damaged sources: where the description itself is broken, the readers end in
// a section result (the decoder's "Decode failed"); everything else reads.
TEST(Fixtures, DamagedDescriptions)
{
    const std::string dir = VektoraTest::FixturesDir();
    if (dir.empty())
        GTEST_SKIP() << "no fixtures";
    const std::map<std::string, std::string> refused = {
        {"byteflip-f3f-flip-000956-80.vsmp", "stroke 1: 2"}, // stroke version changed
        {"counts-f1-size-stk-00000000.vsmp", "stroke 1: 4"}, // stroke size 0
        {"counts-f1-size-VQS-00000001.vsmp", "common 3"},    // head size 1: walk is off
        {"truncated-payload-f3s-payload-002500.vsmp", "stroke 3: 5"},
        {"truncated-payload-f3f-payload-000003.vsmp", "probe"},
    };
    for (const auto& f : fs::directory_iterator(fs::path(dir) / "damaged")) {
        const std::string name = f.path().filename().string();
        // Files the container check refuses never reach the sections.
        if (!f.is_regular_file() || f.path().extension() != ".vsmp" || name.rfind("container-not-bin", 0) == 0 ||
            name.rfind("truncated-f", 0) == 0)
            continue;
        SCOPED_TRACE(name);
        const Bytes in = BinPayload(VektoraTest::ReadFileBytes(f.path().string()));
        CAttributes a;
        std::map<unsigned, SSourceStroke> strokes;
        SCodec codec;
        std::string why;
        const bool ok = DecodeDescription(in, "x", &a, &strokes, &codec, &why);
        const auto it = refused.find(name);
        if (it == refused.end()) {
            EXPECT_TRUE(ok) << why;
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(why, it->second);
        }
        VQ1::DecodeLegacy_Dispose();
    }
}
