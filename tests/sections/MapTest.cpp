/*
 * Checks CSectionMap in all three formats: the exact format-3 layout, round trips, version and
 * format checks, the correction of old version-8 sizes, counts that run past the section, and
 * capped counts. Formats 1 and 2 store zone data per stroke. After reading them the map has
 * strokes but no zones. The test then sets root keys by stroke id on the CDecodeLegacy singleton
 * and calls DecodeLegacy_Resolve to rebuild the zones. The fixture disposes the singleton after
 * each test so that its state cannot leak into the next test.
 */
#include "SectionTestUtil.h"

#include "Brask/Codec/ParamScale.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Brask::Codec;
using namespace Brask::Codec::VQ1;
using namespace Pexa::VektSmp;
using namespace SectionTest;

namespace {

ESectionResult ReadMap(const SCodec& codec, const Bytes& b, CAttributes* a)
{
    auto s = MakeStream(b);
    // Each call gets its own stream, and the metric is always the encode metric of the given
    // codec.
    return CSectionMap(a).Read(codec, GetEncodeMetric(codec), *s);
}

// Level and detune fields of 0 dB and 0 cents for the 128 keys.
Bytes NeutralKeyTable()
{
    Bytes b;
    // The fixed part of the payload is 6 global bytes plus 128 × 6 key bytes, 774 in all; the
    // format-3 zone count is the byte after it.
    for (int k = 0; k < 128; ++k)
        Append(b, {0x10, 0x00, 0x00, 0x00, 0x00, 0x00});
    return b;
}

class MapSection : public ::testing::Test {
protected:
    // Tests that stop early on a failed ASSERT skip their own S_Dispose; disposing here keeps the
    // singleton from reaching the next test.
    void TearDown() override { CDecodeLegacy::S_Dispose(); }
};

} // namespace

TEST_F(MapSection, EmptyFormat3Map)
{
    CAttributes a;
    const Bytes b = WriteSection<CSectionMap>(kF3, a);
    // 775 payload bytes, padded to 776 at alignment 4 (payload starts at 28).
    ASSERT_EQ(b.size(), 16u + 12 + 776);
    // The size field holds 0x308 = 776, the padded length, because the writer patches the size
    // after padding.
    EXPECT_EQ(Slice(b, 16, 12), (Bytes{0, 'm', 'a', 'p', 0, 0, 0, 12, 0, 0, 3, 0x08}));
    Bytes payload = {0x10, 0x00, 0x00, 0x00, 0x00, 0x00};
    Append(payload, NeutralKeyTable());
    Append(payload, {0x00, 0x00}); // zone count, padding
    EXPECT_EQ(Slice(b, 28, 776), payload);

    CAttributes r;
    ASSERT_EQ(ReadMap(kF3, b, &r), kSectionOk);
    EXPECT_EQ(r.GetMap().GetZoneCnt(), 0u);
    EXPECT_EQ(r.GetMap().GetStrokeCnt(), 0u);
    EXPECT_EQ(r.GetMap().GetGlobalLevel(), 0.0);
}

