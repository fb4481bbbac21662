// What converting a format 1 or 2 instrument into format 3 carries over,
// record by record: a legacy stream is written, read as the decoder reads it,
// stamped with the transcode information, written as format 3 and read again.
#include "SectionTestUtil.h"

#include "Brask/Codec/ParamScale.h"

#include <gtest/gtest.h>

using namespace Brask::Codec;
using namespace Brask::Codec::VQ1;
using namespace Pexa::VektSmp;
using namespace SectionTest;

namespace {

// The instrument as an editor of format 1 or 2 would have saved it.
void FillLegacy(CAttributes& a, EFormat format)
{
    SCommonAttributes& c = a.AddCommon();
    c.SetEditorVersion(3, 354);
    c.SetRevision(0);
    c.SetName("Stored1", "Stored2", "Stored3", true);

    SCategoryAttributes* cat = a.AddCategory();
    cat->mainCategory = 8;
    cat->subCategory = 2;
    cat->extraByte1 = 1;
    cat->extraValue = 9;
    cat->text1 = "text";

    SMapAttributes& m = a.AddMap();
    m.SetGlobalLevel(-2.0);
    m.SetGlobalDetune(-37);
    m.SetNoteLevel(60, 1.5);
    m.SetNoteDetune(61, 12);
    for (int i = 0; i < 3; ++i) {
        SMapAttributes::SZoneParams z(0);
        z.SetNoteExtend(2 * i);
        z.SetZoneMode(format == kFormat2 ? static_cast<EZoneMode>(i) : kZoneMode1);
        m.AddZone(z);
        SMapAttributes::SStrokeParams s(10 + i);
        s.SetLevel(-6.0);
        s.SetDetune(50);
        s.SetStrength(1000 * (i + 1));
        m.AddStroke(s);
    }

    a.AddProgram()->SetName("Prog");
    a.AddPreset();
}

// A legacy stream: head, common, category (format 2), map, one stroke section
// per stroke (empty coded data), preset and program.
Bytes WriteLegacy(const SCodec& codec, const CAttributes& a)
{
    const SMetric& m = GetEncodeMetric(codec);
    CBinStreamMemory s;
    CSectionVSMP(a).Write(codec, m, &s);
    CSectionCommon(a).Write(codec, m, &s);
    if (codec.format == kFormat2)
        CSectionCategory(a).Write(codec, m, &s);
    CSectionMap(a).Write(codec, m, &s);
    CBinStreamMemory coded;
    coded.PutU32(0);
    for (const auto& p : a.GetMap().GetStrokeList()) {
        SStrokeAttributes st;
        st.SetID(p.GetId());
        st.SetRootKey(48 + p.GetId());
        SSmpAttributes smp;
        smp.sampleRate = 32000;
        smp.channelCnt = 1;
        smp.srcBitDepth = 14;
        SAuxStrokeInfo aux;
        CSectionStroke(st, smp, aux, coded, SGlobalNormalize()).Write(codec, m, &s);
    }
    // The old preset form is never written; a hand-made one stands in.
    {
        CScopedSectionWriter w(codec, m, kSecPreset_f1, &s);
        for (uint32_t v : {1u, 2u, 0u, 1u, 2u, 1u, 0u, 0u, 0u})
            s.PutU8(static_cast<uint8_t>(v));
    }
    CSectionProgram(a).Write(codec, m, &s);
    return StreamBytes(s);
}

// Reads as the decoder does (all results must be accepted ones).
void Decode(const Bytes& b, const wxString& fileName, CAttributes* a, SCodec* codec)
{
    auto s = MakeStream(b);
    ASSERT_TRUE(ProbeFormat(*s, codec));
    const SMetric& m = GetEncodeMetric(*codec);
    SDecodeAttributes d;
    d.fileName = fileName;
    ASSERT_EQ(CSectionCommon(d, a).Read(*codec, m, *s), kSectionOk);
    const ESectionResult cat = CSectionCategory(a).Read(*codec, m, *s);
    ASSERT_TRUE(cat == kSectionOk || cat == kSectionMissing);
    ASSERT_EQ(CSectionMap(a).Read(*codec, m, *s), kSectionOk);
    if (codec->format == kFormat1) {
        ASSERT_EQ(CSectionProgram(a).Read(*codec, m, *s), kSectionOk);
    } else if (codec->format == kFormat3) {
        ASSERT_EQ(CSectionProgram(a).Read(*codec, m, *s), kSectionOk); // reads nothing
    }
    ASSERT_EQ(CSectionPreset(a).Read(*codec, m, *s), kSectionOk);
    // The format-3 output here is the description alone, without stroke sections.
    for (const auto& p : a->GetMap().GetStrokeList()) {
        if (codec->format == kFormat3)
            break;
        SStrokeAttributes st;
        SSmpAttributes smp;
        SAuxStrokeInfo aux;
        ASSERT_EQ(CSectionStroke(static_cast<unsigned>(p.GetId()), &st, &smp, &aux).Read(*codec, m, *s), kSectionOk);
    }
    if (codec->format == kFormat3) {
        CSectionMeta(a).Read(*codec, m, *s);
    } else {
        VQ1::DecodeLegacy_Resolve(a);
        VQ1::DecodeLegacy_Dispose();
    }
}

// The converter's output description: head, common, category, map, preset, meta.
Bytes WriteFormat3(const CAttributes& a)
{
    const SMetric& m = GetEncodeMetric(kF3);
    CBinStreamMemory s;
    CSectionVSMP(a).Write(kF3, m, &s);
    CSectionCommon(a).Write(kF3, m, &s);
    if (a.HasCategory())
        CSectionCategory(a).Write(kF3, m, &s);
    CSectionMap(a).Write(kF3, m, &s);
    if (a.HasPreset())
        CSectionPreset(a).Write(kF3, m, &s);
    if (a.HasProgram())
        CSectionProgram(a).Write(kF3, m, &s);
    CSectionMeta(a).Write(kF3, m, &s);
    return StreamBytes(s);
}

void CheckMapCarriedOver(const SMapAttributes& out, EFormat from)
{
    EXPECT_EQ(Level2DSP(out.GetGlobalLevel()), Level2DSP(-2.0));
    EXPECT_EQ(Detune2DSP(out.GetGlobalDetune()), Detune2DSP(-37));
    EXPECT_EQ(Level2DSP(out.noteLevel[60]), Level2DSP(1.5));
    EXPECT_EQ(out.noteDetune[61], 12);
    ASSERT_EQ(out.GetStrokeCnt(), 3u);
    ASSERT_EQ(out.GetZoneCnt(), 3u);
    for (unsigned i = 0; i < 3; ++i) {
        const auto& s = out.GetStrokeList()[i];
        EXPECT_EQ(s.GetId(), static_cast<int>(10 + i));
        EXPECT_EQ(s.GetStrength(), static_cast<int>(1000 * (i + 1)));
        EXPECT_EQ(s.GetLevel(), 0.0); // per-stroke level and detune are dropped
        EXPECT_EQ(s.GetDetune(), 0);
        const auto& z = out.GetZoneList()[i];
        EXPECT_EQ(z.GetRootKey(), 58 + i); // from the stroke sections
        EXPECT_EQ(z.GetNoteExtend(), static_cast<int>(2 * i));
        EXPECT_EQ(z.GetZoneMode(), from == kFormat2 ? i : 1u);
        EXPECT_EQ(z.GetStrokeCnt(), 1u);
    }
}

class Conversion : public ::testing::Test {
protected:
    void TearDown() override { CDecodeLegacy::S_Dispose(); }
};

} // namespace

