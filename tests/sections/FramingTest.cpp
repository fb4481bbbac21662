#include "SectionTestUtil.h"

#include <gtest/gtest.h>

using namespace Brask::Codec;
using namespace Brask::Codec::VQ1;
using namespace Pexa::VektSmp;
using namespace SectionTest;

namespace {

const SMetric& Sharc()
{
    return GetEncodeMetric(SCodec(kFormat3, kMetricSharc));
}
const SMetric& Freescale()
{
    return GetEncodeMetric(SCodec(kFormat1, kMetricFreescale));
}

} // namespace

TEST(Framing, TranslateFormat)
{
    EXPECT_EQ(TranslateFormat(8), kFormat1);
    EXPECT_EQ(TranslateFormat(11), kFormat2);
    EXPECT_EQ(TranslateFormat(30), kFormat3);
    for (unsigned v : {0u, 9u, 10u, 12u, 29u, 31u, 0xFFFFFFFFu})
        EXPECT_EQ(TranslateFormat(v), kFormatNone) << v;
}

TEST(Framing, HeaderConstants)
{
    EXPECT_EQ(kTagVQS, 0x565153u);
    EXPECT_EQ(kTagVSMP, 0x56534D50u);
    EXPECT_EQ(kTagMeta, 0x6D657461u);
    struct SRow {
        SSectionHeader h;
        uint32_t tag, version, size;
    };
    const SRow rows[] = {
        {kSecVektSmp_f1, kTagVQS, 8, 0},
        {kSecVektSmp_f2, kTagVQS, 11, 0},
        {kSecVektSmp_f3, kTagVSMP, 30, 4},
        {kSecCommon_f1, kTagCommon, 8, kSectionAnySize},
        {kSecCommon_f2, kTagCommon, 9, kSectionAnySize},
        {kSecCommon_f3, kTagCommon, 10, kSectionAnySize},
        {kSecMap_f1, kTagMap, 9, kSectionAnySize},
        {kSecMap_f2, kTagMap, 10, kSectionAnySize},
        {kSecMap_f3, kTagMap, 12, kSectionAnySize},
        {kSecStroke_f1, kTagStroke, 8, kSectionAnySize},
        {kSecStroke_f2, kTagStroke, 9, kSectionAnySize},
        {kSecStroke_f3, kTagStroke, 10, kSectionAnySize},
        {kSecProgram_f1, kTagProgram, 9, kSectionAnySize},
        {kSecPreset_f1, kTagPreset, 5, kSectionAnySize},
        {kSecPreset_f2, kTagPreset, 5, kSectionAnySize},
        {kSecPreset_f3, kTagPreset, 7, kSectionAnySize},
        {kSecCategory_f1, kTagCategory, 4, kSectionAnySize},
        {kSecCategory_f2, kTagCategory, 5, kSectionAnySize},
        {kSecCategory_f3, kTagCategory, 7, kSectionAnySize},
        {kSecMeta_f3, kTagMeta, 1, kSectionAnySize},
    };
    for (const SRow& r : rows) {
        EXPECT_EQ(r.h.tag, r.tag);
        EXPECT_EQ(r.h.version, r.version);
        EXPECT_EQ(r.h.size, r.size);
    }
    SSectionHeader none;
    EXPECT_EQ(none.tag, 0u);
    EXPECT_EQ(none.size, kSectionAnySize);
}

