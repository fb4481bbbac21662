// Category, program, preset and meta sections.
#include "SectionTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace Brask::Codec;
using namespace Brask::Codec::VQ1;
using namespace Pexa::VektSmp;
using namespace SectionTest;

// --- Category ------------------------------------------------------------------

TEST(CategorySection, Format3Payload)
{
    CAttributes a;
    // AddCategory creates the record; GetCategory hands back a const pointer, so the sub category
    // is set through a const_cast on that same record.
    a.AddCategory()->mainCategory = 3;
    const_cast<SCategoryAttributes*>(a.GetCategory())->subCategory = 2;
    const Bytes b = WriteSection<CSectionCategory>(kF3, a);
    // The format-3 head section is a 12-byte header plus 4 payload bytes, so the category section
    // starts at 16: a 4-byte tag, version 7, size 8, then main and sub category and six zero bytes
    // filling the 8-byte payload.
    EXPECT_EQ(Slice(b, 16, 20), (Bytes{0, 'c', 'a', 't', 0, 0, 0, 7, 0, 0, 0, 8, 3, 2, 0, 0, 0, 0, 0, 0}));
    CAttributes r;
    ASSERT_EQ(ReadSection<CSectionCategory>(kF3, b, &r), kSectionOk);
    EXPECT_EQ(r.GetCategory()->mainCategory, 3);
    EXPECT_EQ(r.GetCategory()->subCategory, 2);
}

TEST(CategorySection, Format2RoundTripAndTextCap)
{
    CAttributes a;
    SCategoryAttributes* c = a.AddCategory();
    c->mainCategory = 9;
    c->subCategory = 1;
    c->extraByte1 = 0xA1;
    c->extraByte2 = 0xB2;
    c->extraValue = 0x1C3; // low 8 bits written
    // Seventy characters, more than the writer keeps: the length byte reads 64 and only 64 'x'
    // follow it.
    c->text1 = std::string(70, 'x');
    c->text2 = "warm";
    const Bytes b = WriteSection<CSectionCategory>(kF2, a);
    // The size field 75 counts five fixed bytes (main, sub, the two extra bytes and the low byte
    // of extraValue, 0x1C3 giving 0xC3), two length bytes and 64 + 4 text bytes.
    Bytes e = {'c', 'a', 't', 0, 5, 0, 0, 0, 5 + 1 + 64 + 1 + 4, 9, 1, 0xA1, 0xB2, 0xC3, 64};
    Append(e, Bytes(64, 'x'));
    Append(e, {4, 'w', 'a', 'r', 'm'}); // 93 bytes in all: no padding at alignment 3
    // The format-2 head section is a 9-byte header with an empty payload, so everything from byte
    // 9 on is the category section.
    EXPECT_EQ(Slice(b, 9, b.size() - 9), e);

    CAttributes r;
    ASSERT_EQ(ReadSection<CSectionCategory>(kF2, b, &r), kSectionOk);
    const SCategoryAttributes* o = r.GetCategory();
    EXPECT_EQ(o->mainCategory, 9);
    EXPECT_EQ(o->subCategory, 1);
    EXPECT_EQ(o->extraByte1, 0xA1);
    EXPECT_EQ(o->extraByte2, 0xB2);
    // Only the low byte was stored, so 0x1C3 comes back as 0xC3.
    EXPECT_EQ(o->extraValue, 0xC3u);
    EXPECT_EQ(o->text1, std::string(64, 'x'));
    EXPECT_EQ(o->text2, "warm");

    // Converting keeps main and sub category only.
    const Bytes f3 = WriteSection<CSectionCategory>(kF3, r);
    // 16 bytes of head plus the 12-byte header put the payload at 28; the extra bytes and both
    // texts are gone.
    EXPECT_EQ(Slice(f3, 28, 8), (Bytes{9, 1, 0, 0, 0, 0, 0, 0}));
}

TEST(CategorySection, Format1GetsTheDefaultWithoutLooking)
{
    CAttributes r;
    CBinStreamMemory empty;
    // The stream holds no bytes, not even a head section, so the category must be made up by the
    // reader without reading.
    ASSERT_EQ(CSectionCategory(&r).Read(kF1, GetEncodeMetric(kF1), empty), kSectionOk);
    ASSERT_TRUE(r.HasCategory());
    EXPECT_EQ(r.GetCategory()->mainCategory, 14);
    EXPECT_EQ(r.GetCategory()->subCategory, 0);
}