TEST_F(Conversion, FromFormat2)
{
    const SCodec f2(kFormat2, kMetricFreescale);
    CAttributes src;
    FillLegacy(src, kFormat2);
    CAttributes in;
    SCodec codec;
    Decode(WriteLegacy(f2, src), "Piano_Grand_Bright 1.05", &in, &codec);
    ASSERT_EQ(codec, f2);
    EXPECT_FALSE(in.GetCommon().IsTranscoded());
    EXPECT_FALSE(in.HasProgram()); // format 2 never reads one
    in.AddCommon().SetTranscodeInfo(STranscodeInfo(1, 58));

    const Bytes out = WriteFormat3(in);
    CAttributes o;
    SCodec c3;
    Decode(out, "ignored_for_format_3 9.99", &o, &c3);
    ASSERT_EQ(c3, kF3);

    const SCommonAttributes& c = o.GetCommon();
    EXPECT_EQ(c.GetEditorVersion(), 0);
    EXPECT_EQ(c.GetEditorBuild(), 354);
    EXPECT_EQ(c.GetRevision(), 5u); // stored 0: taken from the file name
    EXPECT_EQ(c.GetName(0), "Stored1");
    EXPECT_EQ(c.GetName(2), "Stored3");
    EXPECT_TRUE(c.GetNameFlag());
    EXPECT_EQ(c.GetTranscodeApp(), 1u);
    EXPECT_EQ(c.GetTranscodeBuild(), 58u);

    ASSERT_TRUE(o.HasCategory());
    EXPECT_EQ(o.GetCategory()->mainCategory, 8);
    EXPECT_EQ(o.GetCategory()->subCategory, 2);
    EXPECT_EQ(o.GetCategory()->extraByte1, 0);
    EXPECT_TRUE(o.GetCategory()->text1.empty());

    CheckMapCarriedOver(o.GetMap(), kFormat2);

    ASSERT_TRUE(o.HasPreset());
    SPreset5 old;
    const uint32_t oldParams[9] = {1, 2, 0, 1, 2, 1, 0, 0, 0};
    std::copy(oldParams, oldParams + 9, old.param);
    SPreset7 converted;
    Convert(old, converted);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(o.GetPreset()->param[i], converted.param[i]) << i;

    ASSERT_TRUE(o.HasMeta());
    EXPECT_EQ(o.GetMeta()->metricId, 2u);
    EXPECT_EQ(o.GetMeta()->metaOffset, out.size() - 24);
    EXPECT_EQ(o.GetMeta()->fillLength, 0u);
}