// Both header layouts, and the size patched to the real payload length
// (padding included) whatever the constant said.
TEST(Framing, ScopedWriterPutsHeaderPadsAndPatchesSize)
{
    {
        CBinStreamMemory s;
        {
            CScopedSectionWriter w(SCodec(kFormat2, kMetricFreescale), Freescale(), kSecMap_f2, &s);
            EXPECT_EQ(w.GetPayloadStart(), 9u);
            s.PutU8(0xAA);
        }
        // 9 + 1 = 10 bytes, padded to 12 at alignment 3.
        EXPECT_EQ(StreamBytes(s), (Bytes{'m', 'a', 'p', 0x00, 0x0A, 0x00, 0x00, 0x00, 0x03, 0xAA, 0x00, 0x00}));
    }
    {
        CBinStreamMemory s;
        {
            CScopedSectionWriter w(SCodec(kFormat3, kMetricSharc), Sharc(), kSecMeta_f3, &s);
            s.PutU8(1);
            EXPECT_EQ(w.WritePadAlign(), 3u);
            EXPECT_EQ(w.WritePadAlign(), 0u);
        }
        EXPECT_EQ(StreamBytes(s), (Bytes{'m', 'e', 't', 'a', 0, 0, 0, 1, 0, 0, 0, 4, 1, 0, 0, 0}));
    }
    {
        // A 3-character tag in format 3 is a zero byte and its characters.
        CBinStreamMemory s;
        {
            CScopedSectionWriter w(SCodec(kFormat3, kMetricSharc), Sharc(), kSecMap_f3, &s);
        }
        EXPECT_EQ(StreamBytes(s), (Bytes{0, 'm', 'a', 'p', 0, 0, 0, 12, 0, 0, 0, 0}));
    }
    {
        // The head section constant says size 4 but nothing is put: the real size, 0.
        CBinStreamMemory s;
        {
            CScopedSectionWriter w(SCodec(kFormat3, kMetricSharc), Sharc(), kSecVektSmp_f3, &s);
        }
        EXPECT_EQ(Slice(StreamBytes(s), 8, 4), (Bytes{0, 0, 0, 0}));
    }
    {
        // Formats without a header layout put nothing at all.
        CBinStreamMemory s;
        {
            CScopedSectionWriter w(SCodec(kFormatNone, kMetricVoid), GetEncodeMetric(SCodec()), kSecMap_f3, &s);
        }
        EXPECT_EQ(s.GetSize(), 0);
    }
}

TEST(Framing, ScopedReaderSkipsPaddingAndBoundsReads)
{
    Bytes b = {1, 2, 3, 4, 5, 6, 7, 8};
    auto s = MakeStream(b);
    s->Seek(1);
    {
        CScopedSectionReader r(Sharc(), *s, 5); // bytes 1..5
        EXPECT_TRUE(r.Has(5));
        EXPECT_FALSE(r.Has(6));
        s->GetU8();
        EXPECT_TRUE(r.Has(4));
    }
    EXPECT_EQ(s->Tell(), 4u); // padding to alignment 4 skipped
    s->Seek(6);
    {
        CScopedSectionReader r(Sharc(), *s, 100); // a size past the stream end
        EXPECT_TRUE(r.Has(2));
        EXPECT_FALSE(r.Has(3));
    }
    // Padding cut by the stream end is stepped over, not read.
    auto cut = MakeStream({1, 2, 3, 4, 5, 6});
    cut->Seek(1);
    {
        CScopedSectionReader r(Sharc(), *cut, 100);
        for (int i = 0; i < 5; ++i)
            cut->GetU8();
    }
    EXPECT_EQ(cut->Tell(), 8u);
}

// Head "VQS" (format 1), then sections given as (tag, version, payload).
namespace {
struct SSec {
    uint32_t tag;
    uint32_t version;
    Bytes payload;
};
Bytes MakeFormat1(const std::vector<SSec>& secs)
{
    Bytes b;
    AppendHead(b, 1);
    for (const SSec& s : secs) {
        AppendHdr(b, 1, s.tag, s.version, static_cast<uint32_t>(s.payload.size()));
        Append(b, s.payload);
    }
    return b;
}
} // namespace

TEST(Framing, IteratorWalksHeadersAndStepsOverUnknownTags)
{
    const Bytes b = MakeFormat1({{MakeTag('x', 'y', 'z'), 3, Bytes(7, 0xEE)}, {kTagPreset, 5, Bytes(9, 0)}});
    auto s = MakeStream(b);
    CSectionIterator it(kFormat1, *s);
    EXPECT_EQ(it.GetTag(), kTagVQS);
    EXPECT_EQ(it.GetVersion(), 8u);
    EXPECT_EQ(it.GetSize(), 0u);
    EXPECT_EQ(it.Tell(), 9u);
    ASSERT_TRUE(it.Next());
    EXPECT_EQ(it.GetTag(), MakeTag('x', 'y', 'z'));
    EXPECT_EQ(it.GetSize(), 7u);
    ASSERT_TRUE(it.Next());
    EXPECT_EQ(it.GetTag(), kTagPreset);
    EXPECT_EQ(it.Tell(), 9u + 9 + 7 + 9);
    // This last section ends exactly at the stream end.
    EXPECT_TRUE(it.IsAtEnd());
    EXPECT_FALSE(it.Next());
    EXPECT_EQ(it.GetTag(), kTagPreset); // nothing moved

    CSectionIterator again(kFormat1, *s);
    EXPECT_EQ(CSectionBase::SeekVersionRange(again, kTagPreset, 5, 5, kSectionAnySize), kSectionOk);
    EXPECT_EQ(s->Tell(), 9u + 9 + 7 + 9); // at the first payload byte
}

