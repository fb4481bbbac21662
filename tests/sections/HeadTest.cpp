/*
 * Checks the head section in every format. WriteHead and ReadHead each build fresh attributes and
 * a fresh memory stream, so every case depends only on its bytes, codec and metric. The read tests
 * change single bytes of a good head and check which result each fault produces. The detection
 * helpers PeekFormat, ProbeFormat and IsMatch are checked to report the format and to leave the
 * stream position where it was. Header layouts match the framing tests: formats 1 and 2 use a
 * 3-character tag, a 16-bit version and a 32-bit size; format 3 uses three big-endian 32-bit
 * fields.
 */
#include "SectionTestUtil.h"

#include <gtest/gtest.h>

using namespace Brask::Codec;
using namespace Brask::Codec::VQ1;
using namespace Pexa::VektSmp;
using namespace SectionTest;

namespace {

Bytes WriteHead(const SCodec& codec)
{
    CAttributes a;
    CBinStreamMemory s;
    // The cast selects the const-reference constructor used for writing; ReadHead passes a pointer
    // so the section can fill the attributes.
    CSectionVSMP(static_cast<const CAttributes&>(a)).Write(codec, GetEncodeMetric(codec), &s);
    return StreamBytes(s);
}

ESectionResult ReadHead(const Bytes& b, const SCodec& codec, const SMetric& metric)
{
    auto s = MakeStream(b);
    CAttributes a;
    return CSectionVSMP(&a).Read(codec, metric, *s);
}

} // namespace