TEST_F(MapSection, ReadsFormat3Zones)
{
    Bytes b;
    AppendHead(b, 3);
    Bytes payload = {0x10, 0x00, 0x00, 0xFF, 0xFF, 0x80}; // 0 dB, -128/256 semitone
    Append(payload, NeutralKeyTable());
    // A zone is count 1, root key 60, note extend 4, mode 2 and a 16-bit stroke count of 2. Each
    // stroke that follows is a 32-bit id and a 16-bit strength: 0x64 = 100 and 0x7FFF = 32767.
    Append(payload, {1, 60, 4, 2, 0x00, 0x02});
    Append(payload, {0, 0, 0, 7, 0x00, 0x64, 0, 0, 0, 9, 0x7F, 0xFF});
    AppendHdr(b, 3, kTagMap, 12, static_cast<uint32_t>(payload.size()));
    Append(b, payload);
    CAttributes r;
    ASSERT_EQ(ReadMap(kF3, b, &r), kSectionOk);
    const SMapAttributes& m = r.GetMap();
    EXPECT_EQ(m.GetGlobalLevel(), 0.0);
    // -128/256 of a semitone is half a semitone, read back as -50 cents.
    EXPECT_EQ(m.GetGlobalDetune(), -50);
    ASSERT_EQ(m.GetZoneCnt(), 1u);
    EXPECT_EQ(m.GetZoneList()[0].GetRootKey(), 60u);
    EXPECT_EQ(m.GetZoneList()[0].GetNoteExtend(), 4);
    EXPECT_EQ(m.GetZoneList()[0].GetZoneMode(), kZoneMode2);
    EXPECT_EQ(m.GetZoneList()[0].GetStrokeCnt(), 2u);
    ASSERT_EQ(m.GetStrokeCnt(), 2u);
    EXPECT_EQ(m.GetStrokeList()[0].GetId(), 7);
    EXPECT_EQ(m.GetStrokeList()[0].GetStrength(), 100);
    EXPECT_EQ(m.GetStrokeList()[1].GetId(), 9);
    EXPECT_EQ(m.GetStrokeList()[1].GetStrength(), 32767);
}

TEST_F(MapSection, Format3RoundTrip)
{
    CAttributes a;
    SMapAttributes& m = a.AddMap();
    m.SetGlobalLevel(-6.0);
    m.SetGlobalDetune(100);
    for (int k = 0; k < 128; ++k) {
        m.SetNoteLevel(k, -0.25 * k);
        m.SetNoteDetune(k, k - 64);
    }
    for (unsigned z = 0; z < 3; ++z) {
        SMapAttributes::SZoneParams zone(40 + z);
        zone.SetNoteExtend(static_cast<int>(z) * 3);
        zone.SetZoneMode(static_cast<EZoneMode>(z));
        m.AddZone(zone);
        // Zone z is followed by its z + 1 strokes, so the three zones own 1, 2 and 3 strokes, 6 in
        // all.
        for (unsigned s = 0; s <= z; ++s) {
            SMapAttributes::SStrokeParams stroke(static_cast<int>(100 * z + s));
            stroke.SetStrength(static_cast<int>(1000 * s + z));
            stroke.SetLevel(-3.0); // not stored in format 3
            stroke.SetDetune(20);
            m.AddStroke(stroke);
        }
    }
    const Bytes b = WriteSection<CSectionMap>(kF3, a);
    // Global level -6 dB is stored as 525533.
    EXPECT_EQ(Slice(b, 28, 3), (Bytes{0x08, 0x04, 0xDD}));

    CAttributes r;
    ASSERT_EQ(ReadMap(kF3, b, &r), kSectionOk);
    const SMapAttributes& o = r.GetMap();
    EXPECT_NEAR(o.GetGlobalLevel(), -6.0, 1e-5);
    EXPECT_EQ(o.GetGlobalDetune(), 100);
    for (int k = 0; k < 128; ++k) {
        // Levels are compared through Level2DSP because only the quantised stored value is
        // expected to survive.
        EXPECT_EQ(Level2DSP(o.noteLevel[k]), Level2DSP(-0.25 * k)) << k; // the stored value survives
        // 1/256 semitone steps: a detune comes back within a cent.
        EXPECT_NEAR(o.noteDetune[k], k - 64, 1) << k;
    }
    ASSERT_EQ(o.GetZoneCnt(), 3u);
    ASSERT_EQ(o.GetStrokeCnt(), 6u);
    for (unsigned z = 0; z < 3; ++z) {
        EXPECT_EQ(o.GetZoneList()[z].GetRootKey(), 40 + z);
        EXPECT_EQ(o.GetZoneList()[z].GetNoteExtend(), static_cast<int>(z) * 3);
        EXPECT_EQ(o.GetZoneList()[z].GetZoneMode(), z);
        EXPECT_EQ(o.GetZoneList()[z].GetStrokeCnt(), z + 1);
    }
    for (unsigned i = 0; i < 6; ++i) {
        EXPECT_EQ(o.GetStrokeList()[i].GetId(), m.GetStrokeList()[i].GetId());
        EXPECT_EQ(o.GetStrokeList()[i].GetStrength(), m.GetStrokeList()[i].GetStrength());
        // Format 3 stores no per-stroke level or detune, so they read back as zero.
        EXPECT_EQ(o.GetStrokeList()[i].GetLevel(), 0.0);
        EXPECT_EQ(o.GetStrokeList()[i].GetDetune(), 0);
    }
}