TEST(Framing, SeekFunctions)
{
    // Only the head section: everything is missing.
    {
        Bytes b;
        AppendHead(b, 3);
        auto s = MakeStream(b);
        for (uint32_t tag : {kTagCommon, kTagMap, kTagMeta, kTagVSMP}) {
            CSectionIterator it(kFormat3, *s);
            EXPECT_EQ(CSectionBase::SeekVersionRange(it, tag, 0, 100, kSectionAnySize), kSectionMissing);
        }
    }
    // The first section with the tag decides, even when a later one would match.
    {
        const Bytes b = MakeFormat1({{kTagMap, 10, Bytes(3, 0)}, {kTagMap, 9, Bytes(3, 0)}});
        auto s = MakeStream(b);
        CSectionIterator it(kFormat1, *s);
        EXPECT_EQ(CSectionBase::SeekVersionRange(it, kTagMap, 9, 9, kSectionAnySize), kSectionBadVersion);
        CSectionIterator it2(kFormat1, *s);
        EXPECT_EQ(CSectionBase::SeekVersion(it2, kTagMap, 9), kSectionBadVersion);
        CSectionIterator it3(kFormat1, *s);
        EXPECT_EQ(CSectionBase::SeekVersionRange(it3, kTagMap, 8, 10, kSectionAnySize), kSectionOk);
        EXPECT_EQ(it3.GetVersion(), 10u);
    }
    // Size check.
    {
        const Bytes b = MakeFormat1({{kTagPreset, 5, Bytes(9, 0)}});
        auto s = MakeStream(b);
        CSectionIterator it(kFormat1, *s);
        EXPECT_EQ(CSectionBase::Seek(it, SSectionHeader(kTagPreset, 5, 8)), kSectionBadSize);
        CSectionIterator it2(kFormat1, *s);
        EXPECT_EQ(CSectionBase::Seek(it2, SSectionHeader(kTagPreset, 5, 9)), kSectionOk);
        CSectionIterator it3(kFormat1, *s);
        EXPECT_EQ(CSectionBase::SeekVersion(it3, kTagPreset, 5), kSectionOk);
    }
    // A fresh iterator never matches the head section itself.
    {
        const Bytes b = MakeFormat1({{kTagVQS, 8, Bytes(2, 0)}});
        auto s = MakeStream(b);
        CSectionIterator it(kFormat1, *s);
        EXPECT_EQ(CSectionBase::SeekVersionRange(it, kTagVQS, 8, 8, kSectionAnySize), kSectionOk);
        EXPECT_EQ(it.Tell(), 18u);
        EXPECT_EQ(it.GetSize(), 2u);
        Bytes onlyHead;
        AppendHead(onlyHead, 1);
        auto s2 = MakeStream(onlyHead);
        CSectionIterator it2(kFormat1, *s2);
        EXPECT_EQ(CSectionBase::SeekVersionRange(it2, kTagVQS, 8, 8, kSectionAnySize), kSectionMissing);
    }
}

// A version-8 map of format 1 declares 3 bytes per stroke too many; the
// iterator corrects the size from the stroke count at payload offset 783.
TEST(Framing, IteratorCorrectsOldFormat1MapSize)
{
    for (uint32_t n : {2u, 4u}) {
        Bytes map(786, 0);
        map[783] = 0;
        map[784] = 0;
        map[785] = static_cast<uint8_t>(n);
        AppendZeros(map, 12 * n); // the stroke entries
        Bytes b;
        AppendHead(b, 1);
        AppendHdr(b, 1, kTagMap, 8, static_cast<uint32_t>(map.size() + 3 * n));
        Append(b, map);
        AppendHdr(b, 1, kTagPreset, 5, 9);
        AppendZeros(b, 9);
        auto s = MakeStream(b);

        CSectionIterator it(kFormat1, *s);
        ASSERT_TRUE(it.Next());
        EXPECT_EQ(it.GetTag(), kTagMap);
        EXPECT_EQ(it.GetSize(), map.size()) << "reduced by " << 3 * n;
        EXPECT_EQ(it.Tell(), 18u); // the fix leaves the position alone
        ASSERT_TRUE(it.Next());
        EXPECT_EQ(it.GetTag(), kTagPreset);

        // The same section as version 9 is taken as declared.
        b[9 + 3] = 0;
        b[9 + 4] = 9;
        auto s9 = MakeStream(b);
        CSectionIterator it9(kFormat1, *s9);
        ASSERT_TRUE(it9.Next());
        EXPECT_EQ(it9.GetSize(), map.size() + 3 * n);
    }
}