TEST_F(Conversion, FromFormat1)
{
    const SCodec f1(kFormat1, kMetricFreescale);
    CAttributes src;
    FillLegacy(src, kFormat1);
    CAttributes in;
    SCodec codec;
    Decode(WriteLegacy(f1, src), "Organ_Tone_Full 2.5", &in, &codec);
    ASSERT_EQ(codec, f1);
    ASSERT_TRUE(in.HasProgram());
    in.AddCommon().SetTranscodeInfo(STranscodeInfo(1, 58));

    const Bytes out = WriteFormat3(in);
    CAttributes o;
    SCodec c3;
    Decode(out, "", &o, &c3);

    const SCommonAttributes& c = o.GetCommon();
    EXPECT_EQ(c.GetEditorBuild(), 354);
    EXPECT_EQ(c.GetEditorVersion(), 0);
    EXPECT_EQ(c.GetName(0), "Organ"); // names and revision from the file name
    EXPECT_EQ(c.GetName(1), "Tone");
    EXPECT_EQ(c.GetName(2), "Full");
    EXPECT_EQ(c.GetRevision(), 50u);
    EXPECT_FALSE(c.GetNameFlag());
    EXPECT_TRUE(c.IsTranscoded());

    ASSERT_TRUE(o.HasCategory()); // the default category of format 1
    EXPECT_EQ(o.GetCategory()->mainCategory, 14);
    EXPECT_EQ(o.GetCategory()->subCategory, 0);

    CheckMapCarriedOver(o.GetMap(), kFormat1);
    EXPECT_FALSE(o.HasProgram()); // dropped
    EXPECT_TRUE(o.HasPreset());
    EXPECT_TRUE(o.HasMeta());

    // The program section is not in the output at all.
    auto s = MakeStream(out);
    CSectionIterator it(kFormat3, *s);
    EXPECT_FALSE(it.Seek(kTagProgram));
}

// A format-3 instrument read and written again keeps its description, meta
// record included.
TEST_F(Conversion, Format3RoundTrip)
{
    CAttributes a;
    a.AddCommon().SetName("A", "B", "C", false);
    a.AddCommon().SetRevision(4);
    a.AddCategory()->mainCategory = 10;
    SMapAttributes& m = a.AddMap();
    SMapAttributes::SZoneParams z(64);
    z.SetZoneMode(kZoneMode2);
    m.AddZone(z);
    m.AddStroke(SMapAttributes::SStrokeParams(1));
    m.AddStroke(SMapAttributes::SStrokeParams(2));
    SMetaAttributes* meta = a.AddMeta();
    meta->metricId = 2;
    meta->metaOffset = 3000;
    meta->fillLength = 8;
    a.AddPreset()->param[23] = 99;

    const Bytes out = WriteFormat3(a);
    // The stroke sections are left out here, so the meta is found without them.
    CAttributes o;
    auto s = MakeStream(out);
    const SMetric& sharc = GetEncodeMetric(kF3);
    SDecodeAttributes d;
    ASSERT_EQ(CSectionCommon(d, &o).Read(kF3, sharc, *s), kSectionOk);
    ASSERT_EQ(CSectionCategory(&o).Read(kF3, sharc, *s), kSectionOk);
    ASSERT_EQ(CSectionMap(&o).Read(kF3, sharc, *s), kSectionOk);
    ASSERT_EQ(CSectionPreset(&o).Read(kF3, sharc, *s), kSectionOk);
    ASSERT_EQ(CSectionMeta(&o).Read(kF3, sharc, *s), kSectionOk);
    EXPECT_EQ(o.GetCommon().GetName(1), "B");
    EXPECT_EQ(o.GetCommon().GetRevision(), 4u);
    EXPECT_EQ(o.GetCategory()->mainCategory, 10);
    EXPECT_EQ(o.GetMap().GetZoneList()[0].GetStrokeCnt(), 2u);
    EXPECT_EQ(o.GetMap().GetZoneList()[0].GetZoneMode(), kZoneMode2);
    EXPECT_EQ(o.GetPreset()->param[23], 99u);
    EXPECT_EQ(o.GetMeta()->metaOffset, 3000u);
    EXPECT_EQ(o.GetMeta()->fillLength, 8u);
    EXPECT_EQ(out.size(), 3000u + 8 + 22 + 2); // zeros up to the carried offset plus fill, then padding
}