// Formats 1 and 2 through the legacy resolution: the per-stroke zone data
// written from the zones comes back as the same zones.
TEST_F(MapSection, LegacyRoundTrips)
{
    for (const SCodec& codec : {kF1, kF2}) {
        CAttributes a;
        SMapAttributes& m = a.AddMap();
        m.SetGlobalLevel(3.0);
        m.SetNoteDetune(5, -100);
        const int ids[] = {12, 3, 40}; // ids in any order, not positions
        for (int i = 0; i < 3; ++i) {
            SMapAttributes::SZoneParams zone(0);
            zone.SetNoteExtend(i + 1);
            // Only format 2 keeps a zone mode per stroke, in the two extra bytes of its 14-byte
            // entry; format 1 zones use kZoneMode1.
            zone.SetZoneMode(codec.format == kFormat2 ? static_cast<EZoneMode>(2 - i) : kZoneMode1);
            m.AddZone(zone);
            SMapAttributes::SStrokeParams stroke(ids[i]);
            stroke.SetLevel(-1.5 * i);
            stroke.SetDetune(25 * i);
            stroke.SetStrength(500 + i);
            m.AddStroke(stroke);
        }
        const Bytes b = WriteSection<CSectionMap>(codec, a);
        const size_t entry = codec.format == kFormat2 ? 14 : 12;
        // The length is the 9-byte head, the 9-byte map header, the 786-byte fixed part ending in
        // the 3-byte stroke count at 783, and three entries.
        EXPECT_EQ(b.size(), 9u + 9 + 786 + 3 * entry);
        // The entry of stroke 3 (second in the list).
        Bytes e = {0, 0, 3, 0x0D, 0x76, 0x5B, 0, 0, 0x40, 2, 0x01, 0xF5}; // -1.5 dB, 25 cents
        if (codec.format == kFormat2)
            Append(e, {1, 0});
        // The offset skips the head, the map header, the fixed part and one entry, which lands on
        // the second entry.
        EXPECT_EQ(Slice(b, 18 + 786 + entry, entry), e);

        CDecodeLegacy* legacy = CDecodeLegacy::S_Create(codec);
        legacy->SetAllocMode(kAllocatorMode1);
        CAttributes r;
        ASSERT_EQ(ReadMap(codec, b, &r), kSectionOk);
        const SMapAttributes& o = r.GetMap();
        EXPECT_NEAR(o.GetGlobalLevel(), 3.0, 1e-5);
        EXPECT_EQ(o.noteDetune[5], -100);
        ASSERT_EQ(o.GetStrokeCnt(), 3u);
        // Right after the read, the legacy formats give strokes but no zones; zones appear only
        // after DecodeLegacy_Resolve.
        EXPECT_EQ(o.GetZoneCnt(), 0u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(o.GetStrokeList()[i].GetId(), ids[i]);
            EXPECT_NEAR(o.GetStrokeList()[i].GetLevel(), -1.5 * i, 1e-5);
            EXPECT_EQ(o.GetStrokeList()[i].GetDetune(), 25 * i);
            EXPECT_EQ(o.GetStrokeList()[i].GetStrength(), 500 + i);
            // Root keys are set by stroke id, not by list position, after the read and before the
            // resolve.
            legacy->SetRootKey(static_cast<unsigned>(ids[i]), 60 + i);
        }
        VQ1::DecodeLegacy_Resolve(&r);
        ASSERT_EQ(o.GetZoneCnt(), 3u);
        for (unsigned i = 0; i < 3; ++i) {
            EXPECT_EQ(o.GetZoneList()[i].GetRootKey(), 60 + i);
            EXPECT_EQ(o.GetZoneList()[i].GetNoteExtend(), static_cast<int>(i) + 1);
            EXPECT_EQ(o.GetZoneList()[i].GetZoneMode(), m.GetZoneList()[i].GetZoneMode());
            EXPECT_EQ(o.GetZoneList()[i].GetStrokeCnt(), 1u);
        }
        // The singleton is disposed on each pass so the second codec starts with a fresh instance.
        CDecodeLegacy::S_Dispose();
    }
}