TEST(CategorySection, MissingVersionAndTexts)
{
    for (const SCodec& codec : {kF2, kF3}) {
        Bytes head;
        AppendHead(head, codec.format);
        CAttributes r;
        // A stream with only the head section yields kSectionMissing in both formats, and no
        // category is created.
        EXPECT_EQ(ReadSection<CSectionCategory>(codec, head, &r), kSectionMissing);
        EXPECT_FALSE(r.HasCategory());
    }
    CAttributes a;
    a.AddCategory();
    Bytes b = WriteSection<CSectionCategory>(kF3, a);
    // Byte 23 is the last byte of the 4-byte version field; changing 7 to 5 makes the version
    // unknown.
    b[16 + 7] = 5;
    CAttributes r;
    EXPECT_EQ(ReadSection<CSectionCategory>(kF3, b, &r), kSectionBadVersion);
    // A text length running past the section.
    Bytes f2;
    AppendHead(f2, 2);
    // Size 8 covers the five fixed bytes, a text length of 200 and only two text bytes, so the
    // text overruns the section.
    AppendHdr(f2, 2, kTagCategory, 5, 8);
    Append(f2, {1, 0, 0, 0, 0, 200, 'a', 'b'});
    // A 300-byte preset section follows, so the stream itself has enough bytes and the failure
    // comes from the section bound, not the stream end.
    AppendHdr(f2, 2, kTagPreset, 5, 300);
    AppendZeros(f2, 300);
    EXPECT_EQ(ReadSection<CSectionCategory>(kF2, f2, &r), kSectionBadSize);
    EXPECT_FALSE(r.HasCategory());
    // Any length up to 255 is accepted.
    Bytes f2long;
    AppendHead(f2long, 2);
    // Size 207 is five fixed bytes, the length byte, 200 text bytes and a zero length for the
    // second text.
    AppendHdr(f2long, 2, kTagCategory, 5, 5 + 1 + 200 + 1);
    Append(f2long, {1, 0, 0, 0, 0, 200});
    AppendZeros(f2long, 200);
    Append(f2long, {0});
    ASSERT_EQ(ReadSection<CSectionCategory>(kF2, f2long, &r), kSectionOk);
    // The reader keeps all 200 bytes, though the writer cuts texts to 64.
    EXPECT_EQ(r.GetCategory()->text1.size(), 200u);
}

// --- Program -------------------------------------------------------------------

TEST(ProgramSection, RoundTripAndDefaultSourceLocation)
{
    CAttributes a;
    SProgramAttributes* p = a.AddProgram();
    p->SetName("Lead");
    p->SetType(3);
    // Masked to 24 bits because the date is written in three bytes.
    p->SetDate(20240101 & 0xFFFFFF);
    p->SetCategory(7);
    p->SetBinaryVersion(2);
    const uint8_t bin[5] = {9, 8, 7, 6, 5};
    p->SetBinary(bin, 5);
    const Bytes b = WriteSection<CSectionProgram>(kF1, a);
    // 9 head, 9 header and 54 fixed bytes, the 5 binary bytes and one zero byte, bringing the
    // stream from 77 to 78 bytes, a multiple of three; the size field 60 counts that byte.
    ASSERT_EQ(b.size(), 9u + 9 + 54 + 5 + 1);
    Bytes e = {'p', 'a', 'r', 0, 9, 0, 0, 0, 60, 'L', 'e', 'a', 'd'};
    AppendZeros(e, 29);
    Append(e, {0, 0, 3});
    AppendBE(e, 20240101 & 0xFFFFFF, 3);
    // Six 0xFF bytes are the two 3-byte source locations never set; then category, binary version
    // and binary size as three bytes each, the binary and the zero byte.
    Append(e, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 7, 0, 0, 2, 0, 0, 5, 9, 8, 7, 6, 5, 0});
    EXPECT_EQ(Slice(b, 9, b.size() - 9), e);

    CAttributes r;
    ASSERT_EQ(ReadSection<CSectionProgram>(kF1, b, &r), kSectionOk);
    const SProgramAttributes* o = r.GetProgram();
    EXPECT_EQ(std::memcmp(o->name, p->name, 32), 0);
    EXPECT_EQ(o->type, 3u);
    // An unset source location is read back as 0xFFFFFF, 16777215.
    EXPECT_EQ(o->sourceLocation[0], 16777215);
    EXPECT_EQ(o->sourceLocation[1], 16777215);
    EXPECT_EQ(o->category, 7);
    EXPECT_EQ(o->binaryVersion, 2);
    ASSERT_EQ(o->GetBinarySize(), 5);
    EXPECT_EQ(std::memcmp(o->GetBinary(), bin, 5), 0);

    // Format 2 carries it the same way; format 3 writes nothing at all.
    CAttributes r2;
    EXPECT_EQ(ReadSection<CSectionProgram>(kF2, WriteSection<CSectionProgram>(kF2, a), &r2), kSectionOk);
    // Format 3 writes no program section, leaving only the 16-byte head.
    EXPECT_EQ(WriteSection<CSectionProgram>(kF3, a).size(), 16u);
}