TEST(Framing, IteratorStopsOnSizesPastTheEnd)
{
    // A size that would wrap a 32-bit offset back into the stream.
    {
        const Bytes b = MakeFormat1({{kTagMap, 9, Bytes(4, 0)}});
        Bytes huge = b;
        huge[9 + 5] = 0xFF;
        huge[9 + 6] = 0xFF;
        huge[9 + 7] = 0xFF;
        huge[9 + 8] = 0xF0;
        auto s = MakeStream(huge);
        CSectionIterator it(kFormat1, *s);
        ASSERT_TRUE(it.Next());
        EXPECT_TRUE(it.IsAtEnd());
        EXPECT_FALSE(it.Next());
        CSectionIterator it2(kFormat1, *s);
        EXPECT_FALSE(it2.Seek(kTagPreset));
    }
    // A header cut by the stream end inside its size field: the section is
    // found (the missing bytes read as zeros), and it has no payload to read.
    {
        Bytes b;
        AppendHead(b, 1);
        Append(b, {'s', 't', 'y', 0x00, 0x05, 0x00});
        auto s = MakeStream(b);
        CSectionIterator it(kFormat1, *s);
        ASSERT_TRUE(it.Next());
        EXPECT_EQ(it.GetTag(), kTagPreset);
        EXPECT_EQ(it.GetVersion(), 5u);
        EXPECT_EQ(it.GetSize(), 0u);
        EXPECT_TRUE(it.IsAtEnd());
        EXPECT_FALSE(it.Next());
        CSectionIterator it2(kFormat1, *s);
        EXPECT_EQ(CSectionBase::SeekVersion(it2, kTagPreset, 5), kSectionOk);
        CAttributes a;
        EXPECT_EQ(ReadSection<CSectionPreset>(SCodec(kFormat1, kMetricFreescale), b, &a), kSectionBadSize);
        EXPECT_FALSE(a.HasPreset());
    }
    // An unknown format reads no header and never steps.
    {
        const Bytes b = MakeFormat1({{kTagMap, 9, Bytes(4, 0)}});
        auto s = MakeStream(b);
        CSectionIterator it(kFormatNone, *s);
        EXPECT_EQ(it.GetTag(), 0u);
        EXPECT_FALSE(it.Next());
        EXPECT_TRUE(it.IsAtEnd());
    }
    // An empty stream.
    {
        CBinStreamMemory s;
        CSectionIterator it(kFormat3, s);
        EXPECT_FALSE(it.Next());
    }
}

// A version-8 map whose stroke count would make the corrected size negative,
// or whose count field lies past the section: the size stays as declared and
// the map reader refuses the section.
TEST(Framing, OldMapWithImpossibleStrokeCount)
{
    Bytes map(786, 0);
    map[783] = 0x10; // 0x100000 strokes
    Bytes b;
    AppendHead(b, 1);
    AppendHdr(b, 1, kTagMap, 8, static_cast<uint32_t>(map.size()));
    Append(b, map);
    auto s = MakeStream(b);
    CSectionIterator it(kFormat1, *s);
    ASSERT_TRUE(it.Next());
    EXPECT_EQ(it.GetSize(), 786u);

    CAttributes a;
    CSectionMap section(&a);
    EXPECT_EQ(section.Read(SCodec(kFormat1, kMetricFreescale), Freescale(), *s), kSectionBadSize);
    EXPECT_EQ(a.GetMap().GetStrokeCnt(), 0u);

    // Declared size smaller than the fixed payload: no correction is tried.
    Bytes small;
    AppendHead(small, 1);
    AppendHdr(small, 1, kTagMap, 8, 10);
    AppendZeros(small, 10);
    auto s2 = MakeStream(small);
    CSectionIterator it2(kFormat1, *s2);
    ASSERT_TRUE(it2.Next());
    EXPECT_EQ(it2.GetSize(), 10u);
}
