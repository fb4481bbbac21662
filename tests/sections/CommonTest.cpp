/*
 * Tests that check how the common section is written and read in formats 1, 2 and 3: exact header
 * and payload bytes, name fields, the revision and names taken from the file name, the allocator
 * mode in format 1, and the results for broken input. Each test writes a record with
 * `WriteSection` and reads it back through `ReadCommon`. A read in format 1 or 2 leaves a current
 * legacy decoder behind, so the fixture disposes of it after every test.
 */
#include "SectionTestUtil.h"

#include <gtest/gtest.h>

using namespace Brask::Codec;
using namespace Brask::Codec::VQ1;
using namespace Pexa::VektSmp;
using namespace SectionTest;

namespace {

// Wraps the payload bytes in a stream and reads one common section with the codec's encode metric.
// The file name travels in the decode attributes, where format 1 and 2 reads can take names and a
// revision from it.
ESectionResult ReadCommon(const SCodec& codec, const Bytes& b, CAttributes* a, const wxString& fileName = "")
{
    auto s = MakeStream(b);
    SDecodeAttributes d;
    d.fileName = fileName;
    return CSectionCommon(d, a).Read(codec, GetEncodeMetric(codec), *s);
}

class CommonSection : public ::testing::Test {
protected:
    // Reads in format 1 or 2 create a current legacy decoder. Disposing of it here keeps that
    // decoder from leaking into the next test's `S_Get` checks.
    void TearDown() override { CDecodeLegacy::S_Dispose(); }
};

} // namespace