TEST(ProgramSection, BinarySizeLimitAndFormats)
{
    // Zero, exactly 1048576 and one past it: the limit itself is accepted.
    for (uint32_t n : {0u, 1048576u, 1048577u}) {
        Bytes b;
        AppendHead(b, 1);
        // The written binary bytes are capped at the limit, so the oversize case fails on the
        // declared size and not on a short section.
        const uint32_t present = n > 1048576 ? 1048576 : n;
        AppendHdr(b, 1, kTagProgram, 9, 54 + present);
        // 51 zero bytes and the 3-byte binary size make up the 54 fixed bytes.
        AppendZeros(b, 51);
        AppendBE(b, n, 3);
        AppendZeros(b, present);
        CAttributes r;
        const ESectionResult res = ReadSection<CSectionProgram>(kF1, b, &r);
        ASSERT_TRUE(r.HasProgram());
        if (n > 1048576) {
            EXPECT_EQ(res, kSectionBadSize);
            // Too large a binary still leaves a program record, but one without binary data.
            EXPECT_EQ(r.GetProgram()->GetBinary(), nullptr);
        } else {
            EXPECT_EQ(res, kSectionOk);
            EXPECT_EQ(r.GetProgram()->GetBinarySize(), static_cast<int>(n));
            // The binary pointer is null exactly when the size is zero.
            EXPECT_EQ(r.GetProgram()->GetBinary() == nullptr, n == 0);
        }
    }
    // A binary size past the section end.
    Bytes cut;
    AppendHead(cut, 1);
    // Size 60 leaves 6 bytes after the fixed part, but the binary size asks for 100.
    AppendHdr(cut, 1, kTagProgram, 9, 60);
    AppendZeros(cut, 51);
    AppendBE(cut, 100, 3);
    AppendZeros(cut, 6);
    CAttributes r;
    EXPECT_EQ(ReadSection<CSectionProgram>(kF1, cut, &r), kSectionBadSize);

    // Format 3 adds nothing; an unknown format is refused.
    CAttributes a;
    a.AddProgram();
    const Bytes f1 = WriteSection<CSectionProgram>(kF1, a);
    CAttributes r3;
    // A format-3 read returns success and makes no program even though a format-1 program section
    // is present.
    EXPECT_EQ(ReadSection<CSectionProgram>(kF3, f1, &r3), kSectionOk);
    EXPECT_FALSE(r3.HasProgram());
    EXPECT_EQ(ReadSection<CSectionProgram>(SCodec(kFormatNone, kMetricVoid), f1, &r3), kSectionBadFormat);
    Bytes head;
    AppendHead(head, 1);
    EXPECT_EQ(ReadSection<CSectionProgram>(kF1, head, &r3), kSectionMissing);
}

// --- Preset --------------------------------------------------------------------

TEST(PresetSection, Format3BytesAndRoundTrip)
{
    CAttributes a;
    SPreset7* p = a.AddPreset();
    for (int i = 0; i < 24; ++i)
        p->param[i] = static_cast<uint32_t>(i * 10);
    p->param[5] = 300;
    const Bytes b = WriteSection<CSectionPreset>(kF3, a);
    // Tag 0,'sty', version 7, size 24, then each of the 24 parameters as one byte.
    Bytes e = {0, 's', 't', 'y', 0, 0, 0, 7, 0, 0, 0, 24};
    for (int i = 0; i < 24; ++i)
        e.push_back(static_cast<uint8_t>(i * 10));
    // Only the low byte of each parameter is written, so 300 becomes 0x2C, and that is also what
    // is read back.
    e[12 + 5] = 0x2C; // 300 mod 256
    EXPECT_EQ(Slice(b, 16, b.size() - 16), e);
    CAttributes r;
    ASSERT_EQ(ReadSection<CSectionPreset>(kF3, b, &r), kSectionOk);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(r.GetPreset()->param[i], i == 5 ? 0x2Cu : static_cast<uint32_t>(i * 10));
}