// Converting: a format-2 map read and written as format 3 keeps ids and
// strengths and drops the per-stroke levels and detunes.
TEST_F(MapSection, ConversionDropsPerStrokeLevels)
{
    CAttributes a;
    SMapAttributes& m = a.AddMap();
    for (int i = 0; i < 2; ++i) {
        SMapAttributes::SZoneParams zone(0);
        m.AddZone(zone);
        SMapAttributes::SStrokeParams stroke(i + 1);
        stroke.SetLevel(-12.0);
        stroke.SetDetune(-30);
        stroke.SetStrength(77);
        m.AddStroke(stroke);
    }
    const Bytes f2 = WriteSection<CSectionMap>(kF2, a);
    CDecodeLegacy::S_Create(kF2);
    CAttributes r;
    ASSERT_EQ(ReadMap(kF2, f2, &r), kSectionOk);
    CDecodeLegacy::S_Get()->SetRootKey(1, 48);
    CDecodeLegacy::S_Get()->SetRootKey(2, 50);
    VQ1::DecodeLegacy_Resolve(&r);
    const Bytes f3 = WriteSection<CSectionMap>(kF3, r);
    // Each zone is root key, extend 0, mode 0 and stroke count 1, followed by its stroke as a
    // 32-bit id and strength 77. This gives 28 + 774 + 23 = 825 bytes, padded to 828.
    Bytes zones = {2, 48, 0, 0, 0, 1, 0, 0, 0, 1, 0, 77, 50, 0, 0, 0, 1, 0, 0, 0, 2, 0, 77};
    EXPECT_EQ(Slice(f3, 28 + 774, zones.size()), zones);
    EXPECT_EQ(f3.size(), 16u + 12 + 774 + zones.size() + 3); // nothing else; padded from 825 to 828
}

TEST_F(MapSection, VersionsAndFormats)
{
    CAttributes a;
    a.AddMap().AddStroke(SMapAttributes::SStrokeParams(1));
    Bytes b = WriteSection<CSectionMap>(kF1, a);
    CAttributes r;
    EXPECT_EQ(ReadMap(kF1, b, &r), kSectionOk);
    // Byte 9 + 4 is the low byte of the format-1 map version; format 1 accepts 8 and 9 and rejects
    // 10 and 7.
    b[9 + 4] = 10; // version 10 in a format-1 stream
    EXPECT_EQ(ReadMap(kF1, b, &r), kSectionBadVersion);
    b[9 + 4] = 7;
    EXPECT_EQ(ReadMap(kF1, b, &r), kSectionBadVersion);
    EXPECT_EQ(ReadMap(kF2, WriteSection<CSectionMap>(kF2, a), &r), kSectionOk);
    EXPECT_EQ(ReadMap(SCodec(kFormatNone, kMetricVoid), b, &r), kSectionBadFormat);
    Bytes head;
    AppendHead(head, 3);
    EXPECT_EQ(ReadMap(kF3, head, &r), kSectionMissing);
}

