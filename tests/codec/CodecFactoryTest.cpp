/*
 * Tests the codec factory. ProbeCodec reads a stream's header to find its format and metric,
 * restores the stream position, and gives the default SCodec for unknown or empty input.
 * CreateEncoder and CreateDecoder give VQ1 codecs for formats 1 to 3 and Void codecs for others,
 * and a decoder for the default identity leaves the attributes empty.
 */
#include "Brask/Codec/CodecFactory.h"

#include "Brask/Codec/VQ1/VQ1Codec.h"
#include "Brask/Codec/VQ1/VQ1Decode.h"
#include "Brask/Codec/VQ1/VQ1Encode.h"

#include <gtest/gtest.h>

using namespace Brask::Codec;

namespace {

void PutText(CBinStream& s, const char* text)
{
    for (const char* p = text; *p; ++p)
        s.PutU8(static_cast<uint8_t>(*p));
}

} // namespace

// Probing from position 5 still identifies the header at the start and leaves the position at 5.
// The 7 written after the two 32-bit fields comes back as the metric.
TEST(CodecFactory, ProbeFindsFormatAndMetric)
{
    CBinStreamMemory s;
    PutText(s, "VSMP");
    s.PutU32(30);
    s.PutU32(4);
    s.PutU16(7);
    s.PutU16(12);
    s.PutU32(0xDEADBEEF);
    s.Seek(5);
    const SCodec c = ProbeCodec(s);
    EXPECT_EQ(c.format, Pexa::VektSmp::kFormat3);
    EXPECT_EQ(static_cast<int>(c.metric), 7);
    EXPECT_EQ(VQ1::GetEncodeMetric(c).id, 0); // the void metric
    EXPECT_EQ(s.Tell(), 5u);

    CBinStreamMemory legacy;
    PutText(legacy, "VQS");
    legacy.PutU16(11);
    legacy.PutU32(0);
    legacy.Seek(0);
    // A stream starting with "VQS" probes as format 2, metric 1.
    EXPECT_EQ(ProbeCodec(legacy), SCodec(2, 1));
}

TEST(CodecFactory, UnknownStreamGivesTheDefaultIdentity)
{
    CBinStreamMemory s;
    PutText(s, "RIFF....WAVEfmt ");
    s.Seek(3);
    EXPECT_EQ(ProbeCodec(s), SCodec());
    EXPECT_EQ(s.Tell(), 3u);
    CBinStreamMemory empty;
    EXPECT_EQ(ProbeCodec(empty), SCodec());
}

// Formats 0 and 4 fall outside 1 to 3, so they get Void codecs.
TEST(CodecFactory, CodecPerIdentity)
{
    CProgress progress;
    SEncodeAttributes enc;
    SDecodeAttributes dec;
    for (int format : {1, 2, 3}) {
        EXPECT_NE(dynamic_cast<VQ1::CEncode*>(CreateEncoder(SCodec(format, 2), enc, progress).get()), nullptr);
        EXPECT_NE(dynamic_cast<VQ1::CDecode*>(CreateDecoder(SCodec(format, 1), dec).get()), nullptr);
    }
    for (int format : {0, 4}) {
        EXPECT_NE(dynamic_cast<Void::CEncode*>(CreateEncoder(SCodec(format, 2), enc, progress).get()), nullptr);
        EXPECT_NE(dynamic_cast<Void::CDecode*>(CreateDecoder(SCodec(format, 2), dec).get()), nullptr);
    }
}

// The default SCodec gives a decoder whose DecodeBegin adds no category, no strokes and no
// revision.
TEST(CodecFactory, NullDecoderLeavesTheAttributesUntouched)
{
    CBinStreamMemory s;
    PutText(s, "VSMP");
    s.Seek(0);
    CAttributes attributes;
    std::unique_ptr<CSmpDecode> decoder = CreateDecoder(SCodec(), SDecodeAttributes());
    decoder->DecodeBegin(s, &attributes);
    EXPECT_FALSE(attributes.HasCategory());
    EXPECT_EQ(attributes.GetMap().GetStrokeCnt(), 0u);
    EXPECT_EQ(attributes.GetCommon().GetRevision(), 0u);
}