TEST(PresetSection, OldPresetIsConverted)
{
    for (const SCodec& codec : {kF1, kF2}) {
        Bytes b;
        AppendHead(b, codec.format);
        AppendHdr(b, codec.format, kTagPreset, 5, 9);
        // A version-5 payload of nine bytes, which the reader turns into SPreset7 parameters;
        // eight of the results are checked below.
        Append(b, {2, 3, 0, 1, 1, 2, 0, 0, 0});
        CAttributes r;
        ASSERT_EQ(ReadSection<CSectionPreset>(codec, b, &r), kSectionOk);
        const SPreset7* p = r.GetPreset();
        EXPECT_EQ(p->param[1], 75u);
        EXPECT_EQ(p->param[2], 0u);
        EXPECT_EQ(p->param[3], 62u);
        EXPECT_EQ(p->param[4], 32u);
        EXPECT_EQ(p->param[12], 41u);
        EXPECT_EQ(p->param[14], 3u);
        EXPECT_EQ(p->param[16], 87u);
        EXPECT_EQ(p->param[6], 59u);

        // Formats 1 and 2 write the header and an empty payload.
        CAttributes a;
        a.AddPreset();
        // Version 5 and size 0: the header right after the 9-byte head, with no payload.
        EXPECT_EQ(Slice(WriteSection<CSectionPreset>(codec, a), 9, 9), (Bytes{'s', 't', 'y', 0, 5, 0, 0, 0, 0}));
        // 9 head bytes plus the 9-byte header and nothing more.
        EXPECT_EQ(WriteSection<CSectionPreset>(codec, a).size(), 18u);

        Bytes head;
        AppendHead(head, codec.format);
        CAttributes none;
        EXPECT_EQ(ReadSection<CSectionPreset>(codec, head, &none), kSectionMissing);
        EXPECT_FALSE(none.HasPreset());
        // Without a preset nothing is written.
        EXPECT_EQ(WriteSection<CSectionPreset>(codec, none).size(), 9u);

        // Dropping the last byte leaves 8 of the 9 declared payload bytes.
        Bytes cut = Slice(b, 0, b.size() - 1);
        EXPECT_EQ(ReadSection<CSectionPreset>(codec, cut, &none), kSectionBadSize);
    }
}

// --- Meta ----------------------------------------------------------------------

// Made up by the writer: metric id, the section's own offset, no fill.
TEST(MetaSection, MadeUpRecord)
{
    CAttributes a;
    CBinStreamMemory s;
    const SMetric& sharc = GetEncodeMetric(kF3);
    CSectionVSMP(a).Write(kF3, sharc, &s);
    for (int i = 0; i < 84; ++i)
        s.PutU8(0); // E = 100
    CSectionMeta(a).Write(kF3, sharc, &s);
    const Bytes b = StreamBytes(s);
    // Tag, version 1, size 12, then metric id 0x0002, the section's own offset 100 and fill length
    // 0; the 10 record bytes are padded to 12.
    EXPECT_EQ(Slice(b, 100, b.size() - 100),
              (Bytes{'m', 'e', 't', 'a', 0, 0, 0, 1, 0, 0, 0, 12, 0x00, 0x02, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0}));
}

// Carried over: written back unchanged, with zero bytes up to the stored
// offset plus fill length when that lies beyond the section's start.
TEST(MetaSection, CarriedOverRecord)
{
    struct SCase {
        uint32_t e;
        size_t zeros;
    };
    // offset + fill is 1024: E 900 gives 124 zeros, E 1024 gives none, and E 2000 gives a negative
    // count and none.
    for (const SCase& c : {SCase{900, 124}, SCase{1024, 0}, SCase{2000, 0}}) {
        CAttributes a;
        SMetaAttributes* m = a.AddMeta();
        m->metricId = 1;
        m->metaOffset = 1000;
        m->fillLength = 24;
        CBinStreamMemory s;
        for (uint32_t i = 0; i < c.e; ++i)
            s.PutU8(0xEE);
        CSectionMeta(a).Write(kF3, GetEncodeMetric(kF3), &s);
        const Bytes b = StreamBytes(s);
        Bytes e = {'m', 'e', 't', 'a', 0, 0, 0, 1};
        const size_t payload = 10 + c.zeros;
        // For E 900 the payload is 134 bytes, padded to 136.
        const size_t padded = (payload + 3) / 4 * 4;
        AppendBE(e, static_cast<uint32_t>(padded), 4);
        // Metric 1, offset 1000 (0x3E8) and fill 24 (0x18), written as stored and not replaced by
        // the current offset.
        Append(e, {0x00, 0x01, 0x00, 0x00, 0x03, 0xE8, 0x00, 0x00, 0x00, 0x18});
        AppendZeros(e, padded - 10);
        EXPECT_EQ(Slice(b, c.e, b.size() - c.e), e) << c.e;
    }
}

