/*
 * Checks the instrument attribute records: a new CAttributes holds only its common and map
 * records, and the category, program, preset and meta records appear with fixed defaults when they
 * are added. Map note tables ignore keys outside 0 to 127, and strokes are counted into the zone
 * added last. Program names are copied into a 32-byte field and binaries are copied on set. The
 * old nine-parameter preset is converted into the 24-parameter one. Each test builds its own
 * objects, so no state is shared between tests.
 */
#include "Brask/Codec/Attributes.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Brask::Codec;
using Pexa::VektSmp::SPreset5;
using Pexa::VektSmp::SPreset7;

TEST(Attributes, NewInstrumentHasOnlyCommonAndMap)
{
    CAttributes a;
    EXPECT_FALSE(a.HasCategory());
    EXPECT_FALSE(a.HasProgram());
    EXPECT_FALSE(a.HasPreset());
    EXPECT_FALSE(a.HasMeta());
    EXPECT_EQ(a.GetCategory(), nullptr);
    EXPECT_EQ(a.GetProgram(), nullptr);
    EXPECT_EQ(a.GetPreset(), nullptr);
    EXPECT_EQ(a.GetMeta(), nullptr);

    const SCommonAttributes& c = a.GetCommon();
    EXPECT_EQ(c.GetEditorVersion(), 0);
    EXPECT_EQ(c.GetEditorBuild(), 0);
    EXPECT_EQ(c.GetRevision(), 0u);
    EXPECT_FALSE(c.IsTranscoded());
    // All three names start empty.
    EXPECT_TRUE(c.GetName(0).empty() && c.GetName(1).empty() && c.GetName(2).empty());
    EXPECT_FALSE(c.GetNameFlag());

    const SMapAttributes& m = a.GetMap();
    EXPECT_EQ(m.GetGlobalLevel(), 0.0);
    EXPECT_EQ(m.GetGlobalDetune(), 0);
    // All 128 note entries start with zero level and zero detune.
    for (int k = 0; k < 128; ++k) {
        EXPECT_EQ(m.noteLevel[k], 0.0);
        EXPECT_EQ(m.noteDetune[k], 0);
    }
    EXPECT_EQ(m.GetZoneCnt(), 0u);
    EXPECT_EQ(m.GetStrokeCnt(), 0u);
}