TEST(HeadSection, ExactBytes)
{
    EXPECT_EQ(WriteHead(SCodec(kFormat3, kMetricSharc)),
              (Bytes{'V', 'S', 'M', 'P', 0x00, 0x00, 0x00, 0x1E, 0x00, 0x00, 0x00, 0x04, 0x00, 0x02, 0x00, 0x0C}));
    // Freescale alignment 3: 16 bytes padded to 18, size 6.
    EXPECT_EQ(WriteHead(SCodec(kFormat3, kMetricFreescale)),
              (Bytes{'V', 'S', 'M', 'P', 0, 0, 0, 0x1E, 0, 0, 0, 0x06, 0x00, 0x01, 0x00, 0x0C, 0, 0}));
    // Formats 1 and 2 write a bare 9-byte header with size 0 and no payload; only the version
    // differs, 8 or 11, the values TranslateFormat maps to these formats.
    EXPECT_EQ(WriteHead(SCodec(kFormat1, kMetricFreescale)),
              (Bytes{'V', 'Q', 'S', 0x00, 0x08, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(WriteHead(SCodec(kFormat2, kMetricFreescale)),
              (Bytes{'V', 'Q', 'S', 0x00, 0x0B, 0x00, 0x00, 0x00, 0x00}));
}

TEST(HeadSection, ReadChecksTagVersionMetricAndSize)
{
    const SCodec f3(kFormat3, kMetricSharc);
    const SMetric& sharc = GetEncodeMetric(f3);
    const Bytes good = WriteHead(f3);
    EXPECT_EQ(ReadHead(good, f3, sharc), kSectionOk);

    // Metric 1 named, Sharc expected.
    Bytes metric1 = good;
    // Byte 13 is the low byte of the payload's second 16-bit field, written as 2 for Sharc and 1
    // for Freescale; a metric mismatch is reported as kSectionBadVersion.
    metric1[13] = 1;
    EXPECT_EQ(ReadHead(metric1, f3, sharc), kSectionBadVersion);

    // Size field 8 with correct payload bytes.
    Bytes size8 = good;
    size8[11] = 8;
    EXPECT_EQ(ReadHead(size8, f3, sharc), kSectionBadSize);

    Bytes version = good;
    // Version 31 maps to no format in TranslateFormat, so the head is rejected on its version.
    version[7] = 31;
    EXPECT_EQ(ReadHead(version, f3, sharc), kSectionBadVersion);

    Bytes tag = good;
    // With the tag changed, no head section is found at all.
    tag[0] = 'X';
    EXPECT_EQ(ReadHead(tag, f3, sharc), kSectionMissing);

    // Payload cut off by the stream end.
    EXPECT_EQ(ReadHead(Slice(good, 0, 13), f3, sharc), kSectionBadSize);

    const SCodec f1(kFormat1, kMetricFreescale);
    const SMetric& fs = GetEncodeMetric(f1);
    EXPECT_EQ(ReadHead(WriteHead(f1), f1, fs), kSectionOk);
    // A format-2 head carries version 11, which format 1 rejects.
    EXPECT_EQ(ReadHead(WriteHead(SCodec(kFormat2, kMetricFreescale)), f1, fs), kSectionBadVersion);
    Bytes f1size1 = WriteHead(f1);
    // Byte 8 is the last byte of the format-1 size field; a size of 1 with no payload bytes after
    // the header fails the size check.
    f1size1[8] = 1;
    EXPECT_EQ(ReadHead(f1size1, f1, fs), kSectionBadSize);
}

TEST(HeadSection, PeekFormat)
{
    struct SCase {
        Bytes bytes;
        EFormat format;
    };
    const SCase cases[] = {
        {{'V', 'Q', 'S', 0x00, 0x0B}, kFormat2},
        {{'V', 'Q', 'S', 0x00, 0x08}, kFormat1},
        {{'V', 'Q', 'S', 0x01, 0x08}, kFormatNone},
        {{'V', 'S', 'M', 'P'}, kFormat3},
        {{'V', 'Q', 'X', 0x00, 0x08}, kFormatNone},
        {{'V', 'Q'}, kFormatNone},
        {{}, kFormatNone},
    };
    for (const SCase& c : cases) {
        // The leading byte makes the peek start at offset 1, so restoring the position is checked
        // against a nonzero value.
        Bytes b = {0xAB}; // peeked from position 1
        Append(b, c.bytes);
        auto s = MakeStream(b);
        s->Seek(1);
        EXPECT_EQ(PeekFormat(*s), c.format);
        EXPECT_EQ(s->Tell(), 1u);
    }
}

TEST(HeadSection, ProbeFormat)
{
    struct SCase {
        Bytes bytes;
        bool ok;
        int format, metric;
    };
    Bytes f3m7;
    AppendHead(f3m7, 3, 7);
    Bytes f3m1;
    AppendHead(f3m1, 3, 1);
    Bytes f1, f2;
    AppendHead(f1, 1);
    AppendHead(f2, 2);
    Bytes wrongVersion = f3m1;
    wrongVersion[7] = 29;
    const SCase cases[] = {
        {f3m7, true, 3, 7},
        {f3m1, true, 3, 1},
        {f1, true, 1, 1},
        {f2, true, 2, 1},
        {wrongVersion, false, 0, 0},
        {Bytes{'Q', 'B', 'I', 'N', 0, 0, 0, 0}, false, 0, 0},
        {Bytes{'V', 'S'}, false, 0, 0},
    };
    for (const SCase& c : cases) {
        auto s = MakeStream(c.bytes);
        // The cases pass even though the head sits at offset 0 while the stream is at offset 2, so
        // the probe reads from the stream start and then goes back to position 2.
        s->Seek(2);
        // The 9, 9 starting values show that a failed probe still overwrites the output with
        // format 0 and metric 0.
        SCodec out(9, 9);
        EXPECT_EQ(ProbeFormat(*s, &out), c.ok);
        EXPECT_EQ(static_cast<int>(out.format), c.format);
        EXPECT_EQ(static_cast<int>(out.metric), c.metric);
        EXPECT_EQ(s->Tell(), 2u);
    }
    // An unknown metric selects the void metric.
    SCodec out;
    auto s = MakeStream(f3m7);
    ASSERT_TRUE(ProbeFormat(*s, &out));
    // Metric 7 is passed through by ProbeFormat, but GetEncodeMetric resolves it to the void
    // metric.
    EXPECT_EQ(GetEncodeMetric(out).id, 0);
    EXPECT_EQ(GetEncodeMetric(out).alignment, 4);
}

TEST(HeadSection, IsMatch)
{
    Bytes b;
    AppendHead(b, 2);
    auto s = MakeStream(b);
    CSectionIterator it(kFormat2, *s);
    // IsMatch tests the header the fresh iterator stands on, which is the head, and requires both
    // the tag and the version to match.
    EXPECT_TRUE(IsMatch(it, kTagVQS, 11));
    EXPECT_FALSE(IsMatch(it, kTagVQS, 8));
    EXPECT_FALSE(IsMatch(it, kTagVSMP, 11));
}