// The zero bytes after a carried record: offset + fill - E as a wrapped 32-bit
// signed value, none when it is not positive.
TEST(MetaSection, FillZerosWrapAt32Bits)
{
    struct SCase {
        uint32_t offset;
        uint32_t fill;
        uint32_t e;
        uint32_t zeros;
    };
    const SCase cases[] = {
        {4540, 100000, 5380, 99160},      // a large fill on a small file
        {4540, 0xFFFFFFFFu, 5380, 0},     // wraps to a negative count
        {0xFFFFFFFFu, 0, 5380, 0},        // likewise
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0}, // -2
        {1000, 24, 900, 124},
        {1000, 24, 1024, 0},
        {0, 0x80000000u, 0, 0}, // INT32_MIN
        {0, 0x7FFFFFFFu, 0, 0x7FFFFFFFu},
    };
    for (const SCase& c : cases) {
        SMetaAttributes m;
        m.metaOffset = c.offset;
        m.fillLength = c.fill;
        EXPECT_EQ(CSectionMeta::S_GetFillZeros(m, c.e), c.zeros) << c.offset << " " << c.fill << " " << c.e;
    }

    // Written: the record unchanged, then the zero bytes.
    CAttributes a;
    SMetaAttributes* m = a.AddMeta();
    m->metricId = 2;
    m->metaOffset = 4540;
    m->fillLength = 100000;
    CBinStreamMemory s;
    for (int i = 0; i < 5380; ++i)
        s.PutU8(0xEE);
    CSectionMeta(a).Write(kF3, GetEncodeMetric(kF3), &s);
    const Bytes b = StreamBytes(s);
    ASSERT_EQ(b.size(), 5380u + 12 + 10 + 99160 + 2);
    // 4540 is 0x11BC and 100000 is 0x186A0; the record sits after the 12-byte header.
    EXPECT_EQ(Slice(b, 5380 + 12, 10), (Bytes{0x00, 0x02, 0x00, 0x00, 0x11, 0xBC, 0x00, 0x01, 0x86, 0xA0}));
    // 99160 fill zeros plus the 2 bytes padding the 10-byte record's payload to a multiple of
    // four: 99170 rounds up to 99172.
    EXPECT_EQ(std::count(b.begin() + 5380 + 22, b.end(), 0), 99162);
}

TEST(MetaSection, ReadAndLimits)
{
    // Written, then read back from a format-3 stream.
    CAttributes a;
    CBinStreamMemory s;
    const SMetric& sharc = GetEncodeMetric(kF3);
    CSectionVSMP(a).Write(kF3, sharc, &s);
    CSectionMeta(a).Write(kF3, sharc, &s);
    const Bytes b = StreamBytes(s);
    CAttributes r;
    ASSERT_EQ(ReadSection<CSectionMeta>(kF3, b, &r), kSectionOk);
    EXPECT_EQ(r.GetMeta()->metricId, 2u);
    // The meta section was written right after the 16-byte head, so its own offset is 16.
    EXPECT_EQ(r.GetMeta()->metaOffset, 16u);
    EXPECT_EQ(r.GetMeta()->fillLength, 0u);

    // An offset plus fill length beyond the stream is taken as read: the
    // record is written back with those values.
    Bytes far = b;
    // The record holds a 2-byte metric id and a 4-byte offset, so byte 6 of the payload is the top
    // byte of the fill length.
    far[16 + 12 + 6] = 0x7F;
    CAttributes r2;
    EXPECT_EQ(ReadSection<CSectionMeta>(kF3, far, &r2), kSectionOk);
    ASSERT_TRUE(r2.HasMeta());
    EXPECT_EQ(r2.GetMeta()->fillLength, 0x7F000000u);

    Bytes head;
    AppendHead(head, 3);
    EXPECT_EQ(ReadSection<CSectionMeta>(kF3, head, &r2), kSectionMissing);
    // Cutting at 16 + 12 + 9 leaves the 10-byte record one byte short.
    EXPECT_EQ(ReadSection<CSectionMeta>(kF3, Slice(b, 0, 16 + 12 + 9), &r2), kSectionBadSize);
}