TEST(Attributes, OptionalRecordsStartWithTheirDefaults)
{
    CAttributes a;
    // AddCategory returns the record that GetCategory gives afterwards.
    SCategoryAttributes* cat = a.AddCategory();
    EXPECT_TRUE(a.HasCategory());
    EXPECT_EQ(a.GetCategory(), cat);
    EXPECT_EQ(cat->mainCategory, 14);
    EXPECT_EQ(cat->subCategory, 0);
    EXPECT_EQ(cat->extraValue, 0u);
    EXPECT_TRUE(cat->text1.empty() && cat->text2.empty());

    SProgramAttributes* prog = a.AddProgram();
    EXPECT_TRUE(a.HasProgram());
    // The name field is read as exactly 32 bytes; c_str stops at the first NUL, so this compares
    // the text before the padding.
    EXPECT_STREQ(std::string(prog->name, 32).c_str(), "unnamed");
    EXPECT_EQ(prog->sourceLocation[0], -1);
    EXPECT_EQ(prog->sourceLocation[1], -1);
    EXPECT_EQ(prog->GetBinary(), nullptr);
    EXPECT_EQ(prog->GetBinarySize(), 0);

    const SPreset7* preset = a.AddPreset();
    // The 24 initial preset values, in parameter order.
    const uint32_t expected[24] = {0, 127, 127, 0, 0, 0, 59, 127, 30, 0, 0, 0, 127, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(preset->param[i], expected[i]) << i;

    const SMetaAttributes* meta = a.AddMeta();
    EXPECT_EQ(meta->metricId, 0u);
    EXPECT_EQ(meta->metaOffset, 0u);
    EXPECT_EQ(meta->fillLength, 0u);
}

TEST(Attributes, StrokeRecordsDefaults)
{
    SMapAttributes::SStrokeParams p(9);
    EXPECT_EQ(p.GetId(), 9);
    // A stroke's strength starts at 32767.
    EXPECT_EQ(p.GetStrength(), 32767);
    EXPECT_EQ(p.GetLevel(), 0.0);
    EXPECT_EQ(p.GetDetune(), 0);

    SStrokeAttributes s;
    EXPECT_EQ(s.GetID(), -1);
    EXPECT_EQ(s.GetRootKey(), 64);
    EXPECT_EQ(s.GetType(), 0);
    EXPECT_EQ(s.GetDetune(), 0);
    EXPECT_FALSE(s.IsLoop());
    EXPECT_FALSE(s.IsLoopDecayEnabled());
    s.SetLevel(-6.5);
    s.SetLoopDecay(0.1);
    // Level and decay are held as float: -6.5 is exact in float, while 0.1 only equals its float
    // rounding, 0.1f.
    EXPECT_EQ(s.GetLevel(), -6.5f);
    EXPECT_EQ(s.GetLoopDecay(), 0.1f); // held as float

    SMapAttributes::SZoneParams z(60);
    EXPECT_EQ(z.GetRootKey(), 60u);
    EXPECT_EQ(z.GetNoteExtend(), 0);
    EXPECT_EQ(z.GetZoneMode(), 0u);
    EXPECT_EQ(z.GetStrokeCnt(), 0u);

    SEncodeAttributes e;
    EXPECT_EQ(e.targetBitDepth, 16);
    EXPECT_EQ(e.noCompressMode, 0);
    EXPECT_EQ(e.fixedWidthMode, 0);
    EXPECT_EQ(e.normalizeMode, 0);
    EXPECT_TRUE(SDecodeAttributes().fileName.empty());
}

TEST(Attributes, AddStrokeCountsIntoTheLastZone)
{
    SMapAttributes m;
    // With no zone yet, the stroke is counted in the map but no zone is made.
    m.AddStroke(SMapAttributes::SStrokeParams(1));
    EXPECT_EQ(m.GetStrokeCnt(), 1u);
    EXPECT_EQ(m.GetZoneCnt(), 0u);

    SMapAttributes n;
    n.AddZone(SMapAttributes::SZoneParams(60));
    n.AddZone(SMapAttributes::SZoneParams(64));
    // Strokes are counted into the zone added last, so the zone for key 60 keeps none.
    for (int id = 1; id <= 3; ++id)
        n.AddStroke(SMapAttributes::SStrokeParams(id));
    EXPECT_EQ(n.GetZoneList()[0].GetStrokeCnt(), 0u);
    EXPECT_EQ(n.GetZoneList()[1].GetStrokeCnt(), 3u);
    EXPECT_EQ(n.GetStrokeCnt(), 3u);
    EXPECT_EQ(n.GetStrokeList()[2].GetId(), 3);
}

TEST(Attributes, NoteTablesIgnoreKeysOutsideTheMidiRange)
{
    SMapAttributes m;
    m.SetNoteLevel(0, -3.0);
    m.SetNoteLevel(127, 2.0);
    m.SetNoteDetune(127, 50);
    // Keys 128, -1 and 200 fall outside 0 to 127 and are dropped without touching the tables.
    m.SetNoteLevel(128, 9.0);
    m.SetNoteLevel(-1, 9.0);
    m.SetNoteDetune(200, 9);
    EXPECT_EQ(m.noteLevel[0], -3.0);
    EXPECT_EQ(m.noteLevel[127], 2.0);
    EXPECT_EQ(m.noteDetune[127], 50);
    // Keys 1 to 126 keep their initial level.
    for (int k = 1; k < 127; ++k)
        EXPECT_EQ(m.noteLevel[k], 0.0);
}

TEST(Attributes, TranscodeInfoMarksAConvertedInstrument)
{
    SCommonAttributes c;
    c.SetEditorVersion(3, 354);
    // An editor version alone does not mark the instrument as transcoded; only the transcode info
    // does.
    EXPECT_FALSE(c.IsTranscoded());
    c.SetTranscodeInfo(STranscodeInfo(1, 58));
    EXPECT_TRUE(c.IsTranscoded());
    EXPECT_EQ(c.GetTranscodeApp(), 1u);
    EXPECT_EQ(c.GetTranscodeBuild(), 58u);
    // The fourth argument sets the name flag.
    c.SetName("A", "B", "C", true);
    EXPECT_EQ(c.GetName(2), "C");
    EXPECT_TRUE(c.GetNameFlag());
}

TEST(Attributes, ProgramNameIsCopiedLikeStrncpyOf32)
{
    SProgramAttributes p;
    p.SetName("ab");
    EXPECT_EQ(p.name[0], 'a');
    EXPECT_EQ(p.name[1], 'b');
    for (int i = 2; i < 32; ++i)
        EXPECT_EQ(p.name[i], '\0');

    const char* longName = "0123456789abcdefghijklmnopqrstuvWXYZ"; // 36 characters
    // Only the first 32 of the 36 characters are copied, with no terminator among them; the
    // separate nameEnd byte stays '\0'.
    p.SetName(longName);
    EXPECT_EQ(std::memcmp(p.name, longName, 32), 0); // no terminator inside the 32 bytes
    EXPECT_EQ(p.nameEnd, '\0');
}

TEST(Attributes, ProgramKeepsItsOwnCopyOfTheBinary)
{
    SProgramAttributes p;
    uint8_t bytes[4] = {1, 2, 3, 4};
    p.SetBinary(bytes, 4);
    // Changing the caller's array afterwards leaves the stored copy as it was.
    bytes[0] = 99;
    ASSERT_NE(p.GetBinary(), nullptr);
    EXPECT_EQ(p.GetBinarySize(), 4);
    EXPECT_EQ(p.GetBinary()[0], 1);
    // A size of 0 clears the binary, leaving a null pointer and size 0.
    p.SetBinary(bytes, 0);
    EXPECT_EQ(p.GetBinary(), nullptr);
    EXPECT_EQ(p.GetBinarySize(), 0);
}

// The old preset conversion, table of cases: old parameters in, the
// parameters that differ from the initial values out.
TEST(Attributes, OldPresetConversion)
{
    struct SCase {
        // The nine old parameters go in; changed lists the index and value pairs that differ from
        // a fresh SPreset7.
        uint32_t old[9];
        std::vector<std::pair<int, uint32_t>> changed;
    };
    const SCase cases[] = {
        // All zeros: only 1, 2 (127, 127, as initially) and 3 = 11 change.
        {{0, 0, 0, 0, 0, 0, 0, 0, 0}, {{1, 127}, {2, 127}, {3, 11}}},
        {{2, 3, 0, 1, 1, 2, 0, 0, 0}, {{1, 75}, {2, 0}, {3, 62}, {4, 32}, {10, 0}, {12, 41}, {14, 3}, {16, 87}}},
        // Old parameter 3 = 0: parameters 4 and 5 have no effect.
        {{0, 0, 0, 0, 3, 1, 0, 0, 0}, {{3, 11}}},
        // Old parameter 1 = 7 leaves parameter 3 at 0; 0 = 1 gives 102, 0.
        {{1, 7, 0, 0, 0, 0, 0, 0, 0}, {{1, 102}, {2, 0}}},
        // Unknown values leave the result alone; 2, 6, 7, 8 are not used.
        {{9, 9, 5, 1, 9, 9, 5, 5, 5}, {{10, 0}, {14, 3}}},
        {{0, 1, 0, 1, 0, 0, 0, 0, 0}, {{3, 32}, {4, 0}, {12, 127}, {14, 3}, {16, 0}}},
        {{0, 2, 0, 1, 2, 1, 0, 0, 0}, {{3, 43}, {4, 127}, {12, 65}, {14, 3}, {16, 63}}},
        {{0, 0, 0, 1, 3, 0, 0, 0, 0}, {{3, 11}, {4, 127}, {14, 3}}},
    };
    for (const SCase& c : cases) {
        SPreset5 old;
        for (int i = 0; i < 9; ++i)
            old.param[i] = c.old[i];
        SPreset7 result;
        // The expected value of parameter 20 stays at its initial value, so this 77 must be
        // replaced by the conversion.
        result.param[20] = 77; // overwritten: conversion starts from the initial values
        Pexa::VektSmp::Convert(old, result);
        // expected starts from the initial values and takes only the listed changes.
        SPreset7 expected;
        for (const auto& kv : c.changed)
            expected.param[kv.first] = kv.second;
        // Every parameter is compared, so an unlisted change fails as well.
        for (int i = 0; i < 24; ++i)
            EXPECT_EQ(result.param[i], expected.param[i])
                << "param " << i << " old " << c.old[0] << c.old[1] << c.old[3];
    }
}