// The converted form: transcode app 1, build 58, everything else empty.
TEST_F(CommonSection, Format3PayloadBytesPaddingAndSize)
{
    CAttributes a;
    a.AddCommon().SetTranscodeInfo(STranscodeInfo(1, 58));
    const Bytes b = WriteSection<CSectionCommon>(kF3, a);
    // Sizes are a 16-byte head, a 12-byte section header and a 112-byte payload.
    ASSERT_EQ(b.size(), 16u + 12 + 112);
    // The header carries the version in its byte at offset 7 and the size in its byte at offset
    // 11. The failure test edits exactly those two bytes.
    EXPECT_EQ(Slice(b, 16, 12), (Bytes{0, 'h', 'd', 'r', 0, 0, 0, 10, 0, 0, 0, 112}));
    Bytes payload = {0x01, 0x00, 0x3A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    AppendZeros(payload, 99);
    AppendZeros(payload, 3); // padding: payload starts at 28, 28 + 109 = 137 -> 140
    EXPECT_EQ(Slice(b, 28, 112), payload);
}

TEST_F(CommonSection, NamesAreCutTo32Bytes)
{
    CAttributes a;
    const wxString forty = "0123456789012345678901234567890123456789";
    a.AddCommon().SetName(forty, "Grand", "", true);
    const Bytes b = WriteSection<CSectionCommon>(kF3, a);
    Bytes field(forty.begin(), forty.begin() + 32);
    field.push_back(0);
    // The first name field starts at payload offset 10. It holds 32 bytes plus a terminating zero,
    // so a 40-character name keeps only its first 32.
    EXPECT_EQ(Slice(b, 28 + 10, 33), field);

    CAttributes r;
    ASSERT_EQ(ReadCommon(kF3, b, &r), kSectionOk);
    EXPECT_EQ(r.GetCommon().GetName(0), forty.Left(32));
    EXPECT_EQ(r.GetCommon().GetName(1), "Grand");
    EXPECT_TRUE(r.GetCommon().GetNameFlag());

    // Exactly 32 bytes fit without cutting; any nonzero flag byte reads as true.
    CBinStreamMemory s;
    // A name of exactly 32 bytes still takes the full 33-byte field: 32 bytes plus the terminator.
    CSectionCommon::S_WriteNameStr(&s, forty.Left(32));
    EXPECT_EQ(s.GetSize(), 33);
    Bytes flag2 = b;
    // The name flag sits at payload offset 9, just before the first name field.
    flag2[28 + 9] = 2;
    CAttributes r2;
    ASSERT_EQ(ReadCommon(kF3, flag2, &r2), kSectionOk);
    EXPECT_TRUE(r2.GetCommon().GetNameFlag());
}

// Names are stored as UTF-8; bytes that are no UTF-8 survive a read and write.
TEST_F(CommonSection, NameBytesRoundTrip)
{
    const wxString fluegel = wxString::FromUTF8("Fl\xC3\xBCgel");
    CBinStreamMemory s;
    CSectionCommon::S_WriteNameStr(&s, fluegel);
    Bytes expected = {'F', 'l', 0xC3, 0xBC, 'g', 'e', 'l'};
    // 7 UTF-8 bytes plus 26 zeros fill the same 33-byte field.
    AppendZeros(expected, 26);
    EXPECT_EQ(StreamBytes(s), expected);
    s.Seek(0);
    EXPECT_EQ(CSectionCommon::S_NameFromBytes(CSectionCommon::S_ReadNameStr(s)), fluegel);

    // Each string is read into text and turned back into bytes. The bytes must match exactly and
    // the text must not be empty.
    for (const char* raw : {"caf\xE9", "ab\xC3", "\xFF\xFE x", "\xC3\xBC\xE2\x82"}) {
        const wxString text = CSectionCommon::S_NameFromBytes(raw);
        EXPECT_FALSE(text.empty()) << raw;
        EXPECT_EQ(CSectionCommon::S_NameToBytes(text), std::string(raw));
    }
}

// Every field a format carries survives a write and a read.
TEST_F(CommonSection, RoundTripPerFormat)
{
    CAttributes a;
    SCommonAttributes& c = a.AddCommon();
    c.SetEditorVersion(3, 354);
    c.SetTranscodeInfo(STranscodeInfo(1, 58));
    c.SetRevision(0x123456);
    c.SetName("Piano", "Grand", "Bright", true);

    CAttributes r3;
    // The format 3 read comes before any format 2 read. That order is what lets the null check on
    // the resolver below mean anything, because the fixture only clears the decoder at the end.
    ASSERT_EQ(ReadCommon(kF3, WriteSection<CSectionCommon>(kF3, a), &r3), kSectionOk);
    const SCommonAttributes& c3 = r3.GetCommon();
    EXPECT_EQ(c3.GetEditorVersion(), 0); // format 3 has no field for it
    EXPECT_EQ(c3.GetEditorBuild(), 354);
    EXPECT_EQ(c3.GetTranscodeApp(), 1u);
    EXPECT_EQ(c3.GetTranscodeBuild(), 58u);
    EXPECT_EQ(c3.GetRevision(), 0x123456u);
    EXPECT_EQ(c3.GetName(2), "Bright");
    EXPECT_TRUE(c3.GetNameFlag());
    EXPECT_EQ(CDecodeLegacy::S_Get(), nullptr); // format 3 makes no resolver

    CAttributes r2;
    const Bytes b2 = WriteSection<CSectionCommon>(kF2, a);
    // Format 2 uses a 9-byte head and a 9-byte header.
    EXPECT_EQ(b2.size(), 9u + 9 + 111); // 111-byte payload, aligned to 3 already
    // The file name carries a revision, but the stored nonzero revision and the stored names are
    // kept.
    ASSERT_EQ(ReadCommon(kF2, b2, &r2, "Other_Name_Here 1.5"), kSectionOk);
    const SCommonAttributes& c2 = r2.GetCommon();
    EXPECT_EQ(c2.GetEditorVersion(), 3);
    EXPECT_EQ(c2.GetEditorBuild(), 354);
    EXPECT_FALSE(c2.IsTranscoded()); // format 2 stores no transcode information
    EXPECT_EQ(c2.GetRevision(), 0x123456u);
    EXPECT_EQ(c2.GetName(0), "Piano"); // stored names win over the file name
    EXPECT_TRUE(c2.GetNameFlag());
    EXPECT_NE(CDecodeLegacy::S_Get(), nullptr);

    CAttributes r1;
    const Bytes b1 = WriteSection<CSectionCommon>(kF1, a);
    // The format 1 header declares an 18-byte payload.
    EXPECT_EQ(Slice(b1, 9, 9), (Bytes{'h', 'd', 'r', 0, 8, 0, 0, 0, 18}));
    ASSERT_EQ(ReadCommon(kF1, b1, &r1), kSectionOk);
    EXPECT_EQ(r1.GetCommon().GetEditorVersion(), 3);
    EXPECT_EQ(r1.GetCommon().GetEditorBuild(), 354);
    // Format 1 stores neither the revision nor the name flag. Both read back as zero or false when
    // the file name is empty.
    EXPECT_EQ(r1.GetCommon().GetRevision(), 0u); // not stored; no version in the empty file name
    EXPECT_FALSE(r1.GetCommon().GetNameFlag());
}

TEST_F(CommonSection, Format2RevisionFromTheFileNameOnlyWhenZero)
{
    CAttributes a;
    a.AddCommon().SetName("Stored", "", "", false);
    const Bytes rev0 = WriteSection<CSectionCommon>(kF2, a);
    CAttributes r;
    ASSERT_EQ(ReadCommon(kF2, rev0, &r, "Bass_Deep_Warm 1.03"), kSectionOk);
    // The stored revision is 0, so it comes from the file name. In these tests the part after the
    // dot counts as hundredths: "1.03" gives 3, and "1.5" gives 50.
    EXPECT_EQ(r.GetCommon().GetRevision(), 3u);
    EXPECT_EQ(r.GetCommon().GetName(0), "Stored"); // nothing else is taken
    EXPECT_TRUE(r.GetCommon().GetName(1).empty());

    a.AddCommon().SetRevision(2);
    CAttributes r2;
    ASSERT_EQ(ReadCommon(kF2, WriteSection<CSectionCommon>(kF2, a), &r2, "Bass_Deep_Warm 1.03"), kSectionOk);
    // A nonzero stored revision is kept even though the file name also carries one.
    EXPECT_EQ(r2.GetCommon().GetRevision(), 2u);
}

TEST_F(CommonSection, Format1NamesRevisionAndAllocatorMode)
{
    // Allocator mode byte 2 at payload offset 9.
    Bytes b;
    AppendHead(b, 1);
    AppendHdr(b, 1, kTagCommon, 8, 18);
    // Besides the allocator mode byte, this payload reads back as editor version 3 and build 354.
    Append(b, {0, 0, 3, 0, 0x01, 0x62, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0});
    CAttributes r;
    // The file name is split at underscores into the three names. Here the middle part reads back
    // empty.
    ASSERT_EQ(ReadCommon(kF1, b, &r, "A_XXXXXXXX_C"), kSectionOk);
    EXPECT_EQ(r.GetCommon().GetName(0), "A");
    EXPECT_TRUE(r.GetCommon().GetName(1).empty());
    EXPECT_EQ(r.GetCommon().GetName(2), "C");
    EXPECT_EQ(r.GetCommon().GetEditorVersion(), 3);
    EXPECT_EQ(r.GetCommon().GetEditorBuild(), 354);
    ASSERT_NE(CDecodeLegacy::S_Get(), nullptr);
    EXPECT_EQ(CDecodeLegacy::S_Get()->GetAllocMode(), kAllocatorMode2);

    CAttributes r2;
    // The same bytes read under a different file name give different names and revision 50.
    ASSERT_EQ(ReadCommon(kF1, b, &r2, "Piano_Grand_Bright 1.5"), kSectionOk);
    EXPECT_EQ(r2.GetCommon().GetName(1), "Grand");
    EXPECT_EQ(r2.GetCommon().GetRevision(), 50u);

    // The writer takes the allocator mode from the map's zones.
    CAttributes w;
    // A map whose only zone has zone mode 1 is written with allocator mode 1, at payload offset 9
    // (stream offset 18).
    SMapAttributes::SZoneParams z(60);
    z.SetZoneMode(kZoneMode1);
    w.AddMap().AddZone(z);
    const Bytes out = WriteSection<CSectionCommon>(kF1, w);
    EXPECT_EQ(Slice(out, 18, 18), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(CommonSection, FailuresLeaveTheRecordUntouched)
{
    CAttributes a;
    a.AddCommon().SetRevision(7);
    // From here on each read fails, and the record's revision must stay at 0 rather than 7.
    const Bytes b = WriteSection<CSectionCommon>(kF3, a);

    Bytes onlyHead = Slice(b, 0, 16);
    CAttributes r;
    // A stream holding only the head has no common section to find.
    EXPECT_EQ(ReadCommon(kF3, onlyHead, &r), kSectionMissing);
    Bytes version = b;
    version[16 + 7] = 9;
    EXPECT_EQ(ReadCommon(kF3, version, &r), kSectionBadVersion);
    // Declared size too small for the payload, and a payload cut by the stream end.
    Bytes small = b;
    // A declared size of 100 is smaller than the 112-byte payload.
    small[16 + 11] = 100;
    EXPECT_EQ(ReadCommon(kF3, small, &r), kSectionBadSize);
    // Here the header is intact but the stream ends 12 bytes short of the payload.
    EXPECT_EQ(ReadCommon(kF3, Slice(b, 0, 28 + 100), &r), kSectionBadSize);
    EXPECT_EQ(r.GetCommon().GetRevision(), 0u);
    // Read with the format-2 reader: the version differs.
    EXPECT_EQ(ReadCommon(kF2, WriteSection<CSectionCommon>(kF1, a), &r), kSectionBadVersion);
}