// A version-8 map of format 1 with 4 strokes: the declared size is 12 bytes
// too large, and the sections after it are still found.
TEST_F(MapSection, OldFormat1MapVersion8)
{
    CAttributes a;
    for (int id = 1; id <= 4; ++id)
        a.AddMap().AddStroke(SMapAttributes::SStrokeParams(id));
    Bytes b = WriteSection<CSectionMap>(kF1, a);
    const uint32_t size = 786 + 4 * 12;
    b[9 + 4] = 8;
    // The true size is 786 + 48 = 834, and the declared size is 846 = 0x34E. Only the two low
    // bytes of the big-endian size field need changing.
    b[9 + 8] = static_cast<uint8_t>((size + 12) & 0xFF);
    b[9 + 7] = static_cast<uint8_t>((size + 12) >> 8);
    AppendHdr(b, 1, kTagPreset, 5, 9);
    Append(b, {0, 0, 0, 0, 0, 0, 0, 0, 0});

    auto s = MakeStream(b);
    CSectionIterator it(kFormat1, *s);
    ASSERT_TRUE(it.Seek(kTagMap));
    // The iterator takes away 3 bytes for each of the 4 strokes, 12 in all, and reports 834.
    EXPECT_EQ(it.GetSize(), size);
    CAttributes r;
    ASSERT_EQ(ReadMap(kF1, b, &r), kSectionOk);
    EXPECT_EQ(r.GetMap().GetStrokeCnt(), 4u);
    CAttributes p;
    // A step of the declared 846 bytes would land 12 bytes past the start of the preset header.
    // Finding the preset therefore depends on the corrected size.
    EXPECT_EQ(CSectionPreset(&p).Read(kF1, GetEncodeMetric(kF1), *s), kSectionOk);
}

// Counts that run past the section end in an error, not in reads past it.
TEST_F(MapSection, CountsPastTheSection)
{
    // Format 3: two zones announced, one present; a zone with 65535 strokes.
    for (const Bytes& tail : {Bytes{2, 60, 0, 0, 0, 0}, Bytes{1, 60, 0, 0, 0xFF, 0xFF, 0, 0, 0, 1, 0, 1}}) {
        Bytes b;
        AppendHead(b, 3);
        Bytes payload = {0x10, 0, 0, 0, 0, 0};
        Append(payload, NeutralKeyTable());
        Append(payload, tail);
        AppendHdr(b, 3, kTagMap, 12, static_cast<uint32_t>(payload.size()));
        Append(b, payload);
        // With bytes after the map, the failure comes from the map's own bounds and not from the
        // stream end.
        AppendHdr(b, 3, kTagPreset, 7, 24); // bytes follow, but not in the map
        AppendZeros(b, 24);
        CAttributes r;
        EXPECT_EQ(ReadMap(kF3, b, &r), kSectionBadSize);
    }
    // Format 2: a stroke count of 0xFFFFFF with one entry present.
    CAttributes a;
    a.AddMap().AddStroke(SMapAttributes::SStrokeParams(1));
    Bytes b = WriteSection<CSectionMap>(kF2, a);
    // 18 skips the head and the map header; 783 to 785 is the 3-byte stroke count.
    b[18 + 783] = 0xFF;
    b[18 + 784] = 0xFF;
    b[18 + 785] = 0xFF;
    CAttributes r;
    EXPECT_EQ(ReadMap(kF2, b, &r), kSectionBadSize);
    // A refused map keeps none of the strokes it read.
    EXPECT_EQ(r.GetMap().GetStrokeCnt(), 0u);
    // The fixed part cut by the stream end.
    CAttributes r2;
    // Cutting the stream at 400 bytes stops it inside the 786-byte fixed part.
    EXPECT_EQ(ReadMap(kF2, Slice(WriteSection<CSectionMap>(kF2, a), 0, 400), &r2), kSectionBadSize);
}

// Counts the format-3 fields cannot hold are capped, never wrapped.
TEST_F(MapSection, Format3WriterCapsCounts)
{
    CAttributes a;
    SMapAttributes& m = a.AddMap();
    for (int z = 0; z < 300; ++z) {
        m.AddZone(SMapAttributes::SZoneParams(static_cast<unsigned>(z % 128)));
        m.AddStroke(SMapAttributes::SStrokeParams(z));
    }
    const Bytes b = WriteSection<CSectionMap>(kF3, a);
    CAttributes r;
    ASSERT_EQ(ReadMap(kF3, b, &r), kSectionOk);
    // The zone count is a single byte in format 3, so 300 zones are written as 255, together with
    // the strokes that those zones cover.
    ASSERT_EQ(r.GetMap().GetZoneCnt(), 255u);
    EXPECT_EQ(r.GetMap().GetStrokeList()[254].GetId(), 254);
}
